// Searching and replacing in TNBString: global substitution, pairwise
// substitution from arrays, byte searches from an offset, and %name% markers.
#include <cstring>
#include <string_view>

#include "builtins/String/StringLibrary.h"
#include "framework/String.h"

namespace strings {

namespace {

// An output buffer of host memory that grows in 256-byte steps and is handed
// to the result without a copy.
struct TextBuffer {
  char* data;
  int32_t length = 0;
  int32_t capacity;

  // The starting capacity is the text's size for every caller here, so output no longer than its
  // input never has to regrow.
  explicit TextBuffer(int32_t capacity)
      : data(static_cast<char*>(tnProgram_Allocate(nullptr, capacity))), capacity(capacity) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer() {
    if (data) tnProgram_Free(nullptr, data);
  }

  // When the bytes don't fit, the block grows by n rounded down to a multiple of 256 plus 256,
  // which always exceeds length + n because length never passes capacity: capacity 10, length 8, n
  // 5 gives 266; the old bytes move over and the old block is freed.
  void Append(std::string_view text) {
    int32_t n = int32_t(text.size());
    if (capacity < length + n) {
      int32_t grown = capacity + (n / 256) * 256 + 256;
      auto* block = static_cast<char*>(tnProgram_Allocate(nullptr, grown));
      if (length) std::memcpy(block, data, size_t(length));
      tnProgram_Free(nullptr, data);
      data = block;
      capacity = grown;
    }
    if (n) std::memcpy(data + length, text.data(), size_t(n));
    length += n;
  }

