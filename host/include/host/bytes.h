#pragma once
// Little- and big-endian, unaligned-safe loads and stores, and four-character
// codes. Every record that reaches a file or a peer is read and written field
// by field through these, never by casting a pointer to a struct.
#include <cstdint>
#include <cstring>

inline uint16_t le_load_u16(const void *p) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t le_load_u32(const void *p) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline int16_t le_load_i16(const void *p) { return static_cast<int16_t>(le_load_u16(p)); }
inline int32_t le_load_i32(const void *p) { return static_cast<int32_t>(le_load_u32(p)); }

inline void le_store_u16(void *p, uint16_t v) {
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void le_store_u32(void *p, uint32_t v) {
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}
inline void le_store_i16(void *p, int16_t v) { le_store_u16(p, static_cast<uint16_t>(v)); }
inline void le_store_i32(void *p, int32_t v) { le_store_u32(p, static_cast<uint32_t>(v)); }

inline uint16_t be_load_u16(const void *p) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t be_load_u32(const void *p) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}
inline void be_store_u16(void *p, uint16_t v) {
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}
inline void be_store_u32(void *p, uint32_t v) {
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}

// A four-character code holds its first character in the most significant
// byte: fourcc("BOOT") == 0x424F4F54, stored little-endian as 54 4F 4F 42.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// Writes the four characters of code into out[0..3] and a terminating NUL.
inline void fourcc_to_text(uint32_t code, char out[5]) {
    out[0] = static_cast<char>(code >> 24);
    out[1] = static_cast<char>(code >> 16);
    out[2] = static_cast<char>(code >> 8);
    out[3] = static_cast<char>(code);
    out[4] = 0;
}
