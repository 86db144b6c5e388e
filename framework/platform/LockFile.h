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
  Retry,  // it is gone, or was another holder's and went back: take at once
  Wait,   // it could not be moved: pause before the next attempt
};

// Deletes the lock file only while it is still the one that was judged: it is
// moved to the private name aside without replacing and compared there, then
// deleted, or put back without replacing when it turned out to be another
// holder's. Our own file never takes the name here. The caller lets one
// waiter at a time do this.
Broken set_aside(const char* path, const std::string& aside, const Holder& judged);

}  // namespace lockfile
