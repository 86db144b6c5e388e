// The compiler's diagnostics by name (rows of Diagnostics.def): their
// numbers and texts, and the message of a diagnostic with its holes filled.
// The pieces a caller passes are checked against the holes when compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "framework/String.h"

namespace compiler {

enum class Diag : int32_t {
#define TARN_DIAGNOSTIC(name, number, text) name,
#include "compiler/Diagnostics.def"
#undef TARN_DIAGNOSTIC
  None,  // no diagnostic: a table row that reports nothing
};

struct DiagnosticRow {
  int32_t number;
  std::string_view text;
};

inline constexpr DiagnosticRow diagnostic_rows[] = {
#define TARN_DIAGNOSTIC(name, number, text) {number, text},
#include "compiler/Diagnostics.def"
#undef TARN_DIAGNOSTIC
};

inline constexpr int32_t diagnostic_count = int32_t(sizeof(diagnostic_rows) / sizeof(diagnostic_rows[0]));

constexpr const DiagnosticRow& diagnostic_row(Diag id) { return diagnostic_rows[int32_t(id)]; }
constexpr int32_t diagnostic_number(Diag id) { return diagnostic_row(id).number; }

// The kinds of the holes of a text in order, 's' or 'd'; 0 past the last.
constexpr char hole_kind(std::string_view text, int32_t hole) {
  for (size_t i = 0; i + 1 < text.size(); i++) {
    if (text[i] != '%') continue;
    if (hole-- == 0) return text[i + 1];
    i++;
  }
  return 0;
}

constexpr int32_t hole_count(std::string_view text) {
  int32_t count = 0;
  while (hole_kind(text, count)) count++;
  return count;
}

// A piece that fills a hole: a text, or a whole number.
struct DiagnosticPiece {
  DiagnosticPiece(const char* text) : text(text ? text : "") {}
  DiagnosticPiece(std::string_view text) : text(text) {}
  DiagnosticPiece(const String& text) : text(text.data ? text.data : "", size_t(text.length)) {}
  DiagnosticPiece(int32_t number) : number(number) {}

  std::string_view text;
  int32_t number = 0;
};

// A piece of text by its start and length; empty when the length is not positive.
inline std::string_view text_piece(const char* text, int32_t length) {
  return text && length > 0 ? std::string_view(text, size_t(length)) : std::string_view();
}

// The text with each hole replaced by the next piece.
String diagnostic_message(Diag id, const DiagnosticPiece* pieces, int32_t count);

// The hole a piece fits: 'd' for an int32_t, 's' for a text, 0 for neither.
template <class Piece>
constexpr char piece_kind() {
  using Type = std::remove_cvref_t<Piece>;
  if constexpr (std::is_same_v<Type, int32_t>) return 'd';
  else if constexpr (std::is_same_v<Type, String> || std::is_convertible_v<const Type&, std::string_view>) return 's';
  else return 0;
}

template <Diag Id, class... Pieces>
constexpr bool pieces_fit() {
  constexpr char kinds[] = {piece_kind<Pieces>()..., 0};
  std::string_view text = diagnostic_row(Id).text;
  if (hole_count(text) != int32_t(sizeof...(Pieces))) return false;
  for (int32_t i = 0; i < int32_t(sizeof...(Pieces)); i++)
    if (hole_kind(text, i) != kinds[i]) return false;
  return true;
}

// The message of a diagnostic: its text with the pieces in its holes.
template <Diag Id, class... Pieces>
String diagnostic_message(const Pieces&... pieces) {
  static_assert(pieces_fit<Id, Pieces...>(), "the pieces do not fit the holes of the diagnostic's text");
  const DiagnosticPiece list[] = {DiagnosticPiece(pieces)..., DiagnosticPiece("")};
  return diagnostic_message(Id, list, int32_t(sizeof...(Pieces)));
}

// A diagnostic without holes, as a table row names it (or Diag::None);
// anything else is refused when compiled.
struct PlainDiag {
  consteval PlainDiag(Diag id) : id(id) {
    if (id != Diag::None && hole_count(diagnostic_row(id).text) != 0) throw "a table names a diagnostic with holes";
  }
  Diag id;
};

}  // namespace compiler
