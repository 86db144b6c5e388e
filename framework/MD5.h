// MD5 digest (RFC 1321) with HMAC-MD5 (RFC 2104).
#pragma once

#include <cstdint>

class MD5 {
public:
  uint32_t A, B, C, D;  // chaining words
  uint64_t total;       // bytes fed so far; 64 bits so that long messages count right

  MD5() { Init(); }

  void Init();
  // Transforms the whole 64-byte blocks of data; a remainder is not used.
  void Update(const void* data, uint32_t length);
  // Transforms data, pads, and writes the 16-byte digest.
  void Final(const void* data, uint32_t length, unsigned char* digest);
  void Digest(const void* data, uint32_t length, unsigned char* digest);
  void HMAC(const void* data, uint32_t length, const void* key, uint32_t key_length, unsigned char* digest);
  // 32 lower-case hexadecimal characters, no terminator.
  static void ToHex(const unsigned char* digest, char* out);

  void Transform(const unsigned char* block);
  static void DecodeBlock(const unsigned char* block, uint32_t* words);
};
