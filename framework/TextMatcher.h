// Finds where each of a fixed set of texts first occurs in a text that grows
// at its end (Aho-Corasick): the search behind packing the string pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TextMatcher {
public:
  // Room made at once for texts of about that many distinct bytes.
  explicit TextMatcher(int32_t bytes);

  // Takes in a text to look for (not empty) before Finish; returns its key,
  // the same for equal texts.
  int32_t Add(const char* text, int32_t length);
  // Links the texts for scanning; Add no longer works after it.
  void Finish();
  // Takes in bytes appended to the scanned text, after Finish.
  void Scan(const char* bytes, int32_t length);
  // End (offset just past) of the first occurrence of the key's text in the
  // bytes scanned so far, or -1.
  int32_t FirstEnd(int32_t key) const;

private:
  // The trie's nodes in creation order: one text's new bytes are
  // consecutive nodes, each the child of the one before (has_next).
  // seen: the node's bytes have occurred in the scanned text.
  enum : uint8_t { has_next = 1, has_branches = 2, terminal = 4, seen = 8 };
  // Packed: the nodes are most of the memory (6 bytes a node).
#pragma pack(push, 1)
  struct Node {
    int32_t fail;  // longest proper suffix that is a node; -1: not yet known
    uint8_t byte;
    uint8_t flags;
  };
#pragma pack(pop)
  struct Walk {
    int32_t node, from;  // from: the suffix the walk stands on; -1 before it starts
  };
  // The first node of a run of consecutive nodes, and the node it hangs off.
  struct Chain {
    int32_t start, parent;
  };

  int32_t Child(int32_t node, uint8_t byte) const {
    if (!node) return root[byte];
    uint8_t flags = nodes[size_t(node)].flags;
    if ((flags & has_next) && nodes[size_t(node) + 1].byte == byte) return node + 1;
    return (flags & has_branches) ? BranchChild(node, byte) : 0;
  }
  int32_t BranchChild(int32_t node, uint8_t byte) const;
  bool LinkDirectly(int32_t node);
  int32_t Parent(int32_t node) const;
  int32_t NewNode(int32_t parent, uint8_t byte);
  void Link(int32_t node, std::vector<Walk>& walks);
  void Record(int32_t node, int32_t end);

  // Branch edges (children other than node + 1), open addressing.
  struct Branch {
    uint64_t key;  // (node << 8 | byte) + 1; 0: free
    int32_t child;
  };
  static uint64_t BranchKey(int32_t node, uint8_t byte) { return (uint64_t(node) << 8 | byte) + 1; }
  size_t BranchSlot(uint64_t key) const;
  void AddBranch(int32_t node, uint8_t byte, int32_t child);

  // First ends of the texts seen, by terminal node, open addressing.
  struct End {
    int32_t node;  // -1: free
    int32_t end;
  };
  size_t EndSlot(int32_t node) const;

  int32_t root[256] = {};  // 0: no child (the root is node 0 and never a child)
  std::vector<Node> nodes;
  std::vector<Chain> chains;  // by start
  std::vector<Branch> branches = std::vector<Branch>(16, Branch{0, 0});
  size_t branchCount = 0;
  std::vector<End> ends;
  size_t texts = 0;  // distinct
  int32_t state = 0;
  int32_t scanned = 0;
};
