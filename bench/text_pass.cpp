// Lower bounds for the compile benchmark: a trivial pass over a file, and the
// least a reader and a writer of the assembly text must do.
//
// usage: text_pass copy IN OUT      reads IN and writes its bytes to OUT
//        text_pass read IN          splits assembly text into fields
//        text_pass rewrite IN OUT   splits it, then writes the same text again
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t chunk = 64 * 1024;

// What a byte of assembly text is to the reader.
enum ByteClass : uint8_t { Plain, Gap, LineEnd, Quote };

constexpr std::array<uint8_t, 256> byte_classes() {
  std::array<uint8_t, 256> table{};
  table[' '] = table['\t'] = table['\r'] = Gap;
  table['\n'] = LineEnd;
  table['"'] = Quote;
  return table;
}
constexpr auto classes = byte_classes();

// One field of a line: a name, or a quoted text (decoded), with the gap
// byte before it (0 at the start of a line).
struct Field {
  uint32_t offset;  // into the text (names) or the line's decoded bytes (quoted texts)
  uint32_t length;
  uint8_t kind;     // Plain or Quote
  uint8_t gap;
};

int hex(unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string read_all(const char* path) {
  std::string text;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return text;
  if (std::fseek(file, 0, SEEK_END) == 0) text.reserve(size_t(std::max(0L, std::ftell(file))));
  std::rewind(file);
  std::vector<char> buffer(chunk);
  for (size_t got; (got = std::fread(buffer.data(), 1, chunk, file)) > 0;) text.append(buffer.data(), got);
  std::fclose(file);
  return text;
}

// Gathers output in a buffer and writes it a chunk at a time.
class Writer {
 public:
  explicit Writer(std::FILE* file) : file_(file), buffer_(new char[chunk]) {}
  void put(const char* data, size_t length) {
    if (used_ + length > chunk) flush();
    if (length > chunk) {
      std::fwrite(data, 1, length, file_);
      return;
    }
    std::memcpy(buffer_.get() + used_, data, length);
    used_ += length;
  }
  void put(char c) {
    if (used_ == chunk) flush();
    buffer_[used_++] = c;
  }
  void flush() {
    std::fwrite(buffer_.get(), 1, used_, file_);
    used_ = 0;
  }

 private:
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// The fields of one line, as a reader hands them on. Lines of assembly text
// hold a few fields; a longer one is handed on in parts.
struct Line {
  const char* text;
  char* decoded;  // room for the quoted texts of one line
  size_t decoded_size = 0;
  size_t count = 0;
  std::array<Field, 64> fields;
};

// Writes a line's fields back as assembly text, escaping '"' and '\' as \22, \5c.
void write_line(const Line& line, Writer& out) {
  for (size_t k = 0; k < line.count; k++) {
    const Field& f = line.fields[k];
    if (f.gap) out.put(char(f.gap));
    if (f.kind == Plain) {
      out.put(line.text + f.offset, f.length);
      continue;
    }
    out.put('"');
    const char* run = line.decoded + f.offset;
    const char* end = run + f.length;
    for (const char* p = run; p < end; p++) {
      if (*p != '"' && *p != '\\') continue;
      out.put(run, size_t(p - run));
      out.put(*p == '"' ? "\\22" : "\\5c", 3);
      run = p + 1;
    }
    out.put(run, size_t(end - run));
    out.put('"');
  }
}

// Splits assembly text as the assembler must, a line at a time: names (each
// hashed, as a name table would), quoted texts with their \hh escapes
// decoded, and the gaps between them. Each line goes to OUT when there is
// one. Returns a checksum of the names' hashes.
uint64_t split(const std::string& text, Writer* out) {
  uint64_t checksum = 0;
  // Left unfilled: only a line's worth of it is ever touched.
  std::unique_ptr<char[]> decoded(new char[text.size() + 1]);
  Line line{text.data(), decoded.get(), 0, 0, {}};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t size = text.size();
  uint8_t gap = 0;
  for (size_t i = 0; i < size;) {
    uint8_t cls = classes[bytes[i]];
    if (cls == Gap || cls == LineEnd) {
      if (gap || cls == LineEnd) {
        // The line so far, then this byte or the gap before it.
        if (out) {
          write_line(line, *out);
          out->put(char(gap ? gap : bytes[i]));
        }
        line.count = 0;
        if (cls == LineEnd) line.decoded_size = 0;
        if (!gap) i++;
        gap = 0;
        continue;
      }
      gap = bytes[i++];
      continue;
    }
    if (line.count == line.fields.size()) {
      if (out) write_line(line, *out);
      line.count = line.decoded_size = 0;
    }
    Field& f = line.fields[line.count++];
    f.gap = gap;
    gap = 0;
    if (cls == Quote) {
      // Escapes never hold a '"', so the closing quote is the next one.
      const unsigned char* from = bytes + i + 1;
      const auto* quote = static_cast<const unsigned char*>(std::memchr(from, '"', size - i - 1));
      if (!quote) quote = bytes + size;
      char* to = line.decoded + line.decoded_size;
      f.offset = uint32_t(line.decoded_size);
      f.kind = Quote;
      while (from < quote) {
        const auto* escape = static_cast<const unsigned char*>(std::memchr(from, '\\', size_t(quote - from)));
        const unsigned char* stop = escape && escape + 2 < quote ? escape : quote;
        std::memcpy(to, from, size_t(stop - from));
        to += stop - from;
        from = stop;
        if (stop == quote) break;
        *to++ = char(hex(escape[1]) << 4 | hex(escape[2]));
        from += 3;
      }
      i = size_t(quote - bytes) + 1;
      f.length = uint32_t(to - line.decoded) - f.offset;
      line.decoded_size += f.length;
    } else {
      size_t start = i;
      uint64_t hash = 14695981039346656037ull;  // FNV-1a
      for (; i < size && classes[bytes[i]] == Plain; i++) hash = (hash ^ bytes[i]) * 1099511628211ull;
      checksum += hash;
      f.offset = uint32_t(start);
      f.length = uint32_t(i - start);
      f.kind = Plain;
    }
  }
  if (out) {
    write_line(line, *out);
    if (gap) out->put(char(gap));
  }
  return checksum;
}

int copy(const char* in_path, const char* out_path) {
  std::FILE* in = std::fopen(in_path, "rb");
  std::FILE* out = std::fopen(out_path, "wb");
  if (!in || !out) return 1;
  std::vector<unsigned char> buffer(chunk);
  uint64_t sum = 0;
  for (size_t got; (got = std::fread(buffer.data(), 1, chunk, in)) > 0;) {
    for (size_t i = 0; i < got; i++) sum += buffer[i];
    std::fwrite(buffer.data(), 1, got, out);
  }
  std::fclose(in);
  std::fclose(out);
  std::printf("%llu\n", static_cast<unsigned long long>(sum));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "copy") == 0) return copy(argv[2], argv[3]);
  bool rewrite = argc == 4 && std::strcmp(argv[1], "rewrite") == 0;
  if (!rewrite && !(argc == 3 && std::strcmp(argv[1], "read") == 0)) {
    std::fprintf(stderr, "usage: text_pass copy IN OUT | read IN | rewrite IN OUT\n");
    return 2;
  }
  std::string text = read_all(argv[2]);
  std::FILE* file = rewrite ? std::fopen(argv[3], "wb") : nullptr;
  if (rewrite && !file) return 1;
  Writer out(file);
  uint64_t checksum = split(text, rewrite ? &out : nullptr);
  std::printf("checksum %llu\n", static_cast<unsigned long long>(checksum));
  if (!rewrite) return 0;
  out.flush();
  return std::fclose(file) == 0 ? 0 : 1;
}
