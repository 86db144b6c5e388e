// Byte hashing and comparison shared by every table of the system.
#pragma once

#include <cstdint>

// The only case rule of the system: ASCII letters, no locale.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Bob Jenkins' lookup2 hash over length bytes taken as unsigned.
uint32_t lookup2_hash(const void* key, uint32_t length, uint32_t seed);
// lookup2_hash of the ASCII-lower-cased key.
uint32_t lookup2_hash_nocase(const void* key, uint32_t length, uint32_t seed);

// Compares exactly n bytes after ASCII lower-casing, bytes taken as signed
// (0x80-0xFF sort first); -1, 0 or 1. Does not stop at a NUL.
int compare_nocase(const void* a, const void* b, uint32_t n);
// Two NUL-terminated texts equal but for ASCII case.
bool equals_nocase(const char* a, const char* b);

// Slot of a generated perfect-hash name table: disp has 2^t bytes.
inline uint32_t perfect_hash_slot(uint32_t h, const uint8_t* disp, int t, int u) {
  return disp[h >> (32 - t)] ^ (h & ((1u << u) - 1));
}

// CRC-32 with the BZIP2 parameters: MSB first, polynomial 0x04C11DB7.
inline uint32_t crc32_init() { return 0xFFFFFFFFu; }
uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length);
inline uint32_t crc32_final(uint32_t crc) { return ~crc; }
