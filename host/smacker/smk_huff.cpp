#include "smk_huff.h"

namespace smk {

namespace {
// Deepest code accepted; files never come close, and it bounds the walk.
constexpr unsigned kMaxDepth8 = 32;
constexpr unsigned kMaxDepth16 = 64;
constexpr unsigned kMaxTableBits = 11;
// A 16-bit tree holds at most every value once plus the three escapes;
// duplicates beyond that are refused as damage.
constexpr size_t kMaxBigLeaves = 65536 + 3;
}  // namespace

void HuffTable::clear() {
    nodes_.clear();
    leaves_.clear();
    table_.clear();
    table_bits_ = 0;
    single_ = 0;
    max_depth_ = 0;
}

template <class LeafFn>
bool HuffTable::parse(BitReader &br, unsigned max_depth, size_t max_leaves, LeafFn leaf_value) {
    clear();
    // Slots still to fill, depth first, left before right. A slot is a node's
    // child (node * 2 + side) or the root (-1).
    struct Pending {
        int64_t slot;
        unsigned depth;
    };
    std::vector<Pending> stack;
    stack.push_back({-1, 0});
    int32_t root = 0;
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (br.overrun())
            return false;
        int32_t ref;
        if (br.bit()) {
            if (p.depth >= max_depth || nodes_.size() >= max_leaves)
                return false;
            ref = int32_t(nodes_.size());
            nodes_.push_back({{0, 0}});
            stack.push_back({int64_t(ref) * 2 + 1, p.depth + 1});
            stack.push_back({int64_t(ref) * 2, p.depth + 1});
        } else {
            if (leaves_.size() >= max_leaves)
                return false;
            uint32_t v;
            if (!leaf_value(br, v))
                return false;
            leaves_.push_back(v);
            ref = -int32_t(leaves_.size());
            if (p.depth > max_depth_)
                max_depth_ = p.depth;
        }
        if (p.slot < 0)
            root = ref;
        else
            nodes_[size_t(p.slot / 2)].child[p.slot % 2] = ref;
    }
    if (br.overrun())
        return false;
    if (root < 0) {  // a lone leaf: no bits per symbol
        single_ = leaves_[size_t(-root - 1)];
        return true;
    }
    return build();
}

bool HuffTable::build() {
    table_bits_ = max_depth_ < kMaxTableBits ? max_depth_ : kMaxTableBits;
    table_.assign(size_t(1) << table_bits_, Entry{0, 0});
    fill(0, 0, 0);
    return true;
}

void HuffTable::fill(int32_t ref, unsigned depth, uint32_t code) {
    if (ref < 0) {
        uint32_t sym = leaves_[size_t(-ref - 1)];
        for (uint32_t i = code; i < table_.size(); i += uint32_t(1) << depth)
            table_[i] = Entry{sym, depth};
        return;
    }
    if (depth == table_bits_) {
        table_[code] = Entry{uint32_t(ref), 0};
        return;
    }
    fill(nodes_[size_t(ref)].child[0], depth + 1, code);
    fill(nodes_[size_t(ref)].child[1], depth + 1, code | (uint32_t(1) << depth));
}

uint32_t HuffTable::walk(BitReader &br, uint32_t node) const {
    int32_t ref = int32_t(node);
    // Depth is bounded by the parse, so this ends.
    while (ref >= 0)
        ref = nodes_[size_t(ref)].child[br.bit()];
    return leaves_[size_t(-ref - 1)];
}

bool read_tree8(BitReader &br, HuffTable &out) {
    out.clear();
    if (!br.bit())
        return !br.overrun();
    bool ok = out.parse(br, kMaxDepth8, 256, [](BitReader &r, uint32_t &v) {
        v = r.read(8);
        return true;
    });
    if (!ok)
        return false;
    br.skip(1);  // closing bit
    return !br.overrun();
}

bool BigTree::read(BitReader &br) {
    reset_cache();
    table_.clear();
    if (!br.bit())
        return !br.overrun();
    HuffTable low, high;
    if (!read_tree8(br, low) || !read_tree8(br, high))
        return false;
    uint32_t escape[3];
    for (uint32_t &e : escape)
        e = br.read(16);
    bool ok = table_.parse(br, kMaxDepth16, kMaxBigLeaves, [&](BitReader &r, uint32_t &v) {
        v = low.decode(r) | (high.decode(r) << 8);
        if (v == escape[0])
            v = kCacheRef;
        else if (v == escape[1])
            v = kCacheRef + 1;
        else if (v == escape[2])
            v = kCacheRef + 2;
        return !r.overrun();
    });
    if (!ok)
        return false;
    br.skip(1);  // closing bit
    return !br.overrun();
}

}  // namespace smk
