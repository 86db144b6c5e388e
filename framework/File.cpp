/*
 * Keeps the base bookkeeping of open files and the handle pool of their manager. The pool holds
 * two lists: active files hold a handle, with the most recently activated at the front, and
 * inactive files have closed theirs. ReserveHandles closes files from the back of the active list
 * until the requested count fits under the cap. Activate reopens an inactive file after reserving
 * room for it. A File takes itself out of both lists on destruction through Forget.
 */
#include "framework/File.h"

#include <cstdlib>

File::File(FileManager* manager, const char* name) : manager(manager), name(duplicate_text(name)) {}

File::~File() {
  manager->Forget(this);
  free(name);
}

void File::SetError(const String& text) {
  // Text with no data leaves the previous error in place.
  if (text.data) error.Assign(text);
}

const String& File::Error() { return error; }

FileManager::FileManager(TarnApplication* application) : application(application) {}

FileManager::~FileManager() {
  active.RemoveAll();
  inactive.RemoveAll();
}

const String& FileManager::Error() { return error; }

void FileManager::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

// Moves a file that is known to be in one list to the front of the other.
static void move_to_front(File* file, List<File>& from, List<File>& to) {
  from.Find(file);
  from.Remove(ListPosition::Current);
  to.Insert(file, ListPosition::Front);
}

bool FileManager::ReserveHandles(int32_t count) {
  // A cap of 0 means no limit, so nothing is closed.
  if (maxHandles == 0) return true;
  if (count > maxHandles) {
    SetError(String("Simultaneous request for ") + count +
             " file handles exceeds the maximum number of simultaneous file handles.");
    return false;
  }
  // Oldest activation first. A file that cannot close its handle (it holds
  // byte-range locks, which closing would drop) stays open over the cap.
  int32_t need = count + active.Count();
  File* file = active.Last();
  while (need > maxHandles && file) {
    // The neighbour is taken before Deactivate and move_to_front shift the list's current
    // position, and Find restores it. Example: with a cap of 4 and 4 active files, reserving 1
    // gives need 5, and the oldest file that agrees to close brings it to 4.
    File* before = active.Previous();
    if (file->Deactivate()) {
      move_to_front(file, active, inactive);
      --need;
    }
    file = before ? active.Find(before) : nullptr;
  }
  return true;
}

File* FileManager::AddActive(File* file) {
  active.Insert(file, ListPosition::Front);
  return file;
}

void FileManager::Forget(File* file) {
  // A file sits in at most one list; both are checked so either case is handled.
  if (active.Find(file)) active.Remove(ListPosition::Current);
  if (inactive.Find(file)) inactive.Remove(ListPosition::Current);
}

bool FileManager::Deactivate(File* file) {
  if (!active.Find(file) || !file->Deactivate()) return false;
  move_to_front(file, active, inactive);
  return true;
}

bool FileManager::Activate(File* file) {
  if (active.Find(file)) {
    // An active file is only moved to the front, so it becomes the last one closed.
    move_to_front(file, active, active);
    return true;
  }
  if (!ReserveHandles(1)) return false;
  if (!inactive.Find(file)) {
    SetError(String("Activation request for invalid or non-active file"));
    return false;
  }
  String reason;
  if (!file->Reactivate(&reason)) {
    SetError(reason);
    return false;
  }
  move_to_front(file, inactive, active);
  return true;
}

void FileManager::SetMaxHandles(int32_t count) { maxHandles = count; }
void FileManager::SetSpareValue(int32_t value) { spare = value; }