  // The result takes the block with its full capacity; data is cleared so the destructor frees
  // nothing the result now holds, and the buffer must not be appended to afterwards.
  void HandTo(TnVariable* result) {
    tnVariable_SetValue_Nocopy(result, data, length, capacity);
    data = nullptr;
  }
};

// Callers read a negative answer as no match and otherwise use it as a 0-based distance into text.
int32_t find(std::string_view needle, std::string_view text) {
  return search_naive(needle.data(), int32_t(needle.size()), text.data(), int32_t(text.size()));
}

// Every occurrence of search replaced, left to right without overlaps; false
// (and out untouched) when there is none.
bool substitute(std::string_view text, std::string_view search, std::string_view replace, TextBuffer*& out) {
  // An empty search would match at every position without advancing, so it counts as no match.
  if (search.empty()) return false;
  int32_t at = find(search, text);
  if (at < 0) return false;
  // Each pass copies the bytes before the match and then the replacement, and drops both from text
  // so the next search starts past the match: "aaaa" with search "aa" and replace "b" gives "bb".
  out = new TextBuffer(int32_t(text.size()));
  while (at >= 0) {
    out->Append(text.substr(0, size_t(at)));
    out->Append(replace);
    text.remove_prefix(size_t(at) + search.size());
    at = find(search, text);
  }
  out->Append(text);
  return true;
}

// A missing element gives an empty view, which substitute treats as an empty search (the pair is
// skipped) or an empty replacement (matches are deleted).
std::string_view element_text(TnVariable* array, int32_t index) {
  TnVariable* element = tnVariable_Array_Element(index, array, 0);
  if (!element) return {};
  int32_t length = 0;
  const char* text = tnVariable_Value(element, &length);
  return {text, size_t(length)};
}

// present tells a missing member from one whose value is empty, since both give an empty view.
std::string_view member_text(TnVariable* structure, const char* name, bool* present) {
  TnVariable* member = tnVariable_Struct_Member(name, -1, structure, 0);
  *present = member != nullptr;
  if (!member) return {};
  int32_t length = 0;
  const char* text = tnVariable_Value(member, &length);
  return {text, size_t(length)};
}

using Search = int32_t (*)(const char*, int32_t, const char*, int32_t);

// indexof and indexofi: Boyer-Moore from 300 bytes of text on, naive below.
int index_of(TnVariableHash* parameters, TnVariable* result, Search naive, Search boyer_moore) {
  std::string_view needle = text_parameter(parameters, 0);
  std::string_view haystack = text_parameter(parameters, 1);
  int32_t offset = integer_parameter(parameters, 2);
  // offset is 1-based, and rest counts the bytes from it to the end in 64 bits: "hello" from
  // offset 2 leaves rest 4, "ell" is found at d 0, and the answer is 2. An offset below 1 or a
  // needle longer than rest answers 0; an empty needle answers offset itself.
  int64_t rest = int64_t(haystack.size()) - offset + 1;
  int32_t answer = 0;
  if (int64_t(needle.size()) <= rest && offset >= 1) {
    if (needle.empty()) {
      answer = offset;
    } else {
      Search search = rest >= 300 ? boyer_moore : naive;
      int32_t d = search(needle.data(), int32_t(needle.size()), haystack.data() + offset - 1, int32_t(rest));
      answer = d >= 0 ? offset + d : 0;
    }
  }
  tnVariable_SetValue_Integer(result, answer);
  return 0;
}

}  // namespace

int bi_glosub(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  std::string_view text = text_parameter(parameters, 0);
  TextBuffer* out = nullptr;
  // HandTo clears the buffer's pointer before the delete, so the text stays with result; with no
  // match the input is copied unchanged.
  if (substitute(text, text_parameter(parameters, 1), text_parameter(parameters, 2), out)) {
    out->HandTo(result);
    delete out;
  } else {
    tnVariable_SetValue(result, text.data(), int32_t(text.size()));
  }
  return 0;
}

// Pairs search[i] -> replace[i] in order, each seeing the text the ones before made.
int bi_glosub_array(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  std::string_view text = text_parameter(parameters, 0);
  TnVariable* searches = tnVariableHash_Index(parameters, 1);
  TnVariable* replaces = tnVariableHash_Index(parameters, 2);
  // Only the count of searches is taken; replaces is read at the same indexes.
  int32_t pairs = tnVariable_ElementsUsed(searches);
  TextBuffer* current = nullptr;
  for (int32_t i = 1; i <= pairs; i++) {
    TextBuffer* next = nullptr;
    // Each pair searches the output of the last pair that matched, or the input until one does:
    // pairs "a"->"b" then "b"->"c" turn "a" into "c".
    std::string_view from = current ? std::string_view(current->data, size_t(current->length)) : text;
    if (substitute(from, element_text(searches, i), element_text(replaces, i), next)) {
      delete current;
      current = next;
    }
  }
  if (!current) {
    tnVariable_SetValue(result, text.data(), int32_t(text.size()));
    return 0;
  }
  // The final text is copied into a block from result_block before current is freed.
  int32_t length = current->length;
  char* block = result_block(length);
  std::memcpy(block, current->data, size_t(length));
  delete current;
  set_result_block(result, block, length);
  return 0;
}

int bi_indexof(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  return index_of(parameters, result, search_naive, search_boyer_moore);
}

int bi_indexofi(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  return index_of(parameters, result, search_naive_nocase, search_boyer_moore_nocase);
}

// tokenize(string, variables): %token% markers replaced by the value of the
// first element whose "token" matches; unmatched markers stay as they are.
int bi_tokenize(TnProgram*, TnVariableHash* parameters, TnVariable* result, void**) {
  std::string_view text = text_parameter(parameters, 0);
  TnVariable* variables = tnVariableHash_Index(parameters, 1);
  struct Entry {
    std::string_view token, value;
    bool hasToken;
  };
  int32_t used = tnVariable_ElementsUsed(variables);
  // At least one slot, so the allocation is never of zero bytes when the array is empty.
  auto* entries = static_cast<Entry*>(tnProgram_Allocate(nullptr, int32_t(sizeof(Entry)) * (used > 0 ? used : 1)));
  int32_t count = 0;
  // Stops at the first missing element, so count covers only the leading run; an entry without
  // "token" never matches, and one without "value" inserts nothing.
  for (; count < used; count++) {
    TnVariable* element = tnVariable_Array_Element(count + 1, variables, 0);
    if (!element) break;
    bool hasValue = false;
    Entry& entry = entries[count];
    entry.token = member_text(element, "token", &entry.hasToken);
    entry.value = member_text(element, "value", &hasValue);
  }

  TextBuffer out(int32_t(text.size()));
  size_t copied = 0;
  size_t open = std::string_view::npos;
  // Markers are sought only up to the first NUL; bytes after it pass through in the final append.
  size_t end = std::min(text.size(), text.find('\0'));
  for (size_t i = 0; i < end; i++) {
    if (text[i] != '%') continue;
    // A % with no open marker opens one and the next % closes it; open resets whether or not the
    // name matched, so that % opens nothing: in "50% off %x%" the name " off " matches nothing and
    // "%x" stays unclosed.
    if (open == std::string_view::npos) {
      open = i;
      continue;
    }
    std::string_view name = text.substr(open + 1, i - open - 1);
    for (int32_t e = 0; e < count; e++) {
      if (entries[e].hasToken && entries[e].token == name) {
        // The text before the opening % goes out, then the value; copied moves past the closing %,
        // so unmatched markers reach the output in a later append.
        out.Append(text.substr(copied, open - copied));
        out.Append(entries[e].value);
        copied = i + 1;
        break;
      }
    }
    open = std::string_view::npos;
  }
  out.Append(text.substr(copied));
  tnProgram_Free(nullptr, entries);
  out.HandTo(result);
  return 0;
}

}  // namespace strings
