// Output streams: the one way text leaves a program.
#pragma once

#include <cstdint>

// Space, tab, LF, VT, FF and CR: the white space of page text.
inline bool is_space_byte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The virtual operations keep this exact order: hosts call them by position.
class Output {
public:
  enum Flags : int32_t { Trimmed = 1, Compressed = 2 };

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  virtual ~Output();
  virtual int32_t WriteAndFlush(const char* text, int32_t length);
  // Frees the name and value buffers the caller hands over (owns flags set).
  virtual int32_t WriteHeader(const char* name, int32_t name_length, int32_t owns_name,
                              const char* value, int32_t value_length, int32_t owns_value);
  virtual int32_t WriteHeaderText(const char* name, const char* value);
  // Length -1 means up to the first NUL; returns the number of bytes taken.
  virtual int32_t Write(const char* text, int32_t length) = 0;
  virtual int32_t WriteText(const char* text, int32_t length);
  virtual int32_t Auxiliary6(int32_t argument);
  virtual int32_t Flush() = 0;
  virtual int32_t OutputKind() = 0;
  virtual int32_t GetFlags();
  virtual int32_t SetFlags(int32_t new_flags);
  virtual int32_t WriteTrimmed(const char* text, int32_t length);
  virtual int32_t WriteCompressed(const char* text, int32_t length);

protected:
  int32_t flags = 0;
  int32_t last_was_white = 1;  // so the first trimmed write drops leading white space
};

// Collects bytes and hands them to RawWrite when full or flushed.
// The destructor frees the buffer without flushing: owners flush first.
class BufferedOutput : public Output {
public:
  explicit BufferedOutput(int32_t size);
  ~BufferedOutput() override;
  int32_t Write(const char* text, int32_t length) override;
  int32_t Flush() override;
  int32_t OutputKind() override;
  virtual int32_t RawWrite(const char* text, int32_t length) = 0;

protected:
  char* buffer;
  int32_t size;
  int32_t used = 0;
};

// Standard output, flushed after every write that holds CR or LF.
class ConsoleOutput : public BufferedOutput {
public:
  explicit ConsoleOutput(int32_t size);
  int32_t Write(const char* text, int32_t length) override;
  int32_t RawWrite(const char* text, int32_t length) override;
};

// Standard output for hosts; flushes after every write unless built buffered.
class Win32StandardOutput : public BufferedOutput {
public:
  Win32StandardOutput(int32_t is_buffered, int32_t size);
  ~Win32StandardOutput() override;
  int32_t Write(const char* text, int32_t length) override;
  int32_t RawWrite(const char* text, int32_t length) override;

private:
  int32_t buffered;
};

// Discards output, or hands each write to a callback.
class NullOutput : public Output {
public:
  using Callback = int (*)(const char* text, int32_t length);

  explicit NullOutput(Callback write_callback);
  int32_t Write(const char* text, int32_t length) override;
  int32_t WriteText(const char* text, int32_t length) override;
  int32_t Flush() override;
  int32_t OutputKind() override;
  virtual int32_t CallbackWrite(const char* text, int32_t length);

private:
  Callback callback;
};
