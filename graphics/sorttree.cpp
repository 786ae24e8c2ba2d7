/*
 * Builds the trees inside one fixed array, with indices as links; Clear resets just the roots and
 * the count, because Insert sets a node's fields anew when it takes one.
 */
#include "graphics/sorttree.h"

SortTree AlphaSortTree = [] {
  SortTree t{};
  for (int32_t& r : t.roots) r = -1;
  return t;
}();

void SortTree::Clear() {
  for (int32_t& r : AlphaSortTree.roots) r = -1;
  AlphaSortTree.count = 0;
}

int SortTree::Bucket(int32_t key) {
  if (key < 0) return 0;
  if (key >= 0x10000000) return SORT_BUCKETS - 1;
  return key >> 24;
}

SortNode* SortTree::Insert(int32_t key) {
  SortTree& t = AlphaSortTree;
  if (t.count >= SORT_NODE_LIMIT) return nullptr;
  const int index = t.count++;
  SortNode& node = t.nodes[index];
  node.payload = nullptr;
  node.key = key;
  node.flag = 0;
  node.first = node.second = -1;
  int32_t* link = &t.roots[Bucket(key)];
  // An equal key goes to second, below the one entered earlier.
  while (*link >= 0) {
    SortNode& at = t.nodes[*link];
    link = key > at.key ? &at.first : &at.second;
  }
  *link = index;
  return &node;
}
