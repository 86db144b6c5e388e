// The tag lookup table and the names of the tags, expanded from Tags.def.
#include "compiler/TagLookup.h"

#include <cstddef>

#include "compiler/NameIndex.h"

namespace compiler {

namespace {

// A tag name in lower case, as the lookup table stores it.
template <size_t N>
struct LowerName {
  char text[N] = {};
  constexpr LowerName(const char (&name)[N]) {
    for (size_t i = 0; i < N; i++) text[i] = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] + 32) : name[i];
  }
};

struct Counts {
  int32_t first, second;
};

#define TARN_TAG(tag, id, name, first, second, ...) \
  constexpr LowerName lower_##tag(name);              \
  constexpr Counts counts_##tag{first, second};
#define TARN_TAG_ALIAS(tag, name) constexpr LowerName alias_##tag(name);
#include "compiler/Tags.def"
#undef TARN_TAG

constexpr TagEntry row(int32_t id, Counts counts, const char* name, size_t size) {
  return {uint32_t(id), counts.first == -1 ? 0u : 2u, counts.first, counts.second, uint32_t(size - 1), name};
}

constexpr TagEntry tags[] = {
#define TARN_TAG(tag, id, name, ...) row(id, counts_##tag, lower_##tag.text, sizeof(name)),
#define TARN_TAG_ALIAS(tag, name) row(Tag_##tag, counts_##tag, alias_##tag.text, sizeof(name)),
#include "compiler/Tags.def"
#undef TARN_TAG
};

constexpr const char* names[] = {
#define TARN_TAG(tag, id, name, ...) name,
#include "compiler/Tags.def"
#undef TARN_TAG
};

// Rows in id order, every id once: the names and the dispatch index by id.
constexpr bool ids_in_order() {
  int32_t next = 0;
#define TARN_TAG(tag, id, ...) if (id != next++) return false;
#include "compiler/Tags.def"
#undef TARN_TAG
  return true;
}
static_assert(ids_in_order());
static_assert(sizeof(tags) / sizeof(tags[0]) == 76);

// Names of 19 bytes or more are never tags.
const NameIndex index(tags, 19);

}  // namespace

const char* tag_name(int32_t id) { return id >= 0 && id < tag_count ? names[id] : nullptr; }

const TagEntry* TagLookup::Find(const char* name, int32_t length) const {
  int32_t row = index.Find(name, length);
  return row < 0 ? nullptr : &tags[row];
}

}  // namespace compiler
