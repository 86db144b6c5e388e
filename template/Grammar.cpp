// The page-template grammar, one row per rule with the action that builds its
// node; everything that is not template syntax becomes page text.
#include "template/Grammar.h"

#include <map>
#include <sstream>
#include <string>

namespace tmpl {

namespace {

// Terminals in their order of number, as messages list them.
constexpr const char* terminal_names[] = {
    "end of file", "ARRAY", "COMMENT", "ELSE", "ELSEIF", "EXIT", "EXPR", "FOREACH", "FOREACHCONTINUE",
    "FOREACHSTOP", "GLOBAL", "IF", "ITEM", "ITERATOR", "TNT", "TNTA", "TNTE", "NAME", "PARAM", "ASSIGN", "VALUE",
    "WHILE", "WHILECONTINUE", "WHILESTOP", "TARN", "COMPRESSWHITESPACE", "OUTPUT", "ON", "OFF", "EVAL",
    "IDENTIFIER", "NUMBER", "WHITESPACE", "TEXT", "/>", "</", "'<'", "'&'", "'>'", "':'", "';'", "'='", "'\"'",
    "'\\''",
};
// kTerminals is 44, so terminals are numbered 0 to 43, with 0 for end of file. terminal_spellings,
// terminal_of and the grammar's symbol numbers all depend on this same numbering.
constexpr int32_t kTerminals = sizeof(terminal_names) / sizeof(terminal_names[0]);
// How the rules below spell the terminals.
constexpr const char* terminal_spellings[kTerminals] = {
    "END", "ARRAY", "COMMENT", "ELSE", "ELSEIF", "EXIT", "EXPR", "FOREACH", "FOREACHCONTINUE", "FOREACHSTOP",
    "GLOBAL", "IF", "ITEM", "ITERATOR", "TNT", "TNTA", "TNTE", "NAME", "PARAM", "ASSIGN", "VALUE", "WHILE",
    "WHILECONTINUE", "WHILESTOP", "TARN", "COMPRESSWHITESPACE", "OUTPUT", "ON", "OFF", "EVAL", "IDENTIFIER",
    "NUMBER", "WHITESPACE", "TEXT", "/>", "</", "<", "&", ">", ":", ";", "=", "DQ", "SQ",
};

// One grammar rule: its left side, its right side, the action run when it is reduced, and the
// fields used by re-reading and error rules.
struct Row {
  const char* lhs;
  const char* rhs;  // symbols separated by spaces; "" for the empty rule
  Action build;
  // For example, the fake_tag rule "< <" has pushBack 2: the first '<' stays as page text and the
  // second '<' is read again, so "<<TNT:IF" can still open a tag.
  int32_t pushBack = 0;
  // Set only when build is null. Such a rule matches input the grammar rejects, such as END inside
  // an open tag body, and the parser reports this message.
  const char* error = nullptr;
};

// The rule's value is the node of $1; no other symbol is touched.
tcParseTree* keep(Reduction& r) { return r[1]; }
// Appends $2 as a child of $1 and yields what AddChild returns. Left-recursive list rules such as
// template use it to collect one piece per reduction.
tcParseTree* add(Reduction& r) { return r[1]->AddChild(r[2]); }
// A literal over every symbol of the rule.
tcParseTree* literal(Reduction& r) {
  // Used where a whole span should stay page text, such as html_entity "& TEXT", which keeps both
  // the '&' and the word.
  auto* node = new tcParseTree_Literal();
  // Reduction indexes from 1, so the loop runs to count inclusive; an empty rule (count 0) gives
  // an empty literal.
  for (int32_t i = 1; i <= r.count; i++) node->Absorb({r[i]});
  return node;
}
// Finishes a tag head by "/>": for "tnt_item_head />" the head node absorbs the "/>" token.
tcParseTree* absorb_rest(Reduction& r) {  // $1 absorbs the others
  // Starts at 2 because $1 is the node that absorbs.
  for (int32_t i = 2; i <= r.count; i++) r[1]->Absorb({r[i]});
  return r[1];
}
// Used by tag heads: "< TNT : ITEM WHITESPACE item_attrs" has count 6, so the item_attrs node $6
// absorbs '<', TNT, ':', ITEM and the whitespace.
tcParseTree* last_absorbs(Reduction& r) {  // $n absorbs $1 .. $n-1
  for (int32_t i = 1; i < r.count; i++) r[r.count]->Absorb({r[i]});
  return r[r.count];
}
// Used by tnt_tarn_head and elseif_tag; unlike last_absorbs, the earlier symbols go through
// Discard.
tcParseTree* last_drops(Reduction& r) {  // $n drops $1 .. $n-1
  for (int32_t i = 1; i < r.count; i++) r[r.count]->Discard({r[i]});
  return r[r.count];
}
// For quoted values "DQ x DQ" the two quotes are dropped and the inner node is the result.
// tnt_while also uses it, so the While node drops the loop's head and tail.
tcParseTree* middle(Reduction& r) { return r[2]->Discard({r[1], r[3]}); }       // $2 drops $1 $3
// For "KEYWORD tnt_equals value" attribute rules, the keyword and the equals part are dropped and
// the value node stands for the attribute.
tcParseTree* third(Reduction& r) { return r[3]->Discard({r[1], r[2]}); }        // $3 drops $1 $2
// The same as third, for attribute rules that end in a WHITESPACE as $4.
tcParseTree* third_ws(Reduction& r) { return r[3]->Discard({r[1], r[2], r[4]}); }
// For "WHITESPACE KEYWORD tnt_equals quote value quote", only the value $5 remains.
tcParseTree* fifth(Reduction& r) { return r[5]->Discard({r[1], r[2], r[3], r[4], r[6]}); }
// $1 is '&' and $2 is the TNT, TNTA or TNTE token. The tnt_entity rules take this node as $1.
// Complete forms end in ';', or in an entity_end that is read again. Forms cut short, such as
// "&tnt:" followed by whitespace, become literals.
tcParseTree* prefix(Reduction& r) {
  const char* keyword = r[2]->text;
  // A length of 4 means TNTA or TNTE. Setting the 0x20 bit lowers the fourth letter, so "TNTE"
  // gives 'e' and "tnta" gives 'a'; plain "tnt" has length 3 and gives 0.
  int32_t encoding = r[2]->length == 4 ? (keyword[3] | 0x20) : 0;  // tnta, tnte
  return new tcParseTree_Prefix(encoding, r[1], r[2]);
}

// A page-text rule for each member of a token class.
struct TokenClass {
  // The nonterminal that each member rule derives.
  const char* lhs;
  // Symbols separated by spaces; each becomes its own rule "lhs -> member" with keep. A member may
  // be another class, as id_any lists id_base.
  const char* members;
};

// Keywords that are plain words outside a TNT tag. The classes below add COMMENT, GLOBAL, TNT,
// TNTA and TNTE back one at a time, to control which tokens may start or continue each construct.
constexpr const char* id_base =
    "IDENTIFIER ARRAY ELSE ELSEIF EXIT EXPR FOREACH IF ITEM ITERATOR NAME PARAM ASSIGN VALUE WHILE TARN "
    "COMPRESSWHITESPACE OUTPUT ON OFF EVAL";

// text_non_tag leaves out '<', '</' and '&' so they can open tags, fake tags or entities.
// text_non_tnt leaves out TNT so "< TNT" goes to tnt_tag. text_amp_absorb leaves out the TNT words
// so "& TNT" becomes tnt_prefix, while text_amp_break tokens end an HTML entity and are read
// again. tnt_comment_text leaves out '</', which the comment body rules inspect.
// double_array_start leaves out GLOBAL, which opens the global form, and DQ, which closes the
// value.
const TokenClass token_classes[] = {
    {"id_base", id_base},
    {"id_any", "id_base COMMENT GLOBAL TNT TNTA TNTE"},
    {"id_non_comment", "id_base GLOBAL TNT TNTA TNTE"},
    {"id_non_global", "id_base COMMENT TNT TNTA TNTE"},
    {"id_non_tntx", "id_base COMMENT GLOBAL"},
    {"id_non_tnt", "id_base COMMENT GLOBAL TNTA TNTE"},
    {"text_non_tag", "id_any NUMBER WHITESPACE TEXT /> DQ SQ : ; = >"},
    {"text_non_tnt", "id_base COMMENT GLOBAL TNTA TNTE NUMBER WHITESPACE TEXT /> DQ SQ : ; = >"},
    {"entity_nc_text", "id_any NUMBER TEXT"},
    {"entity_text", "id_any NUMBER TEXT :"},
    {"entity_end", "WHITESPACE END /> </ DQ & SQ < = >"},
    {"text_amp_absorb", "id_non_tntx NUMBER TEXT : ; ="},
    {"text_amp_break", "WHITESPACE /> </ DQ & SQ < >"},
    {"tnt_comment_text", "id_any NUMBER WHITESPACE TEXT /> DQ & SQ : ; < = >"},
    {"tnt_quoted", "id_any NUMBER WHITESPACE TEXT /> </ & : ; < = >"},
    {"non_colon", "id_any NUMBER WHITESPACE TEXT /> </ DQ & SQ ; < = >"},
    {"non_comment", "id_non_comment NUMBER WHITESPACE TEXT /> </ DQ & SQ : ; < = >"},
    {"double_array_start", "id_non_global NUMBER WHITESPACE TEXT </ /> & SQ : ; < = >"},
    {"single_array_start", "id_non_global NUMBER WHITESPACE TEXT </ /> DQ & : ; < = >"},
};

// Rule 0 is $accept. These rows become rules 1 onward in table order, and the token class rules
// follow them, so the order here fixes rule numbers. Rules without a build and with an error
// report unclosed or non-self-closing tags. Note that TNT:EXIT accepts both "/>" and '>'. In
// fake_tag, a '<' or '</' followed by anything but TNT is page text. When the next token is '<',
// '</', '&' or END, that token is read again.
const Row rows[] = {
    // Start and page level.
    {"top_level", "template", [](Reduction& r) -> tcParseTree* {
       // The finished template is handed to the parser as its root. The value of top_level itself
       // is a new, empty template.
       r.parser->SetRoot(r[1]);
       return new tcParseTree_Template();
     }},
    {"template", "", [](Reduction&) -> tcParseTree* { return new tcParseTree_Template(); }},
    {"template", "template text_non_tag", add},
    {"template", "template tnt_tag", add},
    {"template", "template fake_tag", add},
    {"template", "template entity", add},
    {"fake_tag", "< text_non_tnt", add},
    {"fake_tag", "< <", keep, 2},
    {"fake_tag", "< </", keep, 2},
    {"fake_tag", "< &", keep, 2},
    {"fake_tag", "< END", keep, 2},
    {"fake_tag", "</ text_non_tnt", add},
    {"fake_tag", "</ <", keep, 2},
    {"fake_tag", "</ </", keep, 2},
    {"fake_tag", "</ &", keep, 2},
    {"fake_tag", "</ END", keep, 2},
    {"tnt_tag", "tnt_item", keep},
    {"tnt_tag", "tnt_if", keep},
    {"tnt_tag", "tnt_comment", keep},
    {"tnt_tag", "tnt_foreach", keep},
    {"tnt_tag", "tnt_foreachcontinue", keep},
    {"tnt_tag", "tnt_foreachstop", keep},
    {"tnt_tag", "tnt_exit", keep},
    {"tnt_tag", "tnt_assign", keep},
    {"tnt_tag", "tnt_while", keep},
    {"tnt_tag", "tnt_whilecontinue", keep},
    {"tnt_tag", "tnt_whilestop", keep},
    {"tnt_tag", "tnt_tarn", keep},
    {"tnt_tag", "tnt_eval", keep},
    {"tag_end", ">", keep},
    {"tag_end", "WHITESPACE >", add},
    {"tag_empty_end", "/>", keep},
    {"tag_empty_end", "WHITESPACE />", add},

    // Entities.
    {"entity", "tnt_entity", keep},
    {"entity", "html_entity", keep},
    {"tnt_entity", "tnt_prefix : GLOBAL : entity_name ;",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Entity(1, r[1], r[5], nullptr, {r[2], r[3], r[4], r[6]}); }},
    {"tnt_entity", "tnt_prefix : GLOBAL : entity_name entity_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Entity(1, r[1], r[5], nullptr, {r[2], r[3], r[4]}); }, 6},
    {"tnt_entity", "tnt_prefix : entity_start ;",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Entity(0, r[1], r[3], nullptr, {r[2], r[4]}); }},
    {"tnt_entity", "tnt_prefix : entity_start entity_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Entity(0, r[1], r[3], nullptr, {r[2]}); }, 4},
    {"tnt_entity", "tnt_prefix : entity_start : entity_name ;",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Entity(0, r[1], r[3], r[5], {r[2], r[4], r[6]}); }},
    {"tnt_entity", "tnt_prefix : entity_start : entity_name entity_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Entity(0, r[1], r[3], r[5], {r[2], r[4]}); }, 6},
    {"tnt_entity", "tnt_prefix : entity_start : entity_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Entity(0, r[1], r[3], nullptr, {r[2], r[4]}); }, 5},
    {"tnt_entity", "tnt_prefix : GLOBAL : entity_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Literal({r[1], r[2], r[3], r[4]}); }, 5},
    {"tnt_entity", "tnt_prefix : GLOBAL entity_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Literal({r[1], r[2], r[3]}); }, 4},
    {"tnt_entity", "tnt_prefix : entity_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Literal({r[1], r[2]}); }, 3},
    {"tnt_entity", "tnt_prefix entity_end", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Literal({r[1]}); }, 2},
    {"tnt_prefix", "& TNT", prefix},
    {"tnt_prefix", "& TNTA", prefix},
    {"tnt_prefix", "& TNTE", prefix},
    {"entity_start", "id_non_global", keep},
    {"entity_start", "GLOBAL TEXT", add},
    {"entity_start", "entity_start entity_nc_text", add},
    {"entity_name", "entity_text", keep},
    {"entity_name", "entity_name entity_text", add},
    {"html_entity", "& text_amp_absorb", literal},
    {"html_entity", "& text_amp_break", keep, 2},
    {"html_entity", "& END", keep, 2},

    // Item, assign, tarn and eval.
    {"tnt_item", "tnt_item_head />", absorb_rest},
    {"tnt_item", "tnt_item_head > template tnt_item_tail", [](Reduction& r) -> tcParseTree* {
       // The body $3 becomes a child of the head node, which then absorbs the '>' and the closing
       // tag.
       return r[1]->AddChild(r[3])->Absorb({r[2], r[4]});
     }},
    {"tnt_item", "tnt_item_head > template END", nullptr, 0, "TNT:ITEM with no matching end"},
    {"tnt_item_head", "< TNT : ITEM WHITESPACE item_attrs", last_absorbs},
    {"tnt_item_tail", "</ TNT : ITEM tag_end", literal},
    {"item_attrs", "name_attr", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Item(r[1], nullptr); }},
    {"item_attrs", "name_attr WHITESPACE",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Item(r[1], nullptr))->Discard({r[2]}); }},
    {"item_attrs", "name_attr WHITESPACE param_attr",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Item(r[1], r[3]))->Discard({r[2]}); }},
    {"item_attrs", "name_attr WHITESPACE param_attr WHITESPACE",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Item(r[1], r[3]))->Discard({r[2], r[4]}); }},
    {"item_attrs", "param_attr WHITESPACE name_attr",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Item(r[3], r[1]))->Discard({r[2]}); }},
    {"item_attrs", "param_attr WHITESPACE name_attr WHITESPACE",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Item(r[3], r[1]))->Discard({r[2], r[4]}); }},
    {"name_attr", "NAME tnt_equals tnt_name", third},
    {"tnt_equals", "=", keep},
    {"tnt_equals", "WHITESPACE = WHITESPACE", literal},
    {"tnt_equals", "WHITESPACE =", add},
    {"tnt_equals", "= WHITESPACE", add},
    {"tnt_name", "DQ tnt_double_reqd DQ", middle},
    {"tnt_name", "SQ tnt_single_reqd SQ", middle},
    {"tnt_double_reqd", "SQ", keep},
    {"tnt_double_reqd", "tnt_quoted", keep},
    {"tnt_double_reqd", "tnt_double_reqd SQ", add},
    {"tnt_double_reqd", "tnt_double_reqd tnt_quoted", add},
    {"tnt_single_reqd", "DQ", keep},
    {"tnt_single_reqd", "tnt_quoted", keep},
    {"tnt_single_reqd", "tnt_single_reqd DQ", add},
    {"tnt_single_reqd", "tnt_single_reqd tnt_quoted", add},
    {"param_attr", "PARAM tnt_equals tnt_optional", third},
    {"tnt_optional", "DQ DQ", [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Literal())->Discard({r[1], r[2]}); }},
    {"tnt_optional", "SQ SQ", [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Literal())->Discard({r[1], r[2]}); }},
    {"tnt_optional", "DQ tnt_double_reqd DQ", middle},
    {"tnt_optional", "SQ tnt_single_reqd SQ", middle},
    {"tnt_assign", "tnt_assign_head />", absorb_rest},
    {"tnt_assign", "tnt_assign_head > template END", nullptr, 0, "TNT:ASSIGN must be self-closing"},
    {"tnt_assign_head", "< TNT : ASSIGN WHITESPACE assign_attrs", last_absorbs},
    {"assign_attrs", "name_attr WHITESPACE value_attr",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Assign(r[1], r[3]))->Discard({r[2]}); }},
    {"assign_attrs", "name_attr WHITESPACE value_attr WHITESPACE",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Assign(r[1], r[3]))->Discard({r[2], r[4]}); }},
    {"assign_attrs", "value_attr WHITESPACE name_attr",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Assign(r[3], r[1]))->Discard({r[2]}); }},
    {"assign_attrs", "value_attr WHITESPACE name_attr WHITESPACE",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_Assign(r[3], r[1]))->Discard({r[2], r[4]}); }},
    {"value_attr", "VALUE tnt_equals tnt_value", third},
    {"tnt_value", "DQ tnt_double_reqd DQ", middle},
    {"tnt_value", "SQ tnt_single_reqd SQ", middle},
    {"tnt_tarn", "tnt_tarn_head />", absorb_rest},
    {"tnt_tarn", "tnt_tarn_head > template END", nullptr, 0, "TNT:TARN must be self-closing"},
    {"tnt_tarn_head", "< TNT : TARN WHITESPACE tarn_attrs", last_drops},
    {"tarn_attrs", "whitespace_attr", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Tarn(r[1], nullptr, {}); }},
    {"tarn_attrs", "whitespace_attr WHITESPACE output_attr",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Tarn(r[1], r[3], {r[2]}); }},
    {"tarn_attrs", "output_attr", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Tarn(nullptr, r[1], {}); }},
    {"tarn_attrs", "output_attr WHITESPACE whitespace_attr",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Tarn(r[3], r[1], {r[2]}); }},
    {"whitespace_attr", "COMPRESSWHITESPACE tnt_equals onoff_value", third},
    {"whitespace_attr", "COMPRESSWHITESPACE tnt_equals onoff_value WHITESPACE", third_ws},
    {"output_attr", "OUTPUT tnt_equals onoff_value", third},
    {"output_attr", "OUTPUT tnt_equals onoff_value WHITESPACE", third_ws},
    {"onoff_value", "SQ ON SQ", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Boolean(1, {r[1], r[2], r[3]}); }},
    {"onoff_value", "DQ ON DQ", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Boolean(1, {r[1], r[2], r[3]}); }},
    {"onoff_value", "SQ OFF SQ", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Boolean(0, {r[1], r[2], r[3]}); }},
    {"onoff_value", "DQ OFF DQ", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Boolean(0, {r[1], r[2], r[3]}); }},
    {"tnt_eval", "tnt_eval_head />", absorb_rest},
    {"tnt_eval", "tnt_eval_head > template END", nullptr, 0, "TNT:EVAL must be self-closing"},
    {"tnt_eval_head", "< TNT : EVAL WHITESPACE eval_expr", last_absorbs},
    {"eval_expr", "EXPR tnt_equals tnt_value",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Eval(r[3], {r[1], r[2]}); }},
    {"eval_expr", "EXPR tnt_equals tnt_value WHITESPACE",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Eval(r[3], {r[1], r[2], r[4]}); }},

    // If, while and comment.
    {"tnt_if", "tnt_if_head tnt_if_expr tnt_if_tail",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_If(r[2], {r[1], r[3]}); }},
    {"tnt_if", "tnt_if_head tnt_if_expr if_body tnt_if_tail",
     [](Reduction& r) -> tcParseTree* { return (new tcParseTree_If(r[2], {r[1], r[4]}))->AddChild(r[3]); }},
    {"tnt_if", "tnt_if_head tnt_if_expr END", nullptr, 0, "TNT:IF with no matching end"},
    {"tnt_if", "tnt_if_head tnt_if_expr if_body END", nullptr, 0, "TNT:IF with no matching end"},
    {"tnt_if_head", "< TNT : IF WHITESPACE", literal},
    {"tnt_if_expr", "EXPR tnt_equals if_expr tag_end template",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_IfCond(r[3], r[5], {r[1], r[2], r[4]}); }},
    {"tnt_if_tail", "</ TNT : IF tag_end", literal},
    {"if_expr", "tnt_optional", keep},
    {"if_body", "elseif_clause", keep},
    {"if_body", "elseif_clause else_clause", add},
    {"if_body", "else_clause", [](Reduction& r) -> tcParseTree* { return new tcParseTree_If(r[1], {}); }},
    {"elseif_clause", "elseif_tag", [](Reduction& r) -> tcParseTree* { return new tcParseTree_If(r[1], {}); }},
    {"elseif_clause", "elseif_clause elseif_tag", add},
    {"elseif_tag", "< TNT : ELSEIF WHITESPACE tnt_if_expr", last_drops},
    {"else_clause", "< TNT : ELSE tag_end template", [](Reduction& r) -> tcParseTree* {
       // A null condition marks the else branch. If-bodies chain as follows: the first elseif is
       // wrapped in a new If, and later elseif clauses and the else clause are added to it. A lone
       // else is wrapped in an If of its own.
       return new tcParseTree_IfCond(nullptr, r[6], {r[1], r[2], r[3], r[4], r[5]});
     }},
    {"tnt_while", "tnt_while_head tnt_while_expr tnt_while_tail", middle},
    {"tnt_while", "tnt_while_head tnt_while_expr END", nullptr, 0, "TNT:WHILE with no matching end"},
    {"tnt_while_head", "< TNT : WHILE WHITESPACE", literal},
    {"tnt_while_expr", "EXPR tnt_equals while_expr tag_end template",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_While(r[3], r[5], {r[1], r[2], r[4]}); }},
    {"tnt_while_tail", "</ TNT : WHILE tag_end", literal},
    {"while_expr", "tnt_optional", keep},
    {"tnt_comment", "tnt_comment_start tnt_comment_body tnt_comment_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Comment(r[1], r[2], r[3]); }},
    {"tnt_comment_start", "< TNT : COMMENT tag_end", literal},
    {"tnt_comment_body", "", [](Reduction&) -> tcParseTree* { return new tcParseTree_Literal(); }},
    {"tnt_comment_body", "tnt_comment_body tnt_comment_text", add},
    {"tnt_comment_body", "tnt_comment_body </ id_non_tnt", absorb_rest},
    {"tnt_comment_body", "tnt_comment_body </ TNT non_colon", absorb_rest},
    {"tnt_comment_body", "tnt_comment_body </ TNT : non_comment", absorb_rest},
    {"tnt_comment_end", "</ TNT : COMMENT tag_end", literal},

    // Foreach and the loop-control tags.
    {"tnt_foreach", "tnt_foreach_start template tnt_foreach_end",
     [](Reduction& r) -> tcParseTree* { return r[1]->AddChild(r[2])->Absorb({r[3]}); }},
    {"tnt_foreach", "tnt_foreach_start template END", nullptr, 0, "TNT:FOREACH with no matching end"},
    {"tnt_foreach_start", "< TNT : FOREACH foreach_attrs tag_end",
     [](Reduction& r) -> tcParseTree* { return r[5]->Absorb({r[1], r[2], r[3], r[4], r[6]}); }},
    {"tnt_foreach_end", "</ TNT : FOREACH tag_end", literal},
    {"foreach_attrs", "iterator_attr array_attr",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Foreach(r[1], r[2]); }},
    {"foreach_attrs", "array_attr iterator_attr",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Foreach(r[2], r[1]); }},
    {"iterator_attr", "WHITESPACE ITERATOR tnt_equals DQ tnt_double_reqd DQ", fifth},
    {"iterator_attr", "WHITESPACE ITERATOR tnt_equals SQ tnt_single_reqd SQ", fifth},
    {"array_attr", "WHITESPACE ARRAY tnt_equals DQ double_array DQ", fifth},
    {"array_attr", "WHITESPACE ARRAY tnt_equals SQ single_array SQ", fifth},
    {"double_array", "GLOBAL : tnt_double_reqd",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Array(1, r[3], {r[1], r[2]}); }},
    {"double_array", "double_array_start", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Array(0, r[1], {}); }},
    {"double_array", "double_array_start tnt_double_reqd",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Array(0, r[1]->AddChild(r[2]), {}); }},
    {"single_array", "GLOBAL : tnt_single_reqd",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Array(1, r[3], {r[1], r[2]}); }},
    {"single_array", "single_array_start", [](Reduction& r) -> tcParseTree* { return new tcParseTree_Array(0, r[1], {}); }},
    {"single_array", "single_array_start tnt_single_reqd",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Array(0, r[1]->AddChild(r[2]), {}); }},
    {"tnt_foreachcontinue", "< TNT : FOREACHCONTINUE tag_empty_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Foreachcontinue({r[1], r[2], r[3], r[4], r[5]}); }},
    {"tnt_foreachcontinue", "< TNT : FOREACHCONTINUE tag_end", nullptr, 0, "TNT:FOREACHCONTINUE must be self-closing"},
    {"tnt_foreachstop", "< TNT : FOREACHSTOP tag_empty_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Foreachstop({r[1], r[2], r[3], r[4], r[5]}); }},
    {"tnt_foreachstop", "< TNT : FOREACHSTOP tag_end", nullptr, 0, "TNT:FOREACHSTOP must be self-closing"},
    {"tnt_exit", "< TNT : EXIT tag_empty_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Exit({r[1], r[2], r[3], r[4], r[5]}); }},
    {"tnt_exit", "< TNT : EXIT tag_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Exit({r[1], r[2], r[3], r[4], r[5]}); }},
    {"tnt_whilecontinue", "< TNT : WHILECONTINUE tag_empty_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Whilecontinue({r[1], r[2], r[3], r[4], r[5]}); }},
    {"tnt_whilecontinue", "< TNT : WHILECONTINUE tag_end", nullptr, 0, "TNT:WHILECONTINUE must be self-closing"},
    {"tnt_whilestop", "< TNT : WHILESTOP tag_empty_end",
     [](Reduction& r) -> tcParseTree* { return new tcParseTree_Whilestop({r[1], r[2], r[3], r[4], r[5]}); }},
    {"tnt_whilestop", "< TNT : WHILESTOP tag_end", nullptr, 0, "TNT:WHILESTOP must be self-closing"},
};

// Numbers every symbol, turns the rows and token classes into rules with a parallel action list,
// and hands the rules to build_lalr.
class GrammarBuilder {
public:
  TemplateGrammar Build() {
    // Terminals take numbers 0 to 43 from their spellings, so a rule that writes "DQ" or "<" names
    // that terminal. Any other name becomes a nonterminal, so a spelling must match exactly.
    for (int32_t t = 0; t < kTerminals; t++) symbols[terminal_spellings[t]] = t;
    // Nonterminals are numbered from 44 on, in the order they are first mentioned.
    next = kTerminals;
    // Rule 0 is "$accept -> top_level END" (END is terminal 0); the LALR builder follows it to
    // find the final state.
    rules.push_back({Symbol("$accept"), {Symbol("top_level"), 0}});
    // An empty action for rule 0 keeps actions[i] paired with rules[i] for every i.
    actions.push_back({nullptr, 0, nullptr});
    // The LALR default reduction and the order of conflicting reductions follow rule numbers,
    // lower first, so moving rows changes which rule wins.
    for (const Row& row : rows) Add(row.lhs, row.rhs, {row.build, row.pushBack, row.error});
    for (const TokenClass& tokens : token_classes) {
      std::istringstream members(tokens.members);
      // Reading with >> splits on whitespace, so each member becomes a separate one-symbol rule.
      for (std::string member; members >> member;) Add(tokens.lhs, member, {keep, 0, nullptr});
    }
    // By now next equals the total count of terminals and nonterminals.
    return {build_lalr(kTerminals, next, rules), actions};
  }

private:
  // Returns the name's number, assigning the next free one on first sight.
  int32_t Symbol(const std::string& name) {
    // try_emplace inserts only when the name is absent, and next advances only then, so numbers
    // stay dense with no gaps.
    auto [at, fresh] = symbols.try_emplace(name, next);
    if (fresh) next++;
    return at->second;
  }

  void Add(const std::string& lhs, const std::string& rhs, RuleAction action) {
    // The left side is numbered before the right side, so a nonterminal first seen on a left side
    // is numbered in that order.
    GrammarRule rule{Symbol(lhs), {}};
    std::istringstream symbols_of(rhs);
    // An empty rhs string yields no symbols, which makes an empty rule such as the first
    // "template" row.
    for (std::string symbol; symbols_of >> symbol;) rule.rhs.push_back(Symbol(symbol));
    rules.push_back(rule);
    // Pushed in step with rules, so rule numbers and action indexes always agree.
    actions.push_back(action);
  }

  // Name to symbol number, seeded with the terminals.
  std::map<std::string, int32_t> symbols;
  // The next free symbol number.
  int32_t next = 0;
  std::vector<GrammarRule> rules;
  std::vector<RuleAction> actions;
};

}  // namespace

const TemplateGrammar& template_grammar() {
  // A function-local static is built once, on the first call, and C++ makes this initialisation
  // thread-safe.
  static const TemplateGrammar grammar = GrammarBuilder().Build();
  return grammar;
}

// Lexer punctuation tokens map to fixed numbers 36 to 43, matching their places in terminal_names;
// END maps to 0.
int32_t terminal_of(int32_t token) {
  switch (token) {
    case END: return 0;
    case LT: return 36;
    case AMP: return 37;
    case GT: return 38;
    case COLON: return 39;
    case SEMICOLON: return 40;
    case EQUALS: return 41;
    case DQ: return 42;
    case SQ: return 43;
    // This assumes the lexer numbers its tokens from ARRAY onward in the order of terminal_names
    // from 1. ARRAY maps to 1, and a token at ARRAY+32 maps to 33, which is TEXT.
    default: return token - ARRAY + 1;
  }
}

// terminal must lie in 0 to kTerminals-1; no range check is made.
const char* terminal_name(int32_t terminal) { return terminal_names[terminal]; }

}  // namespace tmpl
