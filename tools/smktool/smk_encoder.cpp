/*
 * Builds a complete Smacker movie in memory from indexed frames, their palettes and PCM tracks. It
 * works in two passes, because four Huffman trees serve the whole movie and are stored ahead of
 * the frames: the first turns the frames into lists of items and collects their values in the
 * trees, the second replays the same lists to write the codes. The order of items must not change
 * between the passes, since BigTree finds a value by its frame and position. Palettes are stored
 * as differences from the frame before, and packed audio chunks carry small trees of their own.
 */
#include "smk_encoder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <queue>
#include <set>

#include "host/bytes.h"

namespace smkenc {
namespace {

// ---------------------------------------------------------------- bits

class BitWriter {
public:
    // Appends the low n bits of v, lowest bit first. Fewer than 8 bits wait between calls, so with
    // n up to 32 the 64-bit accumulator cannot overflow. For example put(1, 1) and then put(2, 2)
    // leave binary 101 in acc_.
    void put(uint32_t v, unsigned n) {
        if (n == 0)
            return;
        // The mask is computed in 64 bits because shifting a 32-bit 1 by 32 would be undefined; n
        // = 32 keeps the whole value.
        acc_ |= uint64_t(v & uint32_t((uint64_t(1) << n) - 1)) << fill_;
        fill_ += n;
        while (fill_ >= 8) {
            out_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            fill_ -= 8;
        }
    }
    // Fills the last byte up with zero bits and gives the buffer away, so it has to be the last
    // call on a writer.
    std::vector<uint8_t> finish() {
        if (fill_)
            out_.push_back(uint8_t(acc_));
        acc_ = 0;
        fill_ = 0;
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    uint64_t acc_ = 0;
    unsigned fill_ = 0;
};

// ---------------------------------------------------------------- Huffman

struct Code {
    uint32_t bits = 0;  // path bits in stream order (first bit in bit 0)
    unsigned len = 0;
};

// A prefix code over a set of symbols, kept as the tree that the file stores.
class Huffman {
public:
    // freq: symbol -> count (> 0). At least one symbol.
    void build(const std::map<uint32_t, uint64_t> &freq, unsigned max_len) {
        std::map<uint32_t, uint64_t> f = freq;
        std::map<uint32_t, unsigned> lens;
        for (;;) {
            lens = lengths(f);
            unsigned longest = 0;
            for (auto &[s, l] : lens)
                longest = std::max(longest, l);
            if (longest <= max_len)
                break;
            // Rounding up keeps counts at 1 or more: 1, 2, 8 become 1, 1, 4. Once all are 1 the
            // tree is balanced, so the loop ends provided max_len has room for a balanced tree: 8
            // levels for 256 byte values, 17 for all 16-bit values plus the cache symbols.
            for (auto &[s, c] : f)  // flatten the distribution and try again
                c = (c + 1) / 2;
        }
        // Canonical codes, then the tree they describe.
        std::vector<std::pair<unsigned, uint32_t>> order;
        for (auto &[s, l] : lens)
            order.push_back({l, s});
        std::sort(order.begin(), order.end());
        nodes_.assign(1, Node{});
        uint64_t code = 0;
        unsigned prev = order.empty() ? 0 : order.front().first;
        for (size_t i = 0; i < order.size(); ++i) {
            auto [len, sym] = order[i];
            // The next code is the one before plus 1, extended with zeros to the new length.
            // Lengths 1, 2, 2 give the codes 0, 10 and 11. This needs order sorted by length.
            if (i)
                code = (code + 1) << (len - prev);
            prev = len;
            Code c;
            c.len = len;
            int n = 0;
            for (unsigned d = 0; d < len; ++d) {
                // The walk from the root takes the code's top bit first, but BitWriter sends bit 0
                // first, so the branch at depth d is kept in bit d: code 10 is stored as bits = 1.
                unsigned b = unsigned(code >> (len - 1 - d)) & 1;
                c.bits |= b << d;
                // Index 0 can mean "no child" because the root is never anyone's child.
                if (nodes_[size_t(n)].child[b] == 0) {
                    nodes_[size_t(n)].child[b] = int(nodes_.size());
                    nodes_.push_back(Node{});
                }
                n = nodes_[size_t(n)].child[b];
            }
            // A lone symbol has length 0, so the root itself becomes the leaf and its code takes
            // no bits. Tree8 and BigTree add a companion to avoid that.
            nodes_[size_t(n)].leaf = true;
            nodes_[size_t(n)].symbol = sym;
            codes_[sym] = c;
        }
    }
    const Code &code(uint32_t sym) const { return codes_.at(sym); }
    // Writes the tree: 1 = branch (then the 0 side, then the 1 side), 0 = leaf
    // followed by what leaf_writer writes for its symbol.
    template <class LeafWriter>
    void write_tree(BitWriter &bw, LeafWriter leaf_writer, int n = 0) const {
        const Node &node = nodes_[size_t(n)];
        if (node.leaf) {
            bw.put(0, 1);
            leaf_writer(node.symbol);
            return;
        }
        // Both children exist here, since a branch comes from joining two nodes. A missing one
        // would be index 0 and lead the recursion back to the root.
        bw.put(1, 1);
        write_tree(bw, leaf_writer, node.child[0]);
        write_tree(bw, leaf_writer, node.child[1]);
    }
    size_t size() const { return codes_.size(); }

private:
    struct Node {
        int child[2] = {0, 0};
        bool leaf = false;
        uint32_t symbol = 0;
    };
    // Huffman's method: the two lightest nodes are joined until one is left, and a symbol's length
    // is its number of steps up to that root. Counts 1, 1, 2 give lengths 2, 2, 1. Equal weights
    // are taken in order of node number, so the same input gives the same tree.
    static std::map<uint32_t, unsigned> lengths(const std::map<uint32_t, uint64_t> &f) {
        std::map<uint32_t, unsigned> out;
        if (f.size() == 1) {
            out[f.begin()->first] = 0;
            return out;
        }
        // Nodes: leaves first, then merged ones; parent links give depths.
        std::vector<int> parent;
        std::vector<uint32_t> syms;
        using Item = std::pair<uint64_t, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
        for (auto &[s, c] : f) {
            q.push({std::max<uint64_t>(c, 1), int(parent.size())});
            parent.push_back(-1);
            syms.push_back(s);
        }
        while (q.size() > 1) {
            Item a = q.top();
            q.pop();
            Item b = q.top();
            q.pop();
            int n = int(parent.size());
            parent.push_back(-1);
            parent[size_t(a.second)] = n;
            parent[size_t(b.second)] = n;
            q.push({a.first + b.first, n});
        }
        for (size_t i = 0; i < syms.size(); ++i) {
            unsigned d = 0;
            for (int n = int(i); parent[size_t(n)] >= 0; n = parent[size_t(n)])
                ++d;
            out[syms[i]] = d;
        }
        return out;
    }
    std::vector<Node> nodes_;
    std::map<uint32_t, Code> codes_;
};

// An 8-bit tree as stored: presence bit, tree, closing bit. A tree whose only
// symbol is 0 may be left out (absent trees decode 0); a lone symbol
// otherwise gets a companion so that codes have at least one bit. Audio
// chunks always carry their trees: ffmpeg refuses a chunk with an absent one.
class Tree8 {
public:
    void build(std::map<uint32_t, uint64_t> freq, bool may_be_absent = true) {
        // This happens for a packed audio chunk that holds just the first sample of each channel
        // and so has no differences to count.
        if (freq.empty() && !may_be_absent)
            freq[0] = 1;
        absent_ = freq.empty() || (may_be_absent && freq.size() == 1 && freq.begin()->first == 0);
        if (absent_)
            return;
        // The companion is 1 for the symbol 0 and 0 for any other, so it never coincides with the
        // lone symbol.
        if (freq.size() == 1)
            freq[freq.begin()->first == 0 ? 1u : 0u] = 1;
        h_.build(freq, 16);
    }
    void write(BitWriter &bw) const {
        if (absent_) {
            bw.put(0, 1);
            return;
        }
        bw.put(1, 1);
        h_.write_tree(bw, [&](uint32_t s) { bw.put(s, 8); });
        bw.put(0, 1);
    }
    void put(BitWriter &bw, uint32_t sym) const {
        if (absent_)
            return;
        // The symbol must have been counted in build: code() uses map::at, which throws for one
        // without a code.
        const Code &c = h_.code(sym);
        bw.put(c.bits, c.len);
    }

private:
    bool absent_ = true;
    Huffman h_;
};

constexpr uint32_t kEscape = 0x10000;  // symbols kEscape + k refer to cache slot k

// A 16-bit tree with its cache: collects the values of every frame, then
// decides per value whether a cache slot sends it.
class BigTree {
public:
    explicit BigTree(bool use_cache) : use_cache_(use_cache) {}
    // Needed once per frame before its add calls, even when the frame adds nothing, because put
    // uses the frame number as an index.
    void start_frame() { frames_.emplace_back(); }
    void add(uint32_t v) { frames_.back().push_back(uint16_t(v)); }

