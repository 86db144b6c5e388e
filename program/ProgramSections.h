// The pieces of one compiled program and the one writer that puts them into
// a compiled program file, section by section in the fixed order. tnasm and
// the template compiler both build these pieces and write them here.
#pragma once

#include <cstdint>

#include "framework/String.h"

class Dictionary;
class SegmentManager;
class TaggedFile;
class VariableHash;

namespace program {

class FunctionManager;
class IdentList;
class LocalizedDictionary;
class LocalizedLanguages;

// The steps of a write in file order; Done when every one succeeded.
enum class ProgramStep {
  Done,
  Dictionary,      // "dict"
  Globals,         // "glbl"
  System,          // "syst"
  Functions,       // "func"
  Segments,        // "segs"
  Idents,          // "idnt"
  Languages,       // "locl" and one index section per language
  LocalizedTexts,  // "locd"
  Finish,          // the directory and the header
};

// None of the pieces is owned. Segment 0 (the top-level code) must exist.
struct ProgramSections {
  Dictionary* names;
  VariableHash* globals;
  VariableHash* system;
  FunctionManager* functions;
  SegmentManager* segments;
  IdentList* idents;  // null: the file has no "idnt" section
  LocalizedLanguages* languages;
  LocalizedDictionary* texts;

  // Compacts the pool, writes every section into the created FILE and
  // finishes it. Done, or the first step that failed with its object's
  // error text in *error; the steps after it are not tried.
  ProgramStep Write(TaggedFile& file, String* error) const;

  // The version to create the file with for a requested one: several
  // languages need a layout that keeps an index section for each.
  int32_t FileVersion(int32_t requested) const;
};

}  // namespace program
