#pragma once
// Bit reader for Smacker streams: bits are taken least significant first
// within each byte. The data must be followed by at least 8 readable bytes
// (zeros); reading beyond the end yields zeros and sets the overrun flag.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace smk {

constexpr size_t kBitPadding = 8;

class BitReader {
public:
    BitReader() = default;
    BitReader(const uint8_t *data, size_t size) : data_(data), size_(size), bits_(uint64_t(size) * 8) {}

    // The next n bits (n <= 32) without consuming them.
    uint32_t peek(unsigned n) const {
        uint64_t byte = pos_ >> 3;
        uint64_t word;
        if (byte + 8 <= size_ + kBitPadding) {
            std::memcpy(&word, data_ + byte, 8);
        } else {
            word = 0;
            for (unsigned i = 0; i < 8 && byte + i < size_; ++i)
                word |= uint64_t(data_[byte + i]) << (8 * i);
        }
        word >>= (pos_ & 7);
        return uint32_t(word & ((uint64_t(1) << n) - 1));
    }
    void skip(unsigned n) { pos_ += n; }
    uint32_t read(unsigned n) {
        uint32_t v = peek(n);
        pos_ += n;
        return v;
    }
    uint32_t bit() { return read(1); }

    bool overrun() const { return pos_ > bits_; }
    uint64_t position() const { return pos_; }
    uint64_t size_bits() const { return bits_; }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    uint64_t bits_ = 0;
    uint64_t pos_ = 0;
};

}  // namespace smk
