// libgd I/O contexts over the host: a host file, a memory buffer (a script
// variable's text to read, or a growing host block to write) and the page
// output. Each starts with libgd's own gdIOCtx, so libgd calls them as its own.
#pragma once

#include <gd_io.h>

#include <cstdint>

#include "builtins/binding/BuiltinLibrary.h"

namespace gd {

struct GdFileContext {
  gdIOCtx io;
  TnFile* file;
};

struct GdMemoryContext {
  gdIOCtx io;
  TnProgram* program;
  int32_t readOnly;
  char* buffer;  // lent by the variable when read-only, else a host block
  int32_t capacity;
  int32_t length;
  int32_t position;
};

struct GdOutputContext {
  gdIOCtx io;
  TnProgram* program;
};

// A context over an open host file; the caller closes the file.
void gd_file_context_init(GdFileContext* context, TnFile* file);
// Reads the text of data in place; the variable must outlive the context.
void gd_memory_context_read(GdMemoryContext* context, TnProgram* program, TnVariable* data);
// An empty writable buffer of 1024 zeroed bytes.
void gd_memory_context_write(GdMemoryContext* context, TnProgram* program);
// Puts the bytes into the variable: a writable buffer is handed over and forgotten.
void gd_memory_store(GdMemoryContext* context, TnVariable* variable);
// Frees a writable buffer not handed over.
void gd_memory_free(GdMemoryContext* context);
// Writes go to the program's page.
void gd_output_context_init(GdOutputContext* context, TnProgram* program);

}  // namespace gd
