// The frames of a network session: a fixed header and a body of the
// kind's exact size. The reader trusts nothing it is given.
#include <cstring>

#include "host/bytes.h"
#include "host/net.h"

namespace {

constexpr uint32_t k_magic = fourcc("SRNP");
constexpr uint16_t k_version = 1;

// Zero doubles as the mark of an unknown kind, which the reader refuses.
size_t body_size(int kind) {
    switch (kind) {
    case HOST_NET_KIND_HELLO:
    case HOST_NET_KIND_WELCOME: return HOST_NET_HELLO_SIZE;
    case HOST_NET_KIND_PACKET: return HOST_NET_PACKET_SIZE;
    default: return 0;
    }
}

// Fills bytes 0 to 11, all little-endian: magic, version, kind, body length.
void write_header(uint8_t *out, int kind, size_t body) {
    le_store_u32(out, k_magic);
    le_store_u16(out + 4, k_version);
    le_store_u16(out + 6, static_cast<uint16_t>(kind));
    le_store_u32(out + 8, static_cast<uint32_t>(body));
}

}  // namespace

// Returns the bytes used by one whole frame, 0 when more bytes are needed, or -1 when the data
// cannot be a frame. The contents of out count only after a positive result, as a bad name length
// is found after some fields are filled.
long host_net_read_frame(const uint8_t *data, size_t size, host_net_frame *out) {
    // A wrong magic or version is known from the first bytes: a peer that
    // speaks something else is refused without waiting for more.
    uint8_t magic[4];
    le_store_u32(magic, k_magic);
    for (size_t i = 0; i < 4 && i < size; i++)
        if (data[i] != magic[i]) return -1;
    if (size < HOST_NET_FRAME_HEADER) {
        // The version ends at byte 6: five good bytes give 0, while six with version 2 give -1 at
        // once.
        if (size >= 6 && le_load_u16(data + 4) != k_version) return -1;
        return 0;
    }
    if (le_load_u16(data + 4) != k_version) return -1;
    const int kind = le_load_u16(data + 6);
    const size_t want = body_size(kind);
    // The length must equal the kind's size exactly, so a peer's number never decides how much is
    // waited for or copied.
    if (want == 0 || le_load_u32(data + 8) != want) return -1;
    if (size < HOST_NET_FRAME_HEADER + want) return 0;
    const uint8_t *b = data + HOST_NET_FRAME_HEADER;
    std::memset(out, 0, sizeof *out);
    out->kind = kind;
    if (kind == HOST_NET_KIND_PACKET) {
        std::memcpy(out->packet, b, HOST_NET_PACKET_SIZE);
    } else {
        std::memcpy(out->app_id, b, 16);
        out->net_id = le_load_u32(b + 16);
        out->player = le_load_u32(b + 20);
        const uint8_t n = b[24];
        if (n > HOST_NET_NAME_MAX) return -1;
        std::memcpy(out->name, b + 25, n);
        // The name is sent without a terminator, so out->name needs room for HOST_NET_NAME_MAX + 1
        // bytes.
        out->name[n] = 0;
    }
    return static_cast<long>(HOST_NET_FRAME_HEADER + want);
}

// Serves both hello and welcome, which share one body layout. The caller provides room for the
// header and the whole body.
size_t host_net_write_hello(uint8_t *out, int kind, const uint8_t app_id[16], uint32_t net_id, uint32_t player,
                            const char *name) {
    write_header(out, kind, HOST_NET_HELLO_SIZE);
    uint8_t *b = out + HOST_NET_FRAME_HEADER;
    // Clearing the body first keeps the bytes after a short name zero instead of leftover memory.
    std::memset(b, 0, HOST_NET_HELLO_SIZE);
    std::memcpy(b, app_id, 16);
    le_store_u32(b + 16, net_id);
    le_store_u32(b + 20, player);
    size_t n = name ? std::strlen(name) : 0;
    // A longer name is cut to the limit, since the reader refuses a larger count; a null name is
    // sent as empty.
    if (n > HOST_NET_NAME_MAX) n = HOST_NET_NAME_MAX;
    b[24] = static_cast<uint8_t>(n);
    if (n) std::memcpy(b + 25, name, n);
    return HOST_NET_FRAME_HEADER + HOST_NET_HELLO_SIZE;
}

size_t host_net_write_packet(uint8_t *out, const uint8_t packet[HOST_NET_PACKET_SIZE]) {
    write_header(out, HOST_NET_KIND_PACKET, HOST_NET_PACKET_SIZE);
    std::memcpy(out + HOST_NET_FRAME_HEADER, packet, HOST_NET_PACKET_SIZE);
    return HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE;
}
