/*
 * Rebuilds one process's call profile from its call and return records, taken in log order.
 * AddRecord finds or creates a ProfileFunction by its case-insensitive file and name. Call then
 * pushes a CallFrame onto a linked stack, and Return pops the top frame. On each pop, elapsed and
 * self time go to the function and to the edges held in the caller's callees and the callee's
 * callers trees. The write methods sort functions and edges into report order through a non-owning
 * RBTree keyed by ProfileFunctionSort. They then print the flat profile and the call graph through
 * the application.
 */
#include "tools/tnprof/ProcessProfile.h"

#include <algorithm>
#include <cstdio>

#include "framework/Hash.h"
#include "tools/tnprof/ProfileApplication.h"

namespace tnprof {

namespace {

// Compares the common prefix without regard to case, and on a tie the shorter text comes first:
// 'abc' against 'ABCD' gives -1.
int compare_text_nocase(const String& a, const String& b) {
  int order = compare_nocase(a.CStr(), b.CStr(), uint32_t(std::min(a.length, b.length)));
  return order ? order : (a.length > b.length) - (a.length < b.length);
}

// Only script calls and returns carry a compiled file; external calls and returns count as calls
// and returns too.
bool is_script_kind(LogEventKind kind) { return kind == LogFunctionCall || kind == LogFunctionReturn; }
bool is_call_kind(LogEventKind kind) { return kind == LogFunctionCall || kind == LogExternalFunctionCall; }
bool is_return_kind(LogEventKind kind) { return kind == LogFunctionReturn || kind == LogExternalFunctionReturn; }

constexpr uint64_t microseconds_per_second = 1000000;

// Whole seconds and ten-thousandths (truncated), "%5u.%04u".
void put_seconds(String& row, uint64_t microseconds) {
  char text[48];
  snprintf(text, sizeof text, "%5llu.%04llu", static_cast<unsigned long long>(microseconds / microseconds_per_second),
           static_cast<unsigned long long>(microseconds % microseconds_per_second / 100));
  row += text;
}

// Whole seconds and microseconds, "%3u.%06u".
void put_call_time(String& row, uint64_t microseconds) {
  char text[48];
  snprintf(text, sizeof text, "%3llu.%06llu", static_cast<unsigned long long>(microseconds / microseconds_per_second),
           static_cast<unsigned long long>(microseconds % microseconds_per_second));
  row += text;
}

void put_name(String& row, const String& name, const String& file) {
  row += name;
  // A function with no file is printed by name alone; otherwise the result reads like 'f (a.tn)'.
  if (file.length) row += String(" (") + file + ")";
}

void put_fastest_slowest(String& row, const CallStatistics& statistics) {
  put_call_time(row, statistics.fastest);
  row += ' ';
  put_call_time(row, statistics.slowest);
}

// This line is printed after each function's block in the call graph.
const char* const dashes = "-------------------------------------------------------------";

}  // namespace

int ProfileFunctionKey::Compare(const ProfileFunctionKey* other) const {
  // An empty file orders before any named file, so functions without a file sort first.
  int order = compare_text_nocase(File(), other->File());
  return order ? order : compare_text_nocase(Name(), other->Name());
}

ProfileFunctionLookup::ProfileFunctionLookup(const LogRecord& record) {
  // External functions keep an empty file, so every external record with the same name maps to one
  // function.
  if (is_script_kind(record.kind)) file = record.compiledFile;
  if (is_call_kind(record.kind) || is_return_kind(record.kind)) name = record.function;
}

int ProfileFunctionSort::Compare(const ProfileFunctionSort* other) const {
  // Larger values come first: a function with 500 microseconds of self time precedes one with 300.
  // Ties fall to more calls, then file, then name.
  if (SortValue() != other->SortValue()) return SortValue() > other->SortValue() ? -1 : 1;
  if (SortCount() != other->SortCount()) return SortCount() > other->SortCount() ? -1 : 1;
  int order = compare_text_nocase(File(), other->File());
  return order ? order : compare_text_nocase(Name(), other->Name());
}

void CallStatistics::AddSelf(uint64_t self, bool first) {
  // The first call sets both extremes directly, because the zero starting value would otherwise
  // always stay the fastest.
  fastest = first ? self : std::min(fastest, self);
  slowest = first ? self : std::max(slowest, self);
  selfTotal += self;
}

// An edge reports the file and name of the function at its other end.
const String& ProfileFunctionGraph::File() const { return other->file; }
const String& ProfileFunctionGraph::Name() const { return other->name; }

void ProfileFunctionGraph::Update(uint64_t elapsed, uint64_t child_time, uint32_t recursions) {
  // A count of 0 marks the edge's first call. Self time is the elapsed time minus the time spent
  // in the children.
  AddSelf(elapsed - child_time, count == 0);
  ++count;
  recursionCount += recursions;
  cumulative += elapsed;
}

ProfileFunction::ProfileFunction(const ProfileFunctionKey& key) : file(key.File()), name(key.Name()) {}

ProfileFunctionGraph* ProfileFunction::Edge(ProfileEdges& edges, const ProfileFunction* other) {
  ProfileFunctionGraph* edge = edges.Find(other);
  // Edges are keyed by the other function's address, so each tree holds at most one edge per
  // function.
  if (!edge) edges.Insert(edge = new ProfileFunctionGraph(other));
  return edge;
}

ProcessProfile::ProcessProfile(ProfileApplication* application, const LogRecord& record)
    : id(record.process), idText(record.processText), application(application) {}

// Any frames still open when the profile is destroyed are freed here.
ProcessProfile::~ProcessProfile() { ClearCallStack(); }

bool ProcessProfile::AddRecord(const LogRecord& record) {
  // Records other than calls and returns are ignored and keep the run going.
  if (!is_call_kind(record.kind) && !is_return_kind(record.kind)) return true;
  ProfileFunctionLookup key(record);
  ProfileFunction* function = functions.Find(&key);
  if (!function) functions.Insert(function = new ProfileFunction(key));
  return is_call_kind(record.kind) ? Call(function, record) : Return(function, record);
}

// A call of a function already on the stack is recursive; the frame just
// above the nearest such one counts it.
bool ProcessProfile::Call(ProfileFunction* function, const LogRecord& record) {
  // The loop walks down from the top while above follows one frame behind. For example, with the
  // stack main, f, g and a new call to f, the match is found at f. The new frame is marked
  // recursive and g's recursionCount rises. If top is f itself, the new frame's own count rises.
  auto* frame = new CallFrame{top, function, record.seconds, record.microseconds};
  CallFrame* above = frame;
  for (CallFrame* below = top; below; above = below, below = below->caller) {
    if (below->function != function) continue;
    frame->recursive = true;
    ++above->recursionCount;
    break;
  }
  top = frame;
  return true;
}

bool ProcessProfile::Return(ProfileFunction* function, const LogRecord& record) {
  String line = String("Line ") + record.line;
  // An empty stack means the return has no matching call. The comma expression prints the message
  // and then returns false.
  if (!top) return application->PrintError(line + ": Unexpected return from '" + record.function + "'"), false;
  if (top->function != function) {
    application->PrintError(line + ": Call stack mismatch.  Return from '" + record.function +
                            "' when expecting '" + top->function->name + "'");
    return false;
  }
  CallFrame* frame = top;
  top = frame->caller;
  // For example, a start at 10 s 900000 us and an end at 11 s 100000 us give 1000000 - 800000 =
  // 200000 microseconds.
  int64_t elapsed = (int64_t(record.seconds) - frame->startSeconds) * int64_t(microseconds_per_second) +
                    (int64_t(record.microseconds) - frame->startMicroseconds);
  uint64_t time = static_cast<uint64_t>(elapsed);  // a return stamped early wraps, and is shown so
  CallFrame* caller = frame->caller;
  if (caller) {
    // The caller's child time grows so that its own self time later excludes this call.
    caller->childTime += time;
    ProfileFunction::Edge(caller->function->callees, function)->Update(time, frame->childTime, frame->recursionCount);
  }
  function->AddSelf(time - frame->childTime, function->calls == 0);
  ++function->calls;
  // Only the outermost frame of a recursion adds cumulative time, so nested calls are not counted
  // twice.
  if (!frame->recursive) function->cumulative += time;
  // The callers edge counts at most one recursion per return, since frame->recursive is a bool.
  if (caller) ProfileFunction::Edge(function->callers, caller->function)->Update(time, frame->childTime, frame->recursive);
  delete frame;
  return true;
}

void ProcessProfile::ClearCallStack() {
  while (CallFrame* frame = top) {
    top = frame->caller;
    delete frame;
  }
}

// Only the function on top of the unfinished stack is named.
void ProcessProfile::WarnUnfinished() {
  if (!top) return;
  application->PrintError(String("Process ") + idText +
                          ": Warning: Logfile terminated unexpectedly prior to return from '" + top->function->name +
                          "'");
}

void ProcessProfile::SortFunctions(List<ProfileFunction>* sorted) {
  List<ProfileFunction> items(false);
  // The functions are copied to a non-owning list and inserted into a non-owning tree ordered by
  // ProfileFunctionSort. The tree's in-order copy is the sorted result.
  functions.CopyTo(&items);
  RBTree<ProfileFunction, const ProfileFunctionSort*> order(false);
  for (ProfileFunction* function = items.First(); function; function = items.Next()) order.Insert(function);
  order.CopyTo(sorted);
}

void ProcessProfile::SortEdges(ProfileEdges& edges, List<ProfileFunctionGraph>* sorted) {
  List<ProfileFunctionGraph> items(false);
  edges.CopyTo(&items);
  RBTree<ProfileFunctionGraph, const ProfileFunctionSort*> order(false);
  for (ProfileFunctionGraph* edge = items.First(); edge; edge = items.Next()) order.Insert(edge);
  order.CopyTo(sorted);
}

void ProcessProfile::WriteFlatProfile() {
  application->WriteLine(String("Process ") + idText + " flat statistics");
  application->WriteLine(String("cumulative       self             fastest    slowest"));
  application->WriteLine(String("   seconds    seconds    calls       call       call name (file)"));
  List<ProfileFunction> sorted(false);
  SortFunctions(&sorted);
  uint64_t running = 0;
  for (ProfileFunction* function = sorted.First(); function; function = sorted.Next()) {
    // The first column is a running sum of self times in sorted order: self times of 3 s and 2 s
    // show 3 then 5.
    running += function->selfTotal;
    String row;
    put_seconds(row, running);
    row += ' ';
    put_seconds(row, function->selfTotal);
    char calls[16];
    snprintf(calls, sizeof calls, " %8u ", function->calls);
    row += calls;
    put_fastest_slowest(row, *function);
    row += ' ';
    put_name(row, function->name, function->file);
    application->WriteLine(row);
  }
  application->WriteLine(String());
}

// One row per edge: its times, its count over the calls of the callee, and
// the function at its other end.
void ProcessProfile::WriteEdges(ProfileEdges& edges, const ProfileFunction* function, bool callers) {
  List<ProfileFunctionGraph> sorted(false);
  SortEdges(edges, &sorted);
  for (ProfileFunctionGraph* edge = sorted.First(); edge; edge = sorted.Next()) {
    String row;
    put_seconds(row, edge->cumulative);
    row += ' ';
    put_seconds(row, edge->selfTotal);
    char counts[40];
    // The denominator is always the callee's total calls. If f is called 10 times and 4 of those
    // calls come from main, main's row reads 4/10.
    uint32_t calls = callers ? function->calls : edge->other->calls;
    snprintf(counts, sizeof counts, " %8d/%-8d ", int32_t(edge->count), int32_t(calls));
    row += counts;
    put_fastest_slowest(row, *edge);
    row += "     ";
    put_name(row, edge->other->name, edge->other->file);
    // The bracketed recursion count appears only when it is non-zero.
    if (edge->recursionCount) {
      char recursions[16];
      snprintf(recursions, sizeof recursions, " [%u]", edge->recursionCount);
      row += recursions;
    }
    application->WriteLine(row);
  }
}

void ProcessProfile::WriteCallGraph() {
  application->WriteLine(String("Process ") + idText + " call graph");
  application->WriteLine(String("     total       self                      fastest    slowest"));
  application->WriteLine(String("   seconds    seconds       calls             call       call name (file)"));
  List<ProfileFunction> sorted(false);
  SortFunctions(&sorted);
  for (ProfileFunction* function = sorted.First(); function; function = sorted.Next()) {
    // Each block prints the caller rows, then the function's own row with its cumulative rather
    // than running time, then the callee rows.
    WriteEdges(function->callers, function, true);
    String row;
    put_seconds(row, function->cumulative);
    row += ' ';
    put_seconds(row, function->selfTotal);
    row += "                   ";
    put_fastest_slowest(row, *function);
    row += ' ';
    put_name(row, function->name, function->file);
    application->WriteLine(row);
    WriteEdges(function->callees, function, false);
    application->WriteLine(String(dashes));
  }
  application->WriteLine(String());
}

}  // namespace tnprof
