// The frame reader over any bytes: every frame it takes lies inside the
// input, and a taken frame written again reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t at = 0;
    while (at < size) {
        host_net_frame f;
        long used = host_net_read_frame(data + at, size - at, &f);
        if (used <= 0) break;
        if (static_cast<size_t>(used) > size - at) std::abort();
        uint8_t again[HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE];
        size_t n = f.kind == HOST_NET_KIND_PACKET
                       ? host_net_write_packet(again, f.packet)
                       : host_net_write_hello(again, f.kind, f.app_id, f.net_id, f.player, f.name);
        host_net_frame g;
        if (host_net_read_frame(again, n, &g) != static_cast<long>(n) || g.kind != f.kind) std::abort();
        if (f.kind == HOST_NET_KIND_PACKET && std::memcmp(g.packet, f.packet, HOST_NET_PACKET_SIZE) != 0) std::abort();
        if (f.kind != HOST_NET_KIND_PACKET && std::strcmp(g.name, f.name) != 0) std::abort();
        at += static_cast<size_t>(used);
    }
    return 0;
}