    // Call once, after the last frame's values and before write or put. It turns the values into
    // symbols by keeping the cache as a decoder would, then builds the main tree and the two byte
    // trees that spell out its leaves.
    void build() {
        std::map<uint32_t, uint64_t> freq;
        for (auto &f : frames_) {
            std::vector<uint32_t> syms;
            // The cache restarts at zero in each frame, so with use_cache a 0 is a hit from the
            // first value on.
            uint16_t cache[3] = {0, 0, 0};
            for (uint16_t v : f) {
                uint32_t sym = v;
                if (use_cache_)
                    for (uint32_t k = 0; k < 3; ++k)
                        if (cache[k] == v) {
                            sym = kEscape + k;
                            break;
                        }
                syms.push_back(sym);
                ++freq[sym];
                // A value other than the newest goes to the front and pushes the rest down, even
                // if it was a hit. With slots 5, 7, 9 the value 7 is sent as slot 1 and leaves 7,
                // 5, 7. A decoder makes the same update, so changing this would put the two out of
                // step.
                if (v != cache[0]) {
                    cache[2] = cache[1];
                    cache[1] = cache[0];
                    cache[0] = v;
                }
            }
            symbols_.push_back(std::move(syms));
        }
        absent_ = freq.empty();
        if (absent_)
            return;
        std::set<uint32_t> direct;
        for (auto &[s, c] : freq)
            if (s < kEscape)
                direct.insert(s);
        // Escape values must differ from every value stored directly.
        uint32_t cand = 0xFFFF;
        // The search runs down from 0xFFFF: if that value is itself stored directly, the escapes
        // become 0xFFFE, 0xFFFD and 0xFFFC, as long as those are free.
        for (uint32_t &e : escape_) {
            while (direct.count(cand))
                --cand;
            e = cand--;
        }
        // cand is already below the three escapes, so the companion cannot be taken for a cache
        // slot.
        if (freq.size() == 1) {  // give the lone leaf a companion: codes of one bit
            while (direct.count(cand))
                --cand;
            freq[cand] = 1;
        }
        h_.build(freq, 24);
        std::map<uint32_t, uint64_t> lo, hi;
        // The byte trees are used only to write the leaves of the main tree, and a leaf is written
        // once however often its value occurs. So this counts leaves, the companion included, and
        // a cache symbol counts with the bytes of its escape value.
        for (auto &[s, c] : freq) {
            uint32_t v = value_of(s);
            ++lo[v & 0xFF];
            ++hi[v >> 8];
        }
        low_.build(lo);
        high_.build(hi);
        leaves_ = freq.size();
    }
    void write(BitWriter &bw) const {
        if (absent_) {
            bw.put(0, 1);
            return;
        }
        bw.put(1, 1);
        low_.write(bw);
        high_.write(bw);
        for (uint32_t e : escape_)
            bw.put(e, 16);
        h_.write_tree(bw, [&](uint32_t s) {
            uint32_t v = value_of(s);
            low_.put(bw, v & 0xFF);
            high_.put(bw, v >> 8);
        });
        bw.put(0, 1);
    }
    // Writes the frame's i-th value.
    void put(BitWriter &bw, size_t frame, size_t i) const {
        if (absent_)
            return;
        const Code &c = h_.code(symbols_[frame][i]);
        bw.put(c.bits, c.len);
    }
    // Bytes a decoder allocates for the tree: the three cache slots and an
    // entry for every node, branches included.
    uint32_t alloc_size() const { return uint32_t(12 + 4 * (2 * leaves_ + 1)); }

private:
    uint32_t value_of(uint32_t sym) const { return sym >= kEscape ? escape_[sym - kEscape] : sym; }
    bool use_cache_;
    std::vector<std::vector<uint16_t>> frames_;
    std::vector<std::vector<uint32_t>> symbols_;
    bool absent_ = true;
    uint32_t escape_[3] = {0, 0, 0};
    Huffman h_;
    Tree8 low_, high_;
    size_t leaves_ = 0;
};

// ---------------------------------------------------------------- video

enum : uint32_t { kMono = 0, kFull = 1, kVoid = 2, kSolid = 3 };
enum : uint32_t { kSubFull = 0, kSubDouble = 1, kSubHalf = 2 };
// These values index the trees array in encode, and so also fix the order in which the trees and
// their sizes are stored.
enum TreeId { kMMap = 0, kMClr = 1, kFullTree = 2, kType = 3 };

// Run lengths that the 6-bit index in a type value can name: 1 to 59 at indices 0 to 58, then
// powers of two. As index 0 is a run of 1, any number of blocks can be made up from them.
constexpr uint32_t kRuns[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,  17,  18,  19,   20,   21,  22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,  39,  40,  41,   42,   43,  44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

// One item of a frame's video stream: a value of a tree, or raw bits.
struct Item {
    int tree;  // TreeId, or -1 for raw bits
    uint32_t value;
    unsigned raw_len;
};

// Neighbouring blocks share a run when type, sub and extra agree; their values may differ and are
// sent block by block.
struct BlockInfo {
    uint32_t type, sub, extra;
    std::vector<std::pair<int, uint32_t>> values;  // (tree, value) of the block's payload
};

// Tries the forms from the shortest to the longest and takes the first that gives back all 16
// pixels exactly. A key frame never gets void blocks, which would show the picture before it.
BlockInfo classify(const uint8_t px[16], const uint8_t *prev, bool key, const Options &o) {
    BlockInfo b{kFull, kSubFull, 0, {}};
    if (!key && o.use_void && prev && std::equal(px, px + 16, prev)) {
        b.type = kVoid;
        return b;
    }
    std::set<uint8_t> colours(px, px + 16);
    if (colours.size() == 1 && o.use_solid) {
        b.type = kSolid;
        b.extra = px[0];
        return b;
    }
    // The set is sorted, so lo and hi are the lower and higher index, and bit k of map is set
    // where pixel k has hi. A top row of 9 over rows of 4 gives the colours 0x0904 and the map
    // 0x000F. With use_solid off a block of one colour comes here too, with lo equal to hi and an
    // empty map.
    if (colours.size() <= 2 && o.use_mono) {
        b.type = kMono;
        uint8_t lo = *colours.begin(), hi = *colours.rbegin();
        uint32_t map = 0;
        for (int k = 0; k < 16; ++k)
            if (px[k] == hi && hi != lo)
                map |= 1u << k;
        b.values.push_back({kMClr, uint32_t(hi) << 8 | lo});
        b.values.push_back({kMMap, map});
        return b;
    }
    auto pair = [&](int r, int c) { return uint32_t(px[r * 4 + c]) | uint32_t(px[r * 4 + c + 1]) << 8; };
    if (o.smk4) {
        // half means that rows 0 and 1 are alike and so are rows 2 and 3; dbl also needs each row
        // to be made of equal pairs, that is, four 2x2 squares. dbl is tried first as it takes two
        // values, against four for half and eight for a full block.
        bool dbl = true, half = true;
        for (int r = 0; r < 4; r += 2) {
            for (int c = 0; c < 4; ++c)
                if (px[r * 4 + c] != px[(r + 1) * 4 + c])
                    dbl = half = false;
            if (px[r * 4] != px[r * 4 + 1] || px[r * 4 + 2] != px[r * 4 + 3])
                dbl = false;
        }
        if (dbl) {
            b.sub = kSubDouble;
            for (int r = 0; r < 4; r += 2)
                b.values.push_back({kFullTree, uint32_t(px[r * 4]) | uint32_t(px[r * 4 + 2]) << 8});
            return b;
        }
        if (half) {
            b.sub = kSubHalf;
            for (int r = 0; r < 4; r += 2) {
                b.values.push_back({kFullTree, pair(r, 2)});
                b.values.push_back({kFullTree, pair(r, 0)});
            }
            return b;
        }
    }
    // The right pair of a row goes before the left one, with the left pixel of a pair in the low
    // byte: the row 1 2 3 4 becomes 0x0403, then 0x0201.
    for (int r = 0; r < 4; ++r) {
        b.values.push_back({kFullTree, pair(r, 2)});
        b.values.push_back({kFullTree, pair(r, 0)});
    }
    return b;
}

void read_block(const std::vector<uint8_t> &img, uint32_t width, uint32_t bx, uint32_t by, uint8_t out[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = img[(size_t(by) * 4 + r) * width + bx * 4 + c];
}

// The video items of a picture painted over prev (null: all zero).
std::vector<Item> video_items(const std::vector<uint8_t> &cur, const std::vector<uint8_t> &prev, uint32_t width,
                              uint32_t height, bool key, const Options &o) {
    // Pixels beyond the last whole block are dropped: a width of 10 gives 2 blocks and leaves out
    // 2 columns.
    uint32_t bw = width >> 2, bh = height >> 2, blocks = bw * bh;
    std::vector<BlockInfo> info(blocks);
    for (uint32_t i = 0; i < blocks; ++i) {
        uint8_t px[16], pv[16];
        read_block(cur, width, i % bw, i / bw, px);
        read_block(prev, width, i % bw, i / bw, pv);
        info[i] = classify(px, pv, key, o);
    }
    std::vector<Item> items;
    for (uint32_t i = 0; i < blocks;) {
        uint32_t j = i + 1;
        while (j < blocks && info[j].type == info[i].type && info[j].sub == info[i].sub &&
               info[j].extra == info[i].extra)
            ++j;
        uint32_t left = j - i;
        while (left > 0) {
            // Takes the longest run that fits, so 100 like blocks are sent as 59 and then 41.
            uint32_t idx = 63;
            while (kRuns[idx] > left)
                --idx;
            const BlockInfo &b = info[i];
            // Bits 0-1 hold the type, bits 2-7 the run index and the bits from 8 up the solid
            // colour. Three blocks of colour 5 give 3 | 2 << 2 | 5 << 8 = 0x50B.
            items.push_back({kType, b.type | idx << 2 | b.extra << 8, 0});
            // SMK4 names the kind of full block in raw bits, once per run and before its pixels.
            // Sent lowest bit first, they are 1 for double, 0 1 for half and 0 0 for full.
            if (o.smk4 && b.type == kFull) {
                if (b.sub == kSubDouble)
                    items.push_back({-1, 1, 1});
                else
                    items.push_back({-1, b.sub == kSubHalf ? 2u : 0u, 2});
            }
            for (uint32_t k = 0; k < kRuns[idx]; ++k)
                for (auto &[tree, v] : info[i + k].values)
                    items.push_back({tree, v, 0});
            i += kRuns[idx];
            left -= kRuns[idx];
        }
    }
    return items;
}

// ---------------------------------------------------------------- palette

// Blocks turning palette old into cur (6-bit components); empty when equal.
std::vector<uint8_t> palette_chunk(const std::array<uint8_t, 768> &old, const std::array<uint8_t, 768> &cur) {
    if (old == cur)
        return {};
    auto same = [&](uint32_t a, uint32_t b) {
        return cur[3 * a] == old[3 * b] && cur[3 * a + 1] == old[3 * b + 1] && cur[3 * a + 2] == old[3 * b + 2];
    };
    // Byte 0 is held for the length, known only at the end.
    std::vector<uint8_t> out{0};
    for (uint32_t i = 0; i < 256;) {
        if (same(i, i)) {
            uint32_t n = 1;
            while (i + n < 256 && n < 128 && same(i + n, i + n))
                ++n;
            // A set top bit skips up to 128 entries that stay as they were: 10 of them give 0x89.
            out.push_back(uint8_t(0x80 | (n - 1)));
            i += n;
            continue;
        }
        // Looks for the longest stretch, up to 64 entries, to copy from anywhere in the old
        // palette, never from the new one being built. If entries 10 to 14 now equal old entries
        // 50 to 54, the block is 0x44, 50.
        uint32_t best = 0, from = 0;
        for (uint32_t s = 0; s < 256; ++s) {
            uint32_t n = 0;
            while (n < 64 && i + n < 256 && s + n < 256 && same(i + n, s + n))
                ++n;
            if (n > best) {
                best = n;
                from = s;
            }
        }
        if (best >= 1) {
            out.push_back(uint8_t(0x40 | (best - 1)));
            out.push_back(uint8_t(from));
            i += best;
            continue;
        }
        // A plain colour has its top two bits clear, which tells it from the two kinds of block
        // above; the mask ensures that.
        out.push_back(cur[3 * i] & 0x3F);
        out.push_back(cur[3 * i + 1] & 0x3F);
        out.push_back(cur[3 * i + 2] & 0x3F);
        ++i;
    }
    // The length counts 4-byte words and includes its own byte. The largest case, 256 plain
    // colours, is 769 bytes or 193 words, which still fits in a byte.
    size_t words = (out.size() + 3) / 4;
    out.resize(words * 4, 0);
    out[0] = uint8_t(words);
    return out;
}

// ---------------------------------------------------------------- audio

std::vector<uint8_t> audio_chunk(const Track &t, const uint8_t *pcm, size_t bytes, bool may_be_absent,
                                 uint32_t *unpacked) {
    *unpacked = uint32_t(bytes);
    // An unpacked chunk is a length that includes its own 4 bytes, then the samples as they are:
    // 100 bytes of sound make a chunk of 104.
    if (!t.dpcm) {
        std::vector<uint8_t> raw(4 + bytes);
        if (bytes)
            std::memcpy(raw.data() + 4, pcm, bytes);
        le_store_u32(raw.data(), uint32_t(raw.size()));
        return raw;
    }
    std::vector<uint8_t> out(8, 0);
    le_store_u32(out.data() + 4, uint32_t(bytes));
    const bool wide = t.bits == 16, stereo = t.channels == 2;
    const size_t width = wide ? 2 : 1, total = bytes / width;
    auto sample = [&](size_t i) -> uint32_t { return wide ? le_load_u16(pcm + 2 * i) : pcm[i]; };
    std::map<uint32_t, uint64_t> freq[4];
    const size_t ch = stereo ? 2 : 1;
    // Samples are interleaved, so i - ch is the previous one of the same channel. The first of
    // each channel has none before it and is sent whole further down.
    for (size_t i = ch; i < total; ++i) {
        size_t c = stereo ? i & 1 : 0;
        // The difference wraps to the sample width: going from 250 to 4 in 8 bits gives 10, and
        // 250 + 10 wraps back to 4.
        uint32_t d = (sample(i) - sample(i - ch)) & (wide ? 0xFFFF : 0xFF);
        if (wide) {
            // A 16-bit difference goes through two trees, one for the low and one for the high
            // byte: 0 and 1 for the left channel, 2 and 3 for the right.
            ++freq[2 * c][d & 0xFF];
            ++freq[2 * c + 1][d >> 8];
        } else {
            ++freq[c][d];
        }
    }
    size_t lanes = ch * (wide ? 2 : 1);
    Tree8 tree[4];
    for (size_t l = 0; l < lanes; ++l)
        tree[l].build(freq[l], may_be_absent);
    BitWriter bw;
    bw.put(1, 1);
    bw.put(stereo, 1);
    bw.put(wide, 1);
    for (size_t l = 0; l < lanes; ++l)
        tree[l].write(bw);
    // The starting samples go right channel first and high byte first, the reverse of the order
    // used for the differences. encode passes at least one sample per channel, so these reads stay
    // inside pcm.
    for (int c = int(ch) - 1; c >= 0; --c) {
        uint32_t s = sample(size_t(c));
        if (wide) {
            bw.put(s >> 8, 8);
            bw.put(s & 0xFF, 8);
        } else {
            bw.put(s, 8);
        }
    }
    // Must go over the same differences as the counting loop above, or a symbol would have no
    // code.
    for (size_t i = ch; i < total; ++i) {
        size_t c = stereo ? i & 1 : 0;
        uint32_t d = (sample(i) - sample(i - ch)) & (wide ? 0xFFFF : 0xFF);
        if (wide) {
            tree[2 * c].put(bw, d & 0xFF);
            tree[2 * c + 1].put(bw, d >> 8);
        } else {
            tree[c].put(bw, d);
        }
    }
    std::vector<uint8_t> bits = bw.finish();
    out.insert(out.end(), bits.begin(), bits.end());
    le_store_u32(out.data(), uint32_t(out.size()));
    return out;
}

// Length of a frame in microseconds: a positive rate is in milliseconds, a negative one in units
// of 10 us, and 0 stands for 100 ms. So -6667 gives 66670. The value is widened before its sign is
// changed, as the lowest int32_t has no positive counterpart.
uint64_t frame_us(int32_t rate) {
    if (rate > 0)
        return uint64_t(rate) * 1000;
    if (rate < 0)
        return uint64_t(-int64_t(rate)) * 10;
    return 100000;
}

}  // namespace

// Returns the whole file, or an empty vector with the reason in *error (which may be null) when
// the input is refused. The checks come first because the later steps index pixels and tracks
// without testing them again.
std::vector<uint8_t> encode(uint32_t width, uint32_t height, const std::vector<Frame> &frames,
                            const std::vector<Track> &tracks, const Options &o, std::string *error) {
    auto fail = [&](const char *why) {
        if (error)
            *error = why;
        return std::vector<uint8_t>{};
    };
    if (width == 0 || height == 0 || width > 4096 || height > 4096)
        return fail("bad size");
    if (frames.empty())
        return fail("no frames");
    if (tracks.size() > 7)
        return fail("more than 7 audio tracks");
    for (const Frame &f : frames)
        if (f.pixels.size() != size_t(width) * height)
            return fail("frame of the wrong size");
    // The rate shares a 32-bit header word with the format flags, which leaves it 24 bits.
    for (const Track &t : tracks)
        if ((t.bits != 8 && t.bits != 16) || (t.channels != 1 && t.channels != 2) || t.rate == 0 ||
            t.rate > 0xFFFFFF)
            return fail("bad audio track format");

    const uint32_t logical = uint32_t(frames.size());
    // A ring movie stores one frame more than its header counts: the first picture again, coded
    // over the last one, so that playback can go round. With 3 frames, physical frame 3 is frame 0
    // painted over frame 2.
    const uint32_t physical = logical + (o.ring ? 1 : 0);
    std::vector<uint8_t> zero(size_t(width) * height, 0);
    std::array<uint8_t, 768> black{};

    // Video items and palette chunks per physical frame.
    BigTree trees[4] = {BigTree(o.use_cache), BigTree(o.use_cache), BigTree(o.use_cache), BigTree(o.use_cache)};
    std::vector<std::vector<Item>> items(physical);
    std::vector<std::vector<uint8_t>> pal(physical);
    std::vector<uint8_t> key(physical, 0);
    for (uint32_t p = 0; p < physical; ++p) {
        const Frame &cur = frames[p % logical];
        const std::vector<uint8_t> &prev = p == 0 ? zero : frames[p - 1].pixels;
        const std::array<uint8_t, 768> &prev_pal = p == 0 ? black : frames[p - 1].palette;
        // The first frame is always a key frame and the extra ring frame never is, since it has to
        // build on the last picture.
        key[p] = p == 0 || (o.keyframe_interval && p < logical && p % o.keyframe_interval == 0);
        items[p] = video_items(cur.pixels, prev, width, height, key[p], o);
        pal[p] = palette_chunk(prev_pal, cur.palette);
        for (auto &t : trees)
            t.start_frame();
        for (const Item &it : items[p])
            if (it.tree >= 0)
                trees[it.tree].add(it.value);
    }
    BitWriter tw;
    // The four trees share one bit stream without being aligned to bytes in between, so their
    // order here is part of the format.
    for (auto &t : trees) {
        t.build();
        t.write(tw);
    }
    std::vector<uint8_t> tree_bytes = tw.finish();

    // Audio: each logical frame carries the samples of its time span.
    const uint64_t us = frame_us(o.rate_field);
    std::vector<std::vector<std::vector<uint8_t>>> audio(physical, std::vector<std::vector<uint8_t>>(tracks.size()));
    uint32_t max_unpacked[7] = {};
    for (size_t t = 0; t < tracks.size(); ++t) {
        const Track &tr = tracks[t];
        const size_t frame_bytes = size_t(tr.bits / 8) * tr.channels;
        const size_t total = tr.pcm.size() / frame_bytes;
        for (uint32_t f = 0; f < logical; ++f) {
            // Both ends are computed from the frame number instead of adding up rounded lengths,
            // so errors do not build up and a frame starts where the last one ended. At 22050 Hz
            // and 66670 us, frame 0 takes samples 0 to 1469 and frame 1 starts at 1470.
            size_t a = size_t(uint64_t(f) * us * tr.rate / 1000000);
            // The last frame takes whatever is left, so sound that outlasts the picture is kept.
            size_t b = f + 1 == logical ? total : size_t(uint64_t(f + 1) * us * tr.rate / 1000000);
            a = std::min(a, total);
            b = std::min(b, total);
            if (b <= a)
                continue;
            uint32_t unpacked;
            audio[f][t] = audio_chunk(tr, tr.pcm.data() + a * frame_bytes, (b - a) * frame_bytes,
                                      o.absent_audio_trees, &unpacked);
            max_unpacked[t] = std::max(max_unpacked[t], unpacked);
        }
    }

    // Frame chunks.
    std::vector<std::vector<uint8_t>> chunks(physical);
    std::vector<uint8_t> types(physical, 0);
    for (uint32_t p = 0; p < physical; ++p) {
        std::vector<uint8_t> &c = chunks[p];
        if (!pal[p].empty()) {
            // Bit 0 of the type marks a palette and bit t + 1 sound for track t: a palette with
            // tracks 0 and 2 gives 1 | 2 | 8 = 11. The parts follow in that same order, with the
            // video last.
            types[p] |= 1;
            c.insert(c.end(), pal[p].begin(), pal[p].end());
        }
        for (size_t t = 0; t < tracks.size(); ++t) {
            if (audio[p][t].empty())
                continue;
            types[p] |= uint8_t(2u << t);
            c.insert(c.end(), audio[p][t].begin(), audio[p][t].end());
        }
        BitWriter vw;
        // Position reached in each tree's values of this frame. They advance just as add was
        // called in the first pass, which is what lets put find the right symbol.
        size_t counters[4] = {0, 0, 0, 0};
        for (const Item &it : items[p]) {
            if (it.tree < 0)
                vw.put(it.value, it.raw_len);
            else
                trees[it.tree].put(vw, p, counters[it.tree]++);
        }
        std::vector<uint8_t> v = vw.finish();
        // A picture less than 4 pixels wide or high has no blocks and so no bits, but its video
        // part still gets a byte.
        if (v.empty())
            v.push_back(0);
        c.insert(c.end(), v.begin(), v.end());
        // Rounding the size up to a multiple of 4 keeps its low two bits clear, and the size table
        // uses bit 0 for the key frame mark.
        c.resize((c.size() + 3) & ~size_t(3), 0);
    }

    std::vector<uint8_t> out(104, 0);
    be_store_u32(out.data(), o.smk4 ? fourcc("SMK4") : fourcc("SMK2"));
    le_store_u32(out.data() + 4, width);
    le_store_u32(out.data() + 8, height);
    le_store_u32(out.data() + 12, logical);
    le_store_i32(out.data() + 16, o.rate_field);
    // Bit 0 is masked out of extra_flags, so that o.ring alone decides whether the movie is marked
    // as a ring.
    le_store_u32(out.data() + 20, (o.ring ? 1u : 0u) | (o.extra_flags & ~1u));
    for (size_t t = 0; t < 7; ++t)
        le_store_u32(out.data() + 24 + 4 * t, max_unpacked[t]);
    le_store_u32(out.data() + 52, uint32_t(tree_bytes.size()));
    // Two leaves give 12 + 4 * 5 = 32 bytes, and an absent tree still counts 16.
    for (int i = 0; i < 4; ++i)
        le_store_u32(out.data() + 56 + 4 * i, trees[i].alloc_size());
    for (size_t t = 0; t < tracks.size(); ++t) {
        const Track &tr = tracks[t];
        // Bit 30 marks the track as present, 31 as packed, 29 as 16-bit and 28 as stereo. Packed
        // 16-bit stereo at 22050 Hz gives 0xF0005622. Words of unused tracks stay 0.
        uint32_t d = tr.rate | (1u << 30);
        if (tr.dpcm)
            d |= 1u << 31;
        if (tr.bits == 16)
            d |= 1u << 29;
        if (tr.channels == 2)
            d |= 1u << 28;
        le_store_u32(out.data() + 72 + 4 * t, d);
    }
    // After the header come the sizes of all physical frames, their type bytes, the trees and then
    // the chunks. Nothing stores the chunks' offsets, so they must follow one another in frame
    // order without gaps.
    for (uint32_t p = 0; p < physical; ++p) {
        uint8_t b[4];
        le_store_u32(b, uint32_t(chunks[p].size()) | key[p]);
        out.insert(out.end(), b, b + 4);
    }
    out.insert(out.end(), types.begin(), types.end());
    out.insert(out.end(), tree_bytes.begin(), tree_bytes.end());
    for (auto &c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

}  // namespace smkenc
