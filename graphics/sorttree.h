// The sort of the world's transparent objects: each frame they are entered
// by a key (their distance; larger is farther) into 16 buckets by the key's
// top byte, each bucket a binary tree, so that the world can draw them
// farthest first. 512 nodes at most.
#pragma once
#include <cstdint>

constexpr int SORT_NODE_LIMIT = 512;
constexpr int SORT_BUCKETS = 16;

struct SortNode {
  void* payload;     // what is drawn
  int32_t key;
  int32_t flag;      // set for a car, clear for a track object
  int32_t first;     // child with larger keys, -1 none
  int32_t second;    // child with keys not larger, -1 none
};

struct SortTree {
  SortNode nodes[SORT_NODE_LIMIT];
  int32_t roots[SORT_BUCKETS];  // -1 empty
  int count;

  // Every bucket empty, no node used.
  static void Clear();
  // Enters a node with the key and returns it for the caller to fill
  // (payload and flag; the key is set and the children cleared); null when
  // all 512 nodes are used.
  static SortNode* Insert(int32_t key);
  // The bucket of a key: 0 below zero, 15 from 0x10000000, else the top byte.
  static int Bucket(int32_t key);
};
extern SortTree AlphaSortTree;
