// Code segments: the bytecode of the top-level code and of each internal
// function, stored together as the "segs" section.
#pragma once

#include <cstdint>

#include "framework/String.h"

class TaggedFile;

constexpr int32_t segment_block = 8192;

class Segment {
public:
  explicit Segment(int32_t index);
  Segment(int32_t index, int32_t size);
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;
  virtual ~Segment();

  // Each stores little-endian at any position (patching below length is how
  // jumps get their targets) and returns the position after the value.
  int32_t WriteByte(int32_t position, uint8_t value);
  int32_t WriteInt16(int32_t position, uint16_t value);
  int32_t WriteInt32(int32_t position, int32_t value);
  int32_t WriteDouble(int32_t position, uint32_t low, uint32_t high);
  void Reserve(int32_t size);
  // Gives the room above length back, for a segment whose code is complete:
  // patches below length go on working; a later write past it grows it again.
  void Fit();

  // Each returns the position after the value, or -1 (out untouched) when
  // the value does not lie wholly below length.
  int32_t ReadByte(int32_t position, uint8_t* out) const;
  int32_t ReadInt16(int32_t position, uint16_t* out) const;
  int32_t ReadInt32(int32_t position, int32_t* out) const;
  int32_t ReadDouble(int32_t position, double* out) const;

  bool WriteTo(TaggedFile& file);
  bool ReadFrom(TaggedFile& file, uint32_t tag, int32_t offset);
  // Debugging listing of the instructions, one line each.
  void Dump(const char* path, const char* title, int32_t titleLength) const;

  int32_t index;
  uint8_t* data;
  int32_t capacity;
  int32_t length;  // one past the highest byte ever written

private:
  uint8_t* Place(int32_t position, int32_t size);
  const uint8_t* At(int32_t position, int32_t size) const;
};

class SegmentManager {
public:
  SegmentManager();
  SegmentManager(const SegmentManager&) = delete;
  SegmentManager& operator=(const SegmentManager&) = delete;
  virtual ~SegmentManager();
  virtual const String& Error() const { return error; }
  virtual void SetError(const String& text);

  Segment* NewSegment();
  Segment* CurrentSegment();
  bool Write(TaggedFile& file);
  bool Read(TaggedFile& file);

  Segment** segments;  // owned; null slots allowed
  int32_t capacity;
  int32_t count;       // slot 0 is the top-level code
  int32_t current;
  String error;

private:
  void Discard();
  void Grow(int32_t slots);
  bool Fail(TaggedFile& file);
};
