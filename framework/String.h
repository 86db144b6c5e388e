// The one text value of the system: bytes with an explicit length, a heap
// buffer (malloc/free) and a NUL after the text; plus byte searches.
#pragma once

#include <cstdint>

class String {
public:
  char* data = nullptr;   // heap buffer, or null for the empty string without a buffer
  int32_t capacity = 0;   // bytes allocated at data
  int32_t length = 0;     // bytes of text; may contain NUL bytes

  String() = default;
  String(const String& other);
  String(String&& other) noexcept;
  String(const char* text, int32_t length = -1);
  String(char* buffer, int32_t length, int32_t size);
  ~String();

  void Free();
  char* Detach();

  // Replacing the text
  char* Assign(const char* text, int32_t length = -1);
  char* Assign(const String& other);
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  String& operator=(const char* text);
  String& operator=(int n);
  void Adopt(char* buffer, int32_t length, int32_t size);
  void SetChar(char c);

  // Appending and prepending
  void Append(const char* text, int32_t length = -1);
  void AppendChar(char c);
  String& operator+=(const String& other);
  String& operator+=(const char* text);
  String& operator+=(char c);
  String& operator+=(int n);
  void Prepend(const char* text, int32_t length = -1);
  void PrependChar(char c);

  // Reading and searching
  const char* CStr() const { return data ? data : ""; }
  int32_t Find(const char* needle, int32_t start = 0) const;
  int32_t IndexOf(const char* needle) const { return Find(needle, 0); }
  bool Contains(const char* needle, int32_t start = 0) const { return Find(needle, start) != -1; }
  int32_t Count(const char* needle) const;
  bool HasCharFrom(char c, int32_t start) const;
  bool IsCharAt(char c, int32_t pos) const;
  bool TailEqualsNoCase(const char* text, int32_t pos) const;

  // Extracting
  String Substring(int32_t start, int32_t end) const;
  String Left(int32_t n) const;
  String LeftOf(const char* needle) const;
  String From(int32_t pos) const;
  String FromFirst(const char* needle, int32_t start = 0) const;
  String After(int32_t pos) const;
  String AfterFirst(const char* needle, int32_t start = 0) const;
  String Lower() const;
  String Upper() const;
  String PadLeft(int32_t width, char c) const;
  String PadRight(int32_t width, char c) const;
  String Base64Encode() const;
  String Base64Decode() const;

  // Changing in place
  void ReplaceAll(const char* needle, const char* replacement);
  void ToLower();
  void ToUpper();
  void CollapseWhitespace();
  void Trim();
  void TrimLeft();
  int32_t Shorten(int32_t n);
  void Truncate(int32_t n);
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* t);
String operator+(const char* t, const String& b);
String operator+(const String& a, int n);
String operator+(char c, const String& b);
bool operator==(const String& s, const char* text);

// Fills items[0..max_items-1] with the pieces of src between separators;
// returns the number of pieces counted.
int32_t split_string(const String& src, String* items, int32_t max_items, const char* separator);
// Heap copy (malloc) of a NUL-terminated text; the caller frees it.
char* duplicate_text(const char* text);

// Position of the first occurrence of needle in text, or -1.
// needle_length >= 1; the _nocase forms fold ASCII letters only.
int32_t search_naive(const char* needle, int32_t needle_length, const char* text, int32_t text_length);
int32_t search_naive_nocase(const char* needle, int32_t needle_length, const char* text, int32_t text_length);
int32_t search_boyer_moore(const char* needle, int32_t needle_length, const char* text, int32_t text_length);
int32_t search_boyer_moore_nocase(const char* needle, int32_t needle_length, const char* text, int32_t text_length);
int32_t search_rabin_karp(const char* needle, int32_t needle_length, const char* text, int32_t text_length);
int32_t search_rabin_karp_nocase(const char* needle, int32_t needle_length, const char* text, int32_t text_length);
