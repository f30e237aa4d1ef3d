#pragma once
// The Huffman trees of Smacker files. A tree is stored packed in the bit
// stream (a branch bit, then its two subtrees; a leaf bit, then its value)
// and turned into a lookup table of the first kTableBits of a code, with the
// rest of a longer code walked node by node.
#include <cstdint>
#include <vector>

#include "smk_bits.h"

namespace smk {

// Symbols of a table: a value, or for 16-bit trees a reference to a cache slot.
constexpr uint32_t kCacheRef = 0x10000;

class HuffTable {
public:
    // An absent tree: every symbol decodes as 0 and takes no bits.
    void clear();
    // Builds the table from a packed tree at the reader's position.
    // leaf_value reads one leaf's value (it may read bits itself) and answers
    // false on bad data. Answers false on bad data.
    template <class LeafFn>
    bool parse(BitReader &br, unsigned max_depth, size_t max_leaves, LeafFn leaf_value);

    uint32_t decode(BitReader &br) const {
        if (table_bits_ == 0)
            return single_;
        const Entry &e = table_[br.peek(table_bits_)];
        if (e.len != 0) {
            br.skip(e.len);
            return e.sym;
        }
        br.skip(table_bits_);
        return walk(br, e.sym);
    }
    size_t leaves() const { return leaves_.size(); }

private:
    struct Entry {
        uint32_t sym;  // the symbol, or the node to continue from when len == 0
        uint32_t len;
    };
    struct Node {
        int32_t child[2];  // >= 0 a node, < 0 -(leaf index + 1)
    };
    uint32_t walk(BitReader &br, uint32_t node) const;
    bool build();
    void fill(int32_t ref, unsigned depth, uint32_t code);

    std::vector<Node> nodes_;
    std::vector<uint32_t> leaves_;
    std::vector<Entry> table_;
    unsigned table_bits_ = 0;
    uint32_t single_ = 0;
    unsigned max_depth_ = 0;
};

// A packed 8-bit tree with its presence and closing bits.
bool read_tree8(BitReader &br, HuffTable &out);

// A packed 16-bit tree (low-byte tree, high-byte tree, three cache escapes,
// the tree of 16-bit leaves), with the three-slot cache of recent values.
class BigTree {
public:
    bool read(BitReader &br);
    void reset_cache() { cache_[0] = cache_[1] = cache_[2] = 0; }
    uint32_t decode(BitReader &br) {
        uint32_t s = table_.decode(br);
        uint32_t v = s >= kCacheRef ? cache_[s - kCacheRef] : s;
        if (v != cache_[0]) {
            cache_[2] = cache_[1];
            cache_[1] = cache_[0];
            cache_[0] = v;
        }
        return v;
    }

private:
    HuffTable table_;
    uint32_t cache_[3] = {0, 0, 0};
};

}  // namespace smk
