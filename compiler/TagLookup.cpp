#include "compiler/TagLookup.h"

#include "compiler/NameIndex.h"

namespace compiler {

namespace {

#define TAG(id, name, cls, first, second) {id, cls, first, second, sizeof(name) - 1, name}
#define BARE(id, name) TAG(id, name, 0, -1, -1)

const TagEntry tags[] = {
  TAG(0, "tnif", 2, 1, 0),            TAG(1, "tnelse", 2, 0, 0),
  TAG(2, "tnimport", 2, 3, 2),        BARE(3, "tnimportstop"),
  TAG(4, "tnexport", 2, 3, 0),        TAG(5, "tnassign", 2, 2, 2),
  TAG(6, "tneval", 2, 1, 0),          TAG(7, "tnhide", 2, 1, 0),
  TAG(8, "tnpop", 2, 4, 0),           BARE(9, "tnpopstop"),
  BARE(10, "tnpopdelete"),            TAG(11, "tnsmtp", 2, 3, 6),
  TAG(12, "tnwhile", 2, 1, 0),        BARE(13, "tnwhilestop"),
  TAG(14, "tncall", 2, 2, 8),         BARE(15, "tncallstop"),
  TAG(16, "tnfunction", 2, 1, 3),     TAG(17, "tnfuncreturn", 2, 0, 1),
  TAG(17, "tnfunctionreturn", 2, 0, 1), TAG(18, "tnelseif", 2, 1, 0),
  TAG(19, "tncommerce", 2, 1, 2),     BARE(20, "tncommercestop"),
  BARE(21, "tncomment"),              TAG(22, "tndo", 2, 1, 2),
  TAG(23, "tnlockfile", 2, 1, 0),     TAG(24, "tnlocalized", 2, 0, 7),
  TAG(25, "tnlocalized-token", 2, 2, 0), BARE(26, "tnlocalized-text"),
  BARE(27, "tnexit"),                 TAG(28, "tnopen", 2, 2, 5),
  TAG(29, "tnclose", 2, 0, 1),        TAG(30, "tnskip", 2, 0, 3),
  TAG(31, "tngo", 2, 0, 3),           TAG(32, "tnprimary", 2, 0, 3),
  TAG(33, "tnfind", 2, 0, 4),         TAG(34, "tnsetindex", 2, 0, 3),
  TAG(35, "tnupdate", 2, 0, 2),       TAG(36, "tndelete", 2, 0, 2),
  TAG(37, "tnundelete", 2, 0, 2),     TAG(38, "tnadd", 2, 0, 2),
  TAG(39, "tnmakeindex", 2, 0, 5),    TAG(40, "tnpack", 2, 0, 1),
  TAG(41, "tnreindex", 2, 0, 1),      TAG(42, "tncreate", 2, 3, 1),
  TAG(43, "tnrevealstructure", 2, 0, 4), TAG(44, "tnopenview", 2, 0, 4),
  TAG(45, "tncloseview", 2, 0, 2),    TAG(46, "tnquery", 2, 0, 3),
  TAG(47, "tnfilter", 2, 0, 4),       TAG(48, "tarn", 2, 0, 6),
  TAG(49, "tnassignarray", 2, 2, 2),  BARE(50, "tndimension"),
  BARE(51, "tnmember"),               TAG(52, "tncommit", 2, 0, 1),
  TAG(53, "tnrollback", 2, 0, 1),     TAG(54, "tninclude", 2, 1, 0),
  TAG(55, "tntransact", 2, 0, 1),     TAG(56, "tnreference", 2, 2, 3),
  TAG(57, "tnreferencearray", 2, 2, 3), TAG(58, "tndbcommand", 2, 2, 1),
  TAG(59, "tncapture", 2, 1, 0),      TAG(60, "tnifdef", 2, 1, 0),
  TAG(61, "tnifndef", 2, 1, 0),       BARE(62, "expression"),
  BARE(63, "tnimportcontinue"),       BARE(64, "tnpopcontinue"),
  BARE(65, "tnwhilecontinue"),        BARE(66, "tncallcontinue"),
  BARE(67, "tncommercecontinue"),     TAG(68, "tnforeach", 2, 2, 5),
  BARE(69, "tnforeachstop"),          BARE(70, "tnforeachcontinue"),
  TAG(71, "tnfor", 2, 3, 3),          BARE(72, "tnforstop"),
  BARE(73, "tnforcontinue"),          BARE(74, "tnassembly"),
};

#undef TAG
#undef BARE

static_assert(sizeof(tags) / sizeof(tags[0]) == 76);

// Names of 19 bytes or more are never tags.
const NameIndex index(tags, 19);

}  // namespace

const TagEntry* TagLookup::Find(const char* name, int32_t length) const {
  int32_t row = index.Find(name, length);
  return row < 0 ? nullptr : &tags[row];
}

}  // namespace compiler
