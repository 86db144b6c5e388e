// Base64 and the attribute (URL-style) and entity (HTML-style) codings.
#pragma once

#include <cstdint>

// Writes 4 characters per 3 bytes, padded with '='; no terminator.
// Returns the characters written.
int32_t base64_encode(const char* src, char* dst, int32_t length);
// Decodes whole 4-character groups; returns the bytes written.
int32_t base64_decode(const char* src, char* dst, int32_t length);

// The coders below take a length or -1 (up to the first NUL) and return a new
// malloc'd buffer holding the result and a NUL; result_length excludes the
// NUL, size is the buffer size. The caller frees the buffer.
char* attribute_encode(const char* text, int32_t length, int32_t& result_length, int32_t& size);
char* attribute_decode(const char* text, int32_t length, int32_t& result_length, int32_t& size);
char* entity_encode(const char* text, int32_t length, int32_t& result_length, int32_t& size);
char* entity_decode(const char* text, int32_t length, int32_t& result_length, int32_t& size);
char* copy_without_nuls(const char* text, int32_t length, int32_t& count, int32_t& size);
