// Readers of the parameters that carry libgd's names or aggregates: special
// colours, disposal methods, arc styles, points and colour lists.
#include <cctype>
#include <cstring>
#include <string_view>

#include "builtins/GD/GdState.h"

namespace gd {

namespace {

// A name a script may pass in place of a number, paired with the libgd constant of the same name,
// so the routine receives the value a C caller would pass.
struct NamedValue {
  std::string_view name;
  int32_t value;
};

// Colour parameters may carry one of these names instead of a colour index.
constexpr NamedValue kSpecialColours[] = {
    {"gdStyled", gdStyled}, {"gdBrushed", gdBrushed},         {"gdStyledBrushed", gdStyledBrushed},
    {"gdTiled", gdTiled},   {"gdTransparent", gdTransparent}, {"gdAntiAliased", gdAntiAliased},
};

constexpr NamedValue kDisposals[] = {
    {"gdDisposalUnknown", gdDisposalUnknown},
    {"gdDisposalNone", gdDisposalNone},
    {"gdDisposalRestoreBackground", gdDisposalRestoreBackground},
    {"gdDisposalRestorePrevious", gdDisposalRestorePrevious},
};

// Arc style flags; gd_arc_style_parameter ORs together every one named in a comma-separated list.
constexpr NamedValue kArcStyles[] = {
    {"gdArc", gdArc}, {"gdPie", gdPie}, {"gdChord", gdChord}, {"gdNoFill", gdNoFill}, {"gdEdged", gdEdged},
};

// A linear scan with an exact, case-sensitive comparison, so the order of the rows does not
// matter. It returns null when no row matches, including for empty text.
template <size_t N>
const NamedValue* find_name(const NamedValue (&names)[N], std::string_view text) {
  for (const NamedValue& named : names)
    if (named.name == text) return &named;
  return nullptr;
}

// The name's value when the text is one of the names (exact case), else the integer.
template <size_t N>
int32_t named_or_integer(const NamedValue (&names)[N], TnVariable* parameter) {
  int32_t length = 0;
  const char* text = tnVariable_Value(parameter, &length);
  const NamedValue* named = find_name(names, std::string_view(text, size_t(length)));
  // Text that names no row, such as "3" or "gdstyled", is read as an integer instead, so one
  // parameter accepts either form.
  return named ? named->value : tnVariable_Value_Integer(parameter);
}

// Strips whitespace at both ends so that each piece of "gdPie, gdNoFill" matches after the split.
// The cast to unsigned char keeps isspace defined for bytes above 127.
std::string_view trimmed(std::string_view word) {
  while (!word.empty() && std::isspace(static_cast<unsigned char>(word.front()))) word.remove_prefix(1);
  while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back()))) word.remove_suffix(1);
  return word;
}

// Far beyond any drawing: the block and the elements made for a count stay sane.
constexpr int32_t kMaximumListCount = 1 << 20;

int32_t member_integer(TnVariable* point, const char* name) {
  return tnVariable_Value_Integer(tnVariable_Struct_Member(name, 1, point, 1));
}

}  // namespace

int32_t gd_color_parameter(TnVariable* parameter) { return named_or_integer(kSpecialColours, parameter); }

int32_t gd_disposal_parameter(TnVariable* parameter) { return named_or_integer(kDisposals, parameter); }

int32_t gd_arc_style_parameter(TnVariable* parameter) {
  int32_t length = 0;
  const char* text = tnVariable_Value(parameter, &length);
  std::string_view rest(text, size_t(length));
  int32_t style = 0;
  // Each comma-separated piece that names a style adds its flag, and unknown or empty pieces add
  // nothing. "gdChord, gdNoFill" gives gdChord|gdNoFill, while numeric text such as "4" gives 0.
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    if (const NamedValue* named = find_name(kArcStyles, trimmed(rest.substr(0, comma)))) style |= named->value;
    // A piece with no comma after it is the last one; a trailing comma leaves rest empty, which
    // also ends the loop.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return style;
}

gdPoint gd_point_parameter(TnVariable* point) { return {member_integer(point, "x"), member_integer(point, "y")}; }

template <typename Item>
Item* gd_array_parameter(TnProgram* program, TnVariable* array, int32_t count, int32_t minimum, TnVariable* result,
                         const char* message, Item (*read)(TnVariable*)) {
  // count comes from the script. The lower bound depends on the list kind (0 points, 1 style), and
  // the upper bound keeps count * sizeof(Item) inside int32_t: 1<<20 points of 8 bytes is 8 MiB.
  if (count < minimum || count > kMaximumListCount) {
    gd_set_error(program, result, "%s", message);
    return nullptr;
  }
  auto* items = static_cast<Item*>(tnProgram_Allocate(program, count * int32_t(sizeof(Item))));
  // Script arrays are read from element 1, so items[0] holds element 1. The caller owns the block,
  // and the List reader's Value frees it.
  for (int32_t i = 0; i < count; i++) items[i] = read(tnVariable_Array_Element(i + 1, array, 1));
  return items;
}

// Explicit instantiations for the two item kinds the frame's List readers use, because the
// template body exists only in this file.
template gdPoint* gd_array_parameter<gdPoint>(TnProgram*, TnVariable*, int32_t, int32_t, TnVariable*, const char*,
                                              gdPoint (*)(TnVariable*));
template int* gd_array_parameter<int>(TnProgram*, TnVariable*, int32_t, int32_t, TnVariable*, const char*,
                                      int (*)(TnVariable*));

}  // namespace gd
