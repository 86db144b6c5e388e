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

// Deletes the lock file only while it is still the one that was judged: it is
// moved aside first, so that a lock taken meanwhile by another waiter is put
// back instead of deleted. False when the file could not be moved aside at
// all, so that the waiter pauses instead of trying again at once.
bool break_lock(const char* path, const std::string& aside, const Holder& judged);

}  // namespace lockfile
