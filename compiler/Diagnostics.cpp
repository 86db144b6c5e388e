// Messages of the diagnostics, and checks of the list itself.
#include "compiler/Diagnostics.h"

namespace compiler {

namespace {

// Every '%' opens a hole of a known kind, and every text says something.
constexpr bool texts_well_formed() {
  for (const DiagnosticRow& row : diagnostic_rows) {
    if (row.text.empty()) return false;
    for (size_t i = 0; i < row.text.size(); i++)
      if (row.text[i] == '%' && (i + 1 == row.text.size() || (row.text[++i] != 's' && row.text[i] != 'd')))
        return false;
  }
  return true;
}
static_assert(texts_well_formed());

// Rows by number, warnings below 100 and errors above.
constexpr bool numbers_in_order() {
  int32_t previous = 0;
  for (const DiagnosticRow& row : diagnostic_rows) {
    if (row.number < previous || row.number < 1 || row.number == 100) return false;
    previous = row.number;
  }
  return true;
}
static_assert(numbers_in_order());

}  // namespace

String diagnostic_message(Diag id, const DiagnosticPiece* pieces, int32_t count) {
  std::string_view text = diagnostic_row(id).text;
  String message;
  size_t start = 0;
  int32_t next = 0;
  for (size_t i = 0; i + 1 < text.size(); i++) {
    if (text[i] != '%') continue;
    message.Append(text.data() + start, int32_t(i - start));
    const DiagnosticPiece& piece = pieces[next < count ? next : count];
    if (text[i + 1] == 'd') message += piece.number;
    else message.Append(piece.text.data(), int32_t(piece.text.size()));
    next++;
    start = i + 2;
    i++;
  }
  message.Append(text.data() + start, int32_t(text.size() - start));
  return message;
}

}  // namespace compiler
