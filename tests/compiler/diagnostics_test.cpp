// The list of diagnostics: its rows' properties, the numbers callers and
// users rely on, the check of pieces against holes, and the messages built.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "compiler/Diagnostics.h"

using namespace compiler;

namespace {

std::string text_of(const String& message) { return std::string(message.data, size_t(message.length)); }

TEST(Diagnostics, RowsAreDistinctAndByNumber) {
  std::set<std::pair<int32_t, std::string>> seen;
  int32_t previous = 0;
  for (const DiagnosticRow& row : diagnostic_rows) {
    EXPECT_FALSE(row.text.empty()) << row.number;
    EXPECT_GE(row.number, previous) << row.text;
    EXPECT_TRUE(seen.insert({row.number, std::string(row.text)}).second) << row.number << " " << row.text;
    // Numbers that no diagnostic has.
    for (int32_t unused : {9, 11, 100, 188}) EXPECT_NE(row.number, unused) << row.text;
    EXPECT_LE(hole_count(row.text), 4) << row.text;
    previous = row.number;
  }
  EXPECT_EQ(int32_t(seen.size()), diagnostic_count);
}

// The numbers that options (-w, -W, -X), messages and scripts refer to.
TEST(Diagnostics, NumbersUsersRelyOn) {
  const std::pair<Diag, int32_t> cases[] = {
      {Diag::UnknownAttribute, 1},        {Diag::MisspelledTag, 8},
      {Diag::UnscopedVariable, 10},       {Diag::NewerEngineVersion, 13},
      {Diag::GenerationRestarting, 14},   {Diag::KeywordHasNoEffect, 51},
      {Diag::RawBlockNotClosed, 101},     {Diag::UnimplementedTag, 113},
      {Diag::LoopEndUnmatched, 143},      {Diag::FilterFailedAtLine, 145},
      {Diag::BlockNotClosed, 165},        {Diag::SmtpNotClosed, 165},
      {Diag::FunctionUnresolved, 167},    {Diag::ParameterCount, 180},
      {Diag::IncludeRecursive, 185},      {Diag::UnscopedVariableError, 189},
      {Diag::ReturnInCaptureError, 194},  {Diag::ForNeedsCountLastOrExpr, 207},
      {Diag::TagInArray, 211},
  };
  for (const auto& [id, number] : cases) EXPECT_EQ(diagnostic_number(id), number) << int32_t(id);
}

// What a caller passes must fit the holes, kind by kind; this is what the
// compiler checks at every call.
static_assert(pieces_fit<Diag::TagInArray>());
static_assert(!pieces_fit<Diag::TagInArray, const char*>());
static_assert(pieces_fit<Diag::ParameterCount, String, int32_t, int32_t>());
static_assert(!pieces_fit<Diag::ParameterCount, String, int32_t>());
static_assert(!pieces_fit<Diag::ParameterCount, int32_t, String, int32_t>());
static_assert(pieces_fit<Diag::TagAttributeUnknown, int, std::string_view>());
static_assert(pieces_fit<Diag::UnknownAttribute, char[4]>());
static_assert(!pieces_fit<Diag::UnknownAttribute, char>());
static_assert(!pieces_fit<Diag::UnimplementedTag, int64_t>());
static_assert(hole_kind("Tag %s does not use attribute %s", 1) == 's');
static_assert(hole_kind("Tag %s does not use attribute %s", 2) == 0);

TEST(Diagnostics, MessagesFillTheHolesInOrder) {
  struct Case {
    String message;
    const char* expected;
  } cases[] = {
      {diagnostic_message<Diag::TagInArray>(),
       "This tag is not allowed in TnASSIGNARRAY and TnREFERENCEARRAY blocks"},
      {diagnostic_message<Diag::ParameterCount>(String("f"), 1, 2),
       "Function \"f\" takes 1 parameters, called with 2 parameters"},
      {diagnostic_message<Diag::FilterFailedAtLine>("TnIMPORT filter", 2, String("Too many open parentheses")),
       "Error in TnIMPORT filter expression at line 2: Too many open parentheses"},
      {diagnostic_message<Diag::BlockNotClosed>("TnFOR", "TnFOR"), "Found <TnFOR> without matching </TnFOR>"},
      {diagnostic_message<Diag::UnimplementedTag>(-7), "Internal error: Unimplemented tag number -7"},
      // A token is cut to its length; a missing one is empty.
      {diagnostic_message<Diag::ExpectedValue>(text_piece("abc>", 3)), "Found 'abc' when looking for value"},
      {diagnostic_message<Diag::ExpectedValue>(text_piece(nullptr, 0)), "Found '' when looking for value"},
      {diagnostic_message<Diag::BracketUnmatched>(), "Found \"]\" with no matching \"[\" "},
      {diagnostic_message<Diag::IncludeNotOpened>("a.tn", "No such file"),
       "TnINCLUDE cannot open file 'a.tn': No such file"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.message), c.expected);
}

// Tables name diagnostics without holes; the list says which have none.
TEST(Diagnostics, PlainDiagnosticsForTables) {
  constexpr PlainDiag plain = Diag::WhileStopOutside;
  EXPECT_EQ(diagnostic_number(plain.id), 130);
  EXPECT_EQ(hole_count(diagnostic_row(plain.id).text), 0);
  constexpr PlainDiag none = Diag::None;
  EXPECT_EQ(int32_t(none.id), diagnostic_count);
}

}  // namespace
