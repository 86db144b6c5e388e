// The XML builtins through the test host: documents compared with Python's
// xml.etree (positions from its expat parser), the parser's own rules, its
// errors, and section parsing with saved states.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "framework/List.h"
#include "tests/builtins/Archive_support.h"

namespace {

using namespace archive_test;

std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Printable ASCII other than backslash is kept. Every other byte becomes \xNN, as in the
    // oracle's esc: é in UTF-8 gives \xc3\xa9, and a backslash gives \x5c.
    if (c >= 32 && c < 127 && c != '\\') {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::vector<std::string> member_names(Variable* structure) {
  std::vector<std::string> names;
  // A null structure or one without members yields no names.
  if (!structure || !structure->Elements()) return names;
  List<AggregateElement> ordered(false);
  structure->Elements()->CopyToList(&ordered);
  for (AggregateElement* e = ordered.First(); e; e = ordered.Next())
    names.emplace_back(e->Key().name.CStr(), size_t(e->Key().name.length));
  // Sorting makes the order independent of how the members are stored. It also matches the
  // oracle's sorted(e.attrib).
  std::sort(names.begin(), names.end());
  return names;
}

// The element tree in the form the Python oracle prints; also checks that
// every child is filed under tags.<name> in the same order as in children.
void dump(Variable* e, int depth, std::string& out, char colon = ':') {
  std::string indent(size_t(depth) * 2, ' ');
  // Each element prints as "name @line:offset", followed by its sorted attributes, its value if
  // any, and then its children indented one level deeper.
  out += indent + text(member(e, "name")) + " @" + std::to_string(integer(member(e, "lineno"))) + ":" +
         std::to_string(integer(member(e, "offset"))) + "\n";
  Variable* attributes = member(e, "attribute");
  for (const std::string& name : member_names(attributes))
    out += indent + " attr " + name + "=" + escaped(text(member(attributes, name))) + "\n";
  if (Variable* value = member(e, "value")) out += indent + " value=" + escaped(text(value)) + "\n";
  Variable* children = member(e, "children");
  Variable* tags = member(e, "tags");
  std::map<std::string, int32_t> seen;
  for (int32_t i = 1; children && i <= children->ElementsUsed(); i++) {
    Variable* child = element(children, i);
    std::string key = text(member(child, "name"));
    // tags keys use the colon replacement, while children keep the original name.
    std::replace(key.begin(), key.end(), ':', colon);
    // Each child must also be the next element under tags.<name>. For example, in the <list>
    // sample the fourth child is the third item, so it must be tags.item element 3.
    EXPECT_EQ(element(member(tags, key), ++seen[key]), child) << key;
    dump(child, depth + 1, out, colon);
  }
}

// The expat handler records line and byte offset at each start tag in document order. The walk
// then consumes them in the same preorder, so each element is paired with the position of its '<'.
const char* oracle =
    "import sys, xml.etree.ElementTree as ET, xml.parsers.expat as E\n"
    "def esc(s): return ''.join(chr(b) if 32 <= b < 127 and b != 92 else '\\\\x%02x' % b for b in s.encode())\n"
    "def walk(e, depth, place, out):\n"
    "  line, offset = next(place)\n"
    "  out.append('  ' * depth + e.tag + ' @%d:%d' % (line, offset))\n"
    "  for k in sorted(e.attrib): out.append('  ' * depth + ' attr ' + k + '=' + esc(e.attrib[k]))\n"
    "  runs = [r for r in [e.text] + [c.tail for c in e] if r]\n"
    "  if runs: out.append('  ' * depth + ' value=' + esc(runs[-1]))\n"
    "  for c in e: walk(c, depth + 1, place, out)\n"
    "for path in sys.argv[1:]:\n"
    "  data = open(path, 'rb').read()\n"
    "  places = []\n"
    "  p = E.ParserCreate()\n"
    "  p.StartElementHandler = lambda n, a: places.append((p.CurrentLineNumber, p.CurrentByteIndex))\n"
    "  p.Parse(data, True)\n"
    "  out = []\n"
    "  walk(ET.fromstring(data), 0, iter(places), out)\n"
    "  print('\\n'.join(out) + '\\n----')\n";

std::string opening_tags(int count) {
  std::string tags;
  for (int i = 0; i < count; i++) tags += "<e>";
  return tags;
}

class XmlTest : public ArchiveTest {
protected:
  // Parses text with xml_parse_var; the dump of output.<root> or "" when none.
  int32_t ParseText(const std::string& document, std::string* tree, char colon = ':') {
    Variable* var = Fresh();
    var->SetValue(document.data(), int32_t(document.size()));
    Variable* output = Fresh();
    Arguments arguments;
    arguments.Add(var).Add(output);
    int32_t parsed = CallInteger("xml_parse_var", arguments);
    tree->clear();
    for (const std::string& root : member_names(output)) dump(member(output, root), 0, *tree, colon);
    return parsed;
  }
  std::pair<int32_t, std::string> LastError() {
    Variable* line = Fresh();
    Variable* error = Fresh();
    Arguments arguments;
    arguments.Add(line).Add(error);
    // xml_parse_error itself returns empty text. The line number and message come back through its
    // two arguments.
    EXPECT_EQ(text(Call("xml_parse_error", arguments)), "");
    return {integer(line), text(error)};
  }
  std::string SetColon(const std::string& colon) {
    Arguments arguments;
    arguments.Text(colon);
    Variable* result = Call("xml_parse_set_colon_replacement", arguments);
    // Returns the previous replacement. An empty result is shown as the text <empty>.
    return result->Value().length ? text(result) : "<empty>";
  }
};

TEST_F(XmlTest, DocumentsMatchPythonsElementTree) {
  std::string deep;
  for (int i = 0; i < 60; i++) deep += "<n" + std::to_string(i) + " depth=\"" + std::to_string(i) + "\">";
  deep += "bottom";
  for (int i = 59; i >= 0; i--) deep += "</n" + std::to_string(i) + ">";
  const std::string samples[] = {
      "<root/>",
      "<root a=\"1\" b='two'>text</root>",
      "<?xml version=\"1.0\"?><catalog>\n"
      "  <book id=\"b1\" lang=\"en\">\n    <title>First</title>\n    <price>10.5</price>\n  </book>\n"
      "  <book id=\"b2\">\n    <title>Second</title>\n    <note/>\n  </book>\n</catalog>\n",
      "<p>x<!-- a comment -->y<b>bold</b>tail<i/>end</p>",
      "<d>pre<![CDATA[<raw> & ]stuff]]>post</d>",
      "<e  k = \"v\"   m='w x' empty=\"\"><f\tg=\"1\"\n/></e>",
      "<u>h\xc3\xa9llo w\xc3\xb6rld</u>",
      "<r><?pi with 'quoted > part'?>text<s>in</s>  </r>",
      "<list>\n" + std::string("<item>one</item>\n<item>two</item>\n<other/>\n<item>three</item>\n") + "</list>",
      deep,
  };
  std::vector<std::string> paths;
  for (const std::string& sample : samples) {
    // Files are named sample0.xml, sample1.xml, and so on, so that one Python run can read them
    // all.
    paths.push_back(Data("sample" + std::to_string(paths.size()) + ".xml").string());
    test::write_file(paths.back(), sample);
  }
  std::string expected = run_python(oracle, paths);
  size_t at = 0;
  for (const std::string& sample : samples) {
    SCOPED_TRACE(sample);
    size_t end = expected.find("----\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string ours;
    ASSERT_EQ(ParseText(sample, &ours), 1);
    EXPECT_EQ(ours, expected.substr(at, end - at));
    // The 5 skips the "----\n" that closes each document's dump.
    at = end + 5;

    Variable* output = Fresh();
    Arguments arguments;
    // The sample's index, taken from its position in the array, recovers its file. xml_parse on
    // that file must produce the same dump as the text parse.
    arguments.Text(fs::path(paths[size_t(&sample - samples)]).filename().string()).Text("data").Add(output);
    ASSERT_EQ(CallInteger("xml_parse", arguments), 1);
    std::string from_file;
    for (const std::string& root : member_names(output)) dump(member(output, root), 0, from_file);
    EXPECT_EQ(from_file, ours);
  }
}

TEST_F(XmlTest, TheParsersOwnRules) {
  struct Case {
    const char* document;
    const char* tree;
  } cases[] = {
      // Mixed content: the last run before the end tag or the next child.
      {"<a>x<b/>y</a>", "a @1:0\n value=y\n  b @1:4\n"},
      {"<a>x<!-- c -->y</a>", "a @1:0\n value=xy\n"},
      // CDATA joins the text; a backslash escape inside it becomes a line feed or return.
      {"<a>t<![CDATA[c\\nd\\re\\q]]>u</a>", "a @1:0\n value=tc\\x0ad\\x0de\\x5cqu\n"},
      // Unquoted values end at white space or '>'.
      {"<a x=1 y=two>v</a>", "a @1:0\n attr x=1\n attr y=two\n value=v\n"},
      {"<a x=1/>", "a @1:0\n attr x=1/\n"},
      // An attribute without a value is empty.
      {"<a flag other='o'/>", "a @1:0\n attr flag=\n attr other=o\n"},
      // A document type declaration is read as an element, here the root.
      {"<!DOCTYPE note><note>n</note>", "!DOCTYPE @1:0\n attr note=\n  note @1:15\n   value=n\n"},
      // Entities are not decoded; white space is kept.
      {"<a> &amp; </a>", "a @1:0\n value= &amp; \n"},
      // The root's own end tag is never compared.
      {"<a><b></b></x>", "a @1:0\n  b @1:3\n"},
      // Line of the tag name, offset of its '<'.
      {"<a>\n\n  <b\n c='1'/></a>", "a @1:0\n value=\\x0a\\x0a  \n  b @3:7\n   attr c=1\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    std::string tree;
    // Every case counts as a success, including the empty document, which produces no root.
    EXPECT_EQ(ParseText(c.document, &tree), 1);
    EXPECT_EQ(tree, c.tree);
  }
}

TEST_F(XmlTest, MalformedInputEndsCleanly) {
  struct Case {
    std::string document;
    int32_t parsed;
  } cases[] = {
      {"<", 1},
      {"<a", 1},
      {"<a b='", 1},
      {"<a b=", 1},
      {"<a><![CDATA[open", 1},
      {"<a><!--", 1},
      {"</", 1},
      {"<?x", 1},
      {">>>", 1},
      {"<a></a></b>", 1},
      {"<a><b></a>", 0},
      {"<a><b/ ></c>", 0},
      {std::string("<a>\0\xff<\0>\0</\0>", 14), 1},
      {"<a><b><c></c></b></a><d></d>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    std::string tree;
    EXPECT_EQ(ParseText(c.document, &tree), c.parsed);
  }
}

TEST_F(XmlTest, ColonReplacement) {
  // An empty replacement yields an empty result. The next call still reports ':', so the empty
  // string did not replace it.
  EXPECT_EQ(SetColon(""), "<empty>");
  EXPECT_EQ(SetColon("_x"), ":");
  std::string tree;
  ASSERT_EQ(ParseText("<ns:r><a:b p:q='1'/><a:b/></ns:r>", &tree, '_'), 1);
  // Element names keep their colon, while attribute names take the replacement. Only '_', the
  // first character of "_x", is used, which is why dump is given '_' for the tags keys.
  EXPECT_EQ(tree, "ns:r @1:0\n  a:b @1:6\n   attr p_q=1\n  a:b @1:20\n");
  EXPECT_EQ(SetColon(":"), "_");
}

TEST_F(XmlTest, ErrorsEndTheParse) {
  struct Case {
    std::string document;
    int32_t line;
    std::string error;
  } cases[] = {
      {"<a>\n<b>\n</c></a>", 3, "Expected '/b', found '/c'"},
      {"<a><b></a>", 1, "Expected '/b', found '/a'"},
      {opening_tags(513), 1, "xml depth limited to 512"},
      {opening_tags(100000), 1, "xml depth limited to 512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string tree;
    EXPECT_EQ(ParseText(c.document, &tree), 0);
    EXPECT_EQ(LastError(), std::make_pair(c.line, c.error));
  }
  // 512 levels parse, and a success forgets the last error.
  std::string levels = opening_tags(512);
  for (int i = 0; i < 512; i++) levels += "</e>";
  std::string tree;
  EXPECT_EQ(ParseText(levels, &tree), 1);
  // After a success the error line reads 0 and the message is empty.
  EXPECT_EQ(LastError(), std::make_pair(0, std::string()));

  Variable* output = Fresh();
  Arguments arguments;
  arguments.Text("missing.xml").Text("data").Add(output);
  EXPECT_EQ(CallInteger("xml_parse", arguments), 0);
  EXPECT_EQ(LastError(), std::make_pair(0, std::string("Unable to open file missing.xml")));
}

TEST_F(XmlTest, LongTextsAndNames) {
  std::string name(20000, 'n');
  std::string value(1000000, 'v');
  std::string tree;
  ASSERT_EQ(ParseText("<" + name + " a='" + value + "'>" + value + "</" + name + ">", &tree), 1);
  // The dump is one line of name plus " @1:0\n" (6 characters), one of " attr a=" (8) plus value
  // plus newline, and one of " value=" (7) plus value plus newline.
  EXPECT_EQ(tree.size(), name.size() + 6 + (8 + value.size() + 1) + (7 + value.size() + 1));
}

class XmlSectionTest : public XmlTest {
protected:
  int32_t Init(const std::string& file, int32_t level) {
    Arguments arguments;
    arguments.Text(file).Text("data").Integer(level);
    // Opens the file and sets the element level at which each later call cuts off one section.
    return CallInteger("xml_parse_section_init", arguments);
  }
  // One section call: result, eof and the tree below output.
  std::tuple<int32_t, int32_t, std::string> Next() {
    Variable* output = Fresh();
    Variable* eof = Fresh();
    Arguments arguments;
    arguments.Add(output).Add(eof);
    // The section context persists in the host between calls, so each call continues where the
    // previous one stopped.
    int32_t parsed = CallInteger("xml_parse_section", arguments);
    std::string tree;
    for (const std::string& root : member_names(output)) dump(member(output, root), 0, tree);
    return {parsed, integer(eof), tree};
  }
  Variable* GetState() {
    Variable* target = Fresh();
    Arguments arguments;
    arguments.Add(target);
    EXPECT_EQ(CallInteger("xml_parse_section_getstate", arguments), 1);
    return target;
  }
};

const char* three_children = "<root r='1'>\n<item n='1'>one</item>\n<item n='2'>two</item>\n<item n='3'/>\n</root>\n";

TEST_F(XmlSectionTest, OneSectionPerCall) {
  Write("items.xml", three_children);
  ASSERT_EQ(Init("items.xml", 1), 1);
  EXPECT_EQ(Next(),
            std::make_tuple(
                1, 0, std::string("root @1:0\n attr r=1\n value=\\x0a\n  item @2:13\n   attr n=1\n   value=one\n")));
  EXPECT_EQ(Next(),
            std::make_tuple(
                1, 0, std::string("root @1:0\n attr r=1\n value=\\x0a\n  item @3:36\n   attr n=2\n   value=two\n")));
  EXPECT_EQ(Next(),
            std::make_tuple(1, 0, std::string("root @1:0\n attr r=1\n value=\\x0a\n  item @4:59\n   attr n=3\n")));
  // A fourth call finds no more items and reports eof.
  EXPECT_EQ(std::get<1>(Next()), 1);
}

TEST_F(XmlSectionTest, SavedStateContinuesInAnotherRun) {
  Write("items.xml", three_children);
  ASSERT_EQ(Init("items.xml", 1), 1);
  ASSERT_EQ(std::get<0>(Next()), 1);
  Variable* saved = GetState();
  // 35 is the byte just past the first </item>: 13 for "<root r='1'>\n" plus 22 for that item.
  EXPECT_EQ(integer(member(saved, "file_pos")), 35);
  EXPECT_EQ(integer(member(saved, "stack_pos")), 1);
  EXPECT_EQ(integer(member(saved, "restart")), 1);
  EXPECT_EQ(text(member(saved, "root")), "root");
  EXPECT_EQ(text(member(saved, "filepath")), "items.xml");
  EXPECT_EQ(text(member(member(saved, "master_root"), "name")), "root");

  // A later run of the program: a fresh record, the file reopened where it was left.
  std::string data_root = program->DataRoot();
  // The saved record is taken out of kept so it survives while every other variable is released
  // before End.
  kept.erase(std::find(kept.begin(), kept.end(), saved));
  for (Variable* v : kept) v->Release();
  kept.clear();
  program->End();
  // The file is read from the old data root, captured before End, then written into the new
  // program's data root.
  std::string bytes = test::read_file(fs::path(data_root) / "items.xml");
  program = std::make_unique<testhost::Program>();
  ASSERT_EQ(program->Load(library), 1);
  Write("items.xml", bytes);
  Arguments arguments;
  arguments.Add(saved);
  EXPECT_EQ(CallInteger("xml_parse_section_setstate", arguments), 1);
  saved->Release();
  EXPECT_EQ(Next(),
            std::make_tuple(
                1, 0, std::string("root @1:0\n attr r=1\n value=\\x0a\n  item @3:36\n   attr n=2\n   value=two\n")));
  // After setstate, the sections continue with the second item exactly as an uninterrupted run
  // would.
  EXPECT_EQ(std::get<2>(Next()), "root @1:0\n attr r=1\n value=\\x0a\n  item @4:59\n   attr n=3\n");
  EXPECT_EQ(std::get<1>(Next()), 1);
}

TEST_F(XmlSectionTest, DeeperLevelsKeepOnlyTheNewestAncestors) {
  Write("deep.xml", "<r><g id='1'><i>a</i><i>b</i></g><g id='2'><i>c</i></g></r>");
  ASSERT_EQ(Init("deep.xml", 2), 1);
  std::vector<std::string> sections;
  for (int i = 0; i < 5; i++) {
    auto [parsed, eof, tree] = Next();
    EXPECT_EQ(parsed, 1);
    if (eof) break;
    // The eof call is not recorded, so only real sections are compared.
    sections.push_back(tree);
  }
  EXPECT_EQ(sections, (std::vector<std::string>{
                          "r @1:0\n  g @1:3\n   attr id=1\n    i @1:13\n     value=a\n",
                          "r @1:0\n  g @1:3\n   attr id=1\n    i @1:21\n     value=b\n",
                          "r @1:0\n  g @1:33\n   attr id=2\n    i @1:43\n     value=c\n",
                      }));
}

TEST_F(XmlSectionTest, FailuresAndMissingState) {
  EXPECT_EQ(std::get<0>(Next()), 0);
  // Without xml_parse_section_init, no context exists, and the call fails with this message.
  EXPECT_EQ(LastError(), std::make_pair(0, std::string("Persistent section-parsing context does not exist")));
  Variable* target = Fresh();
  Arguments get;
  get.Add(target);
  EXPECT_EQ(CallInteger("xml_parse_section_getstate", get), 0);
  EXPECT_EQ(Init("missing.xml", 1), 0);

  // An error ends section parsing: the next call finds no state.
  Write("bad.xml", "<r><a></b></r>");
  ASSERT_EQ(Init("bad.xml", 1), 1);
  EXPECT_EQ(std::get<0>(Next()), 0);
  // The parse error reports its line and removes the context, so the next call fails as if init
  // had never run.
  EXPECT_EQ(LastError(), std::make_pair(1, std::string("Expected '/a', found '/b'")));
  EXPECT_EQ(std::get<0>(Next()), 0);
  EXPECT_EQ(LastError().second, "Persistent section-parsing context does not exist");

  // A saved state beyond the element stack is brought within it, where the
  // root's own tag then opens one level too many.
  Write("items.xml", three_children);
  Variable* source = Fresh();
  // A bare record holding only these members and filepath is enough for setstate to accept.
  for (auto [name, value] : {std::pair{"stack_pos", 9999}, {"found_root_tag", 1}, {"restart", 1}, {"level", 1}})
    source->Element(AggregateIndex(name, int32_t(std::strlen(name))), 1)->SetValue_Integer(value);
  source->Element(AggregateIndex("filepath", 8), 1)->SetValue("items.xml", 9);
  Arguments set;
  set.Add(source);
  EXPECT_EQ(CallInteger("xml_parse_section_setstate", set), 1);
  EXPECT_EQ(std::get<0>(Next()), 0);
  // The stack position is clamped to the limit, and reading the root's tag opens one level past
  // 512.
  EXPECT_EQ(LastError(), std::make_pair(1, std::string("xml depth limited to 512")));  // lines count from the saved 0
}

}  // namespace
