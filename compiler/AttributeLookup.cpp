/*
 * Keeps a fixed table of 66 tag attribute names, each with a numeric id that its synonyms share
 * (both "expr" and "expression" are 0), and an index built once over that table. Find hands the
 * name to the index and turns the row it returns into a pointer into the table.
 */
#include "compiler/AttributeLookup.h"

#include "compiler/NameIndex.h"

namespace compiler {

namespace {

// Each row stores the name's byte length without the terminating zero, so "expr" gives 4; the
// other three fields are fixed at 0, -1 and -1.
#define ATTR(id, name) {id, 0, -1, -1, sizeof(name) - 1, name}

const AttributeEntry attributes[] = {
  ATTR(0, "expression"), ATTR(0, "expr"), ATTR(1, "name"), ATTR(2, "value"),
  ATTR(3, "parameters"), ATTR(4, "file"), ATTR(5, "delimiter"), ATTR(6, "fields"),
  ATTR(7, "action"), ATTR(8, "cc"), ATTR(9, "directory"), ATTR(10, "files"),
  ATTR(11, "filter"), ATTR(12, "from"), ATTR(13, "id"), ATTR(14, "language"),
  ATTR(15, "login"), ATTR(16, "mailhost"), ATTR(17, "metamethod"), ATTR(17, "method"),
  ATTR(18, "order"), ATTR(19, "password"), ATTR(20, "subject"), ATTR(21, "member"),
  ATTR(21, "to"), ATTR(22, "user"), ATTR(22, "index"), ATTR(22, "username"),
  ATTR(23, "database"), ATTR(24, "type"), ATTR(25, "view"), ATTR(26, "rows"),
  ATTR(27, "row"), ATTR(28, "standardoutputlevel"), ATTR(29, "erroroutputlevel"),
  ATTR(31, "errormessage_prefix"), ATTR(31, "errormessage"), ATTR(32, "errormessage_suffix"),
  ATTR(33, "indexes"), ATTR(34, "interpret"), ATTR(35, "variable"), ATTR(36, "exact"),
  ATTR(37, "indexfile"), ATTR(38, "flags"), ATTR(39, "query"), ATTR(40, "filter_type"),
  ATTR(41, "expression_type"), ATTR(41, "expr_type"), ATTR(42, "content-type"),
  ATTR(43, "certfile"), ATTR(44, "certtype"), ATTR(45, "headers"), ATTR(46, "copy"),
  ATTR(47, "command"), ATTR(48, "parameter"), ATTR(49, "timeout"), ATTR(50, "ident"),
  ATTR(51, "iterator"), ATTR(52, "array"), ATTR(53, "first"), ATTR(54, "next"),
  ATTR(55, "last"), ATTR(56, "count"), ATTR(57, "certpass"), ATTR(68, "disable-logging"),
  ATTR(69, "port"),
};

#undef ATTR

// Adding or removing a row breaks the build until this count changes with it.
static_assert(sizeof(attributes) / sizeof(attributes[0]) == 66);

// Names of 20 bytes or more are never attributes.
const NameIndex index(attributes, 20);

}  // namespace

const AttributeEntry* AttributeLookup::Find(const char* name, int32_t length) const {
  int32_t row = index.Find(name, length);
  // A negative row means no match; any other row is taken as a position in attributes, so the
  // index and the table must keep the same order.
  return row < 0 ? nullptr : &attributes[row];
}

}  // namespace compiler
