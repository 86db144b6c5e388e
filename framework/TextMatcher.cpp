// Aho-Corasick over a set of texts fixed up front, scanning a growing text.
#include "framework/TextMatcher.h"

#include <algorithm>

namespace {

constexpr uint64_t multiplier = 0x9E3779B97F4A7C15ull;

size_t table_size_for(size_t items) {
  size_t size = 16;
  while (size < 2 * items) size *= 2;
  return size;
}

}  // namespace

TextMatcher::TextMatcher(int32_t bytes) {
  nodes.reserve(size_t(bytes) + 1);
  nodes.push_back({0, 0, 0});
}

int32_t TextMatcher::BranchChild(int32_t node, uint8_t byte) const {
  const Branch& branch = branches[BranchSlot(BranchKey(node, byte))];
  return branch.key ? branch.child : 0;
}

int32_t TextMatcher::Parent(int32_t node) const {
  if (nodes[size_t(node) - 1].flags & has_next) return node - 1;
  return std::lower_bound(chains.begin(), chains.end(), node, [](const Chain& c, int32_t n) { return c.start < n; })
      ->parent;
}

size_t TextMatcher::BranchSlot(uint64_t key) const {
  size_t mask = branches.size() - 1, slot = size_t((key * multiplier) >> 32) & mask;
  while (branches[slot].key && branches[slot].key != key) slot = (slot + 1) & mask;
  return slot;
}

void TextMatcher::AddBranch(int32_t node, uint8_t byte, int32_t child) {
  if (2 * (branchCount + 1) > branches.size()) {
    std::vector<Branch> old(branches.size() * 2, Branch{0, 0});
    old.swap(branches);
    for (const Branch& branch : old)
      if (branch.key) branches[BranchSlot(branch.key)] = branch;
  }
  branches[BranchSlot(BranchKey(node, byte))] = {BranchKey(node, byte), child};
  ++branchCount;
  nodes[size_t(node)].flags |= has_branches;
}

int32_t TextMatcher::NewNode(int32_t parent, uint8_t byte) {
  auto node = int32_t(nodes.size());
  nodes.push_back({-1, byte, 0});
  // The newest node has no next yet: the text goes on as its chain.
  if (parent && parent == node - 1) {
    nodes[size_t(parent)].flags |= has_next;
    return node;
  }
  if (parent)
    AddBranch(parent, byte, node);
  else
    root[byte] = node;
  chains.push_back({node, parent});
  return node;
}

int32_t TextMatcher::Add(const char* text, int32_t length) {
  int32_t node = 0, i = 0;
  for (int32_t next; i < length && (next = Child(node, uint8_t(text[i]))); ++i) node = next;
  if (i < length) node = NewNode(node, uint8_t(text[i++]));
  // The rest of the text is new: a run of nodes, each the next of the one before.
  for (; i < length; ++i, ++node) {
    nodes[size_t(node)].flags |= has_next;
    nodes.push_back({-1, uint8_t(text[i]), 0});
  }
  if (!(nodes[size_t(node)].flags & terminal)) ++texts;
  nodes[size_t(node)].flags |= terminal;
  return node;
}

// The usual case: the node continues its parent's run and every node the
// walk meets is linked already.
inline bool TextMatcher::LinkDirectly(int32_t node) {
  const Node& parent = nodes[size_t(node) - 1];
  if (!(parent.flags & has_next) || parent.fail < 0) return false;
  Node& linked = nodes[size_t(node)];
  int32_t from = parent.fail, suffix;
  while (!(suffix = Child(from, linked.byte)) && from)
    if ((from = nodes[size_t(from)].fail) < 0) return false;
  if (nodes[size_t(suffix)].fail < 0) return false;
  linked.fail = suffix;
  return true;
}

// Suffix links in creation order, which keeps a text's nodes together in
// the cache. A link needs the links of shallower nodes, which a later text
// may have made: those are linked first, on a stack of paused walks.
void TextMatcher::Link(int32_t node, std::vector<Walk>& walks) {
  walks.push_back({node, -1});
  while (!walks.empty()) {
    Walk walk = walks.back();
    Node& linked = nodes[size_t(walk.node)];
    if (walk.from < 0) {
      int32_t parent = Parent(walk.node);
      if (parent && nodes[size_t(parent)].fail < 0) {
        walks.push_back({parent, -1});
        continue;
      }
      walk.from = parent ? nodes[size_t(parent)].fail : -1;
    }
    int32_t suffix = 0, pending = -1;
    if (walk.from >= 0) {
      while (!(suffix = Child(walk.from, linked.byte)) && walk.from) {
        if (nodes[size_t(walk.from)].fail < 0) {
          pending = walk.from;
          break;
        }
        walk.from = nodes[size_t(walk.from)].fail;
      }
      if (pending < 0 && suffix && nodes[size_t(suffix)].fail < 0) pending = suffix;
    }
    if (pending >= 0) {
      walks.back() = walk;
      walks.push_back({pending, -1});
      continue;
    }
    linked.fail = suffix;
    walks.pop_back();
  }
}

void TextMatcher::Finish() {
  std::vector<Walk> walks;
  for (size_t node = 1; node < nodes.size(); ++node)
    if (nodes[node].fail < 0 && !LinkDirectly(int32_t(node))) Link(int32_t(node), walks);
  chains = std::vector<Chain>();
  ends.assign(table_size_for(texts), End{-1, 0});
}

size_t TextMatcher::EndSlot(int32_t node) const {
  size_t mask = ends.size() - 1, slot = size_t((uint64_t(node) * multiplier) >> 32) & mask;
  while (ends[slot].node >= 0 && ends[slot].node != node) slot = (slot + 1) & mask;
  return slot;
}

void TextMatcher::Record(int32_t node, int32_t end) { ends[EndSlot(node)] = {node, end}; }

void TextMatcher::Scan(const char* text, int32_t length) {
  int32_t node = state;
  for (int32_t i = 0; i < length; ++i) {
    auto byte = uint8_t(text[i]);
    int32_t next;
    while (!(next = Child(node, byte)) && node) node = nodes[size_t(node)].fail;
    node = next;
    // Every node ending here is on the suffix chain; one seen before had its
    // own suffixes seen with it, so the walk stops there: each node is
    // walked once in all.
    for (int32_t suffix = node; suffix && !(nodes[size_t(suffix)].flags & seen); suffix = nodes[size_t(suffix)].fail) {
      nodes[size_t(suffix)].flags |= seen;
      if (nodes[size_t(suffix)].flags & terminal) Record(suffix, scanned + i + 1);
    }
  }
  state = node;
  scanned += length;
}

int32_t TextMatcher::FirstEnd(int32_t key) const {
  return (nodes[size_t(key)].flags & seen) ? ends[EndSlot(key)].end : -1;
}
