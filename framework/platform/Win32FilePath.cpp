/*
 * Splits a path's text into component offsets, then lazily builds the list of kept component
 * indices that remain once "." and ".." are resolved. Basename, IsPrefixOf and NormalizedText read
 * that list through Kept, which normalizes on first use. Split discards the list, so any change of
 * text must be followed by Split before kept components are read again. The text is released with
 * free in the destructor.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/platform/Win32FileManager.h"

using sys::is_separator;

Win32FilePath::Win32FilePath(const char* text) : text(duplicate_text(text)) { Split(); }

Win32FilePath::Win32FilePath(char* text, bool copy) : text(copy ? duplicate_text(text) : text) {
  Split();
}

// The 2 extra bytes hold the inserted '/' and the terminator copied with relative; a doubled
// separator is harmless because Split skips runs of them.
Win32FilePath::Win32FilePath(const char* base, const char* relative) {
  size_t base_length = strlen(base), relative_length = strlen(relative);
  text = static_cast<char*>(malloc(base_length + relative_length + 2));
  memcpy(text, base, base_length);
  text[base_length] = '/';
  memcpy(text + base_length + 1, relative, relative_length + 1);
  Split();
}

Win32FilePath::~Win32FilePath() {
  free(text);
  delete[] offsets;
  delete[] kept;
}

void Win32FilePath::Split() {
  delete[] offsets;
  delete[] kept;
  kept = nullptr;
  keptCount = -1;
  int32_t length = static_cast<int32_t>(strlen(text));
  // At most (length + 1) / 2 one-character components plus the root fit in length / 2 + 2 slots:
  // "a/b/c" (length 5) has 3 components in 4 slots.
  offsets = new int32_t[length / 2 + 2];
  count = 0;
  // The root is recorded at offset 0 and its separator is then skipped by the loop, so the next
  // component starts after it.
  absolute = is_separator(text[0]);
  int32_t i = 0;
  if (absolute) offsets[count++] = 0;
  for (;;) {
    while (i < length && is_separator(text[i])) ++i;
    if (i == length) break;
    offsets[count++] = i;
    while (i < length && !is_separator(text[i])) ++i;
  }
}

int32_t Win32FilePath::ComponentLength(int32_t i) const {
  if (IsRoot(i)) return 1;
  int32_t end = offsets[i];
  while (text[end] && !is_separator(text[end])) ++end;
  return end - offsets[i];
}

bool Win32FilePath::ComponentIs(int32_t i, const char* word) const {
  size_t length = strlen(word);
  // The root never matches a word, so "/" is never taken for "." or "..".
  return !IsRoot(i) && static_cast<size_t>(ComponentLength(i)) == length &&
         memcmp(text + offsets[i], word, length) == 0;
}

String Win32FilePath::Component(int32_t i) const {
  if (i < 0 || i >= count) return String();
  if (IsRoot(i)) return String("/");
  return String(text + offsets[i], ComponentLength(i));
}

// Components joined by '/'; a root is followed directly by the next one.
static void append_component(std::string& out, const char* text, int32_t length, bool root) {
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(root ? "/" : text, root ? 1 : length);
}

String Win32FilePath::Join(int32_t first, int32_t last) const {
  std::string out;
  // Indices are clamped to [0, count); the raw components are joined, not the kept ones.
  for (int32_t i = std::max(first, 0); i <= last && i < count; ++i)
    append_component(out, text + offsets[i], ComponentLength(i), IsRoot(i));
  return String(out.data(), static_cast<int32_t>(out.size()));
}

void Win32FilePath::Kept() {
  if (keptCount < 0) Normalize();
}

void Win32FilePath::Normalize() {
  delete[] kept;
  // One spare slot keeps the allocation nonzero when count is 0.
  kept = new int32_t[count + 1];
  keptCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (ComponentIs(i, ".")) continue;
    // A ".." cancels the last kept component unless none is kept or that one is itself "..", in
    // which case it is kept: "a/b/.." gives "a", while "../../a" stays as it is.
    if (ComponentIs(i, "..") && keptCount > 0 && !ComponentIs(kept[keptCount - 1], "..")) {
      // Climbing above the root of an absolute path stays at the root.
      if (!IsRoot(kept[keptCount - 1])) --keptCount;
      continue;
    }
    kept[keptCount++] = i;
  }
}

void Win32FilePath::Rewrite() {
  int32_t length, size;
  char* normalized = NormalizedText(&length, &size);
  free(text);
  text = normalized;
  // Split clears the kept list, so the next read normalizes the new text again.
  Split();
}

String Win32FilePath::Basename() {
  Kept();
  if (keptCount == 0) return String(".");
  int32_t last = kept[keptCount - 1];
  if (IsRoot(last) || ComponentIs(last, "..")) return String(".");
  return Component(last);
}

bool Win32FilePath::IsPrefixOf(Win32FilePath& other) {
  Kept();
  other.Kept();
  // A path with more kept components than other cannot be its prefix.
  if (other.keptCount < keptCount) return false;
  // Byte for byte: a sibling that differs only in case is another directory.
  for (int32_t i = 0; i < keptCount; ++i) {
    int32_t mine = kept[i], theirs = other.kept[i];
    // A root matches only another root.
    if (IsRoot(mine) || other.IsRoot(theirs)) {
      if (IsRoot(mine) != other.IsRoot(theirs)) return false;
      continue;
    }
    int32_t length = ComponentLength(mine);
    if (length != other.ComponentLength(theirs) ||
        memcmp(text + offsets[mine], other.text + other.offsets[theirs], length) != 0)
      return false;
  }
  return true;
}

char* Win32FilePath::NormalizedText(int32_t* length, int32_t* size) {
  Kept();
  std::string out;
  for (int32_t i = 0; i < keptCount; ++i)
    append_component(out, text + offsets[kept[i]], ComponentLength(kept[i]), IsRoot(kept[i]));
  // A path whose components all cancel, such as "a/..", becomes "."; an absolute one keeps "/".
  if (out.empty()) out.push_back('.');
  *length = static_cast<int32_t>(out.size());
  *size = *length + 1;
  return duplicate_text(out.c_str());
}
