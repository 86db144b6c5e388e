// The profile of one process: its functions with their call statistics and
// the call edges between them, rebuilt from call and return records.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/LogFile.h"
#include "framework/RBTree.h"
#include "framework/String.h"

namespace tnprof {

class ProfileApplication;
class ProfileFunction;

// What makes two functions the same: file, then name, both without regard to
// ASCII case.
class ProfileFunctionKey {
public:
  virtual ~ProfileFunctionKey() = default;
  virtual const String& File() const = 0;
  virtual const String& Name() const = 0;
  int Compare(const ProfileFunctionKey* other) const;
};

// The key a record names: the compiled file for script functions only.
class ProfileFunctionLookup : public ProfileFunctionKey {
public:
  explicit ProfileFunctionLookup(const LogRecord& record);
  const String& File() const override { return file; }
  const String& Name() const override { return name; }

private:
  String file;
  String name;
};

// Report order: heaviest first, then most called, then by file and name.
class ProfileFunctionSort {
public:
  virtual ~ProfileFunctionSort() = default;
  virtual uint64_t SortValue() const = 0;
  virtual uint32_t SortCount() const = 0;
  virtual const String& File() const = 0;
  virtual const String& Name() const = 0;
  int Compare(const ProfileFunctionSort* other) const;
};

// Times are microseconds. Self times that come out negative wrap, as the
// report prints them unsigned.
struct CallStatistics {
  uint64_t selfTotal = 0;
  uint64_t fastest = 0;
  uint64_t slowest = 0;
  uint64_t cumulative = 0;

  // Adds one call's self time; the first call sets fastest and slowest.
  void AddSelf(uint64_t self, bool first);
};

// An edge between a function and one of its callers or callees.
class ProfileFunctionGraph : public ProfileFunctionSort, public CallStatistics {
public:
  explicit ProfileFunctionGraph(const ProfileFunction* other) : other(other) {}
  uint64_t SortValue() const override { return cumulative; }
  uint32_t SortCount() const override { return count; }
  const String& File() const override;
  const String& Name() const override;
  void Update(uint64_t elapsed, uint64_t child_time, uint32_t recursions);

  const ProfileFunction* other;  // not owned
  uint32_t count = 0;
  uint32_t recursionCount = 0;
};

}  // namespace tnprof

template <>
struct RBTreeKey<tnprof::ProfileFunctionGraph, const tnprof::ProfileFunction*> {
  static const tnprof::ProfileFunction* Of(const tnprof::ProfileFunctionGraph* item) { return item->other; }
  static int Compare(const tnprof::ProfileFunction* key, const tnprof::ProfileFunctionGraph* item) {
    std::less<const tnprof::ProfileFunction*> less;
    return less(key, item->other) ? -1 : less(item->other, key);
  }
};

namespace tnprof {

using ProfileEdges = RBTree<ProfileFunctionGraph, const ProfileFunction*>;

class ProfileFunction : public ProfileFunctionKey, public ProfileFunctionSort, public CallStatistics {
public:
  explicit ProfileFunction(const ProfileFunctionKey& key);
  const String& File() const override { return file; }
  const String& Name() const override { return name; }
  uint64_t SortValue() const override { return selfTotal; }
  uint32_t SortCount() const override { return calls; }
  // The edge to other in edges, created when absent.
  static ProfileFunctionGraph* Edge(ProfileEdges& edges, const ProfileFunction* other);

  String file;  // empty for builtin functions
  String name;
  uint32_t calls = 0;
  ProfileEdges callers{true};
  ProfileEdges callees{true};
};

}  // namespace tnprof

template <>
struct RBTreeKey<tnprof::ProfileFunction, const tnprof::ProfileFunctionKey*> {
  static const tnprof::ProfileFunctionKey* Of(const tnprof::ProfileFunction* item) { return item; }
  static int Compare(const tnprof::ProfileFunctionKey* key, const tnprof::ProfileFunction* item) {
    return key->Compare(item);
  }
};

// Any tree of sortable items can be read back in report order.
template <typename T>
struct RBTreeKey<T, const tnprof::ProfileFunctionSort*> {
  static const tnprof::ProfileFunctionSort* Of(const T* item) { return item; }
  static int Compare(const tnprof::ProfileFunctionSort* key, const T* item) { return key->Compare(item); }
};

namespace tnprof {

// One running call.
struct CallFrame {
  CallFrame* caller;
  ProfileFunction* function;
  int32_t startSeconds;
  int32_t startMicroseconds;
  uint64_t childTime = 0;
  bool recursive = false;
  uint32_t recursionCount = 0;
};

class ProcessProfile {
public:
  ProcessProfile(ProfileApplication* application, const LogRecord& record);
  ProcessProfile(const ProcessProfile&) = delete;
  ProcessProfile& operator=(const ProcessProfile&) = delete;
  virtual ~ProcessProfile();
  // False (after its message) when a return does not fit the call stack.
  virtual bool AddRecord(const LogRecord& record);
  virtual void ClearCallStack();
  virtual void WarnUnfinished();
  virtual void WriteFlatProfile();
  virtual void WriteCallGraph();
  virtual void SortFunctions(List<ProfileFunction>* sorted);
  virtual void SortEdges(ProfileEdges& edges, List<ProfileFunctionGraph>* sorted);

  double id;
  String idText;

private:
  bool Call(ProfileFunction* function, const LogRecord& record);
  bool Return(ProfileFunction* function, const LogRecord& record);
  void WriteEdges(ProfileEdges& edges, const ProfileFunction* function, bool callers);

  ProfileApplication* application;  // not owned
  RBTree<ProfileFunction, const ProfileFunctionKey*> functions{true};
  CallFrame* top = nullptr;
};

}  // namespace tnprof
