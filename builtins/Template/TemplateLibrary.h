// TNBTemplate's functions, in table order, with the stored lengths its loaders
// have always matched.
#pragma once

#include "builtins/binding/BuiltinLibrary.h"

#define TNBTEMPLATE_FUNCTIONS(X)                                                                               \
  X(tarn_template_compile, "signat", "&source", "&sourceitems", "target", "&errors")                         \
  X(tarn_template_compile_itemlist, "signat", "&source", "&sourceitems", "target", "&errors")                \
  X(tarn_template_compile_dump, "&source", "&errors")

namespace templatelib {

TNBTEMPLATE_FUNCTIONS(TARN_BUILTIN_DECLARATION)

}  // namespace templatelib
