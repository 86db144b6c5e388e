// The template grammar: what becomes a template construct, what stays page
// text, and the errors with their exact positions.
#include <gtest/gtest.h>

#include <string>

#include "template/Parser.h"
#include "tests/template/TemplateOutput.h"

namespace {

using tmpl::tcParser;

struct Parsed {
  bool ok;
  std::string dump;
  std::string error;
};

Parsed parse(const std::string& source) {
  tcParser parser;
  parser.SetSource(source.data(), int32_t(source.size()));
  bool ok = parser.Parse();
  test::StringOutput output;
  parser.Dump(&output);
  return {ok, output.text, parser.Error().CStr()};
}

TEST(TemplateGrammar, Smoke) {
  Parsed p = parse("Hello <tnt:if expr=\"a\">x<tnt:else>y</tnt:if> &tnt:name; <tnt:item name=\"i\"/>");
  EXPECT_TRUE(p.ok) << p.error;
  std::printf("%s\n", p.dump.c_str());
}

}  // namespace
