// The steps of the lock-file protocol that a waiter takes on a lock file
// that another process holds.
#pragma once

#include <string>

#include "framework/platform/FileSystem.h"

namespace lockfile {

// What a waiter saw in the lock file it found.
struct Holder {
  sys::FileInfo info;
  std::string content;  // at most 511 bytes: "process!thread:host"
};

bool read_holder(const char* path, Holder* holder);

// How an attempt to break a judged lock file ended.
enum class Broken {
  Taken,  // it was the judged file: deleted, and ours took its place
  Retry,  // it was gone, or another holder's, which keeps the lock
  Wait,   // it could not be touched: pause before the next attempt
  Lost,   // its holder deleted ours in its place: our temporary file is gone
};

// Where names cannot be swapped: the suspect is moved aside and deleted when
// it is the judged file, else put back, though while it is aside another
// waiter may take the name.
Broken set_aside(const char* path, const std::string& aside, const Holder& judged);

// Breaks the lock only while the lock file is still the one that was judged.
// Our own lock file (at temporary) is swapped in for it, so that the name is
// never free while the suspect is looked at and a lock that turns out to be
// another holder's goes back. Where names cannot be swapped, set_aside.
Broken break_lock(const char* path, const char* temporary, const std::string& aside,
                  const Holder& judged);

}  // namespace lockfile
