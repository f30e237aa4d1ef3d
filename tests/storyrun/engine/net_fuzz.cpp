// Fuzz target over what a peer can send: the bytes are read as a stream of
// frames by the transport's frame reader, and every packet frame arrives
// at a host (or, by the first byte, a client) as if from a connection bound
// to net id 10.0.0.2, to be taken into the ring and handled. Nothing a peer
// sends may crash, hang, overrun or end the session of anyone but itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "host/net.h"
#include "net.h"
#include "platform/mem.h"
#include "platform/pnut.h"
#include "platform/puti.h"

namespace {

std::deque<PnutEvent> g_inbox;
int g_endpoint;

const PnutTransport k_quiet = {
    [](uint32_t, uint16_t, const PnutIdentity *, int *) { return reinterpret_cast<PnutEndpoint *>(&g_endpoint); },
    [](uint32_t, uint16_t, const PnutIdentity *, int *) {
        PnutEvent joined{};
        joined.kind = PNUT_JOINED;
        joined.player = 1;
        g_inbox.push_back(joined);
        return reinterpret_cast<PnutEndpoint *>(&g_endpoint);
    },
    [](PnutEndpoint *) {},
    [](PnutEndpoint *, PnutEvent *out) {
        if (g_inbox.empty()) return false;
        *out = g_inbox.front();
        g_inbox.pop_front();
        return true;
    },
    [](PnutEndpoint *, uint64_t) { return !g_inbox.empty(); },
    [](PnutEndpoint *, uint32_t, const uint8_t *) { return 0; },
    [](PnutEndpoint *) { return 1u; },
    [](PnutEndpoint *, uint32_t) { return 2u; },
    [](PnutEndpoint *, uint32_t) {},
};

constexpr int32_t k_own = 0x0100000A;   // 10.0.0.1
constexpr int32_t k_peer = 0x0200000A;  // 10.0.0.2

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started;
    if (!started) {
        started = true;
        mem_init_zones();
        puti_init_utilities();
        pnut_use_transport(&k_quiet);
        pnut_set_address_override("10.0.0.1");
    }
    if (size < 1 || size > 1 << 16) return 0;
    g_inbox.clear();
    const bool hosting = (data[0] & 1) == 0;
    pnut_connect(hosting ? k_own : k_peer);
    if (!net_session) std::abort();
    if (hosting) {
        net_open_host();
        // The peer has joined the table, as after its join request.
        NetClientTable *t = net_session->clients;
        t->entries[0].net_id = k_own;
        t->entries[0].player = 1;
        t->entries[1].net_id = k_peer;
        t->entries[1].player = 2;
        t->count = 2;
    }
    size_t at = 1;
    while (at < size) {
        host_net_frame f;
        const long used = host_net_read_frame(data + at, size - at, &f);
        if (used <= 0) break;
        if (static_cast<size_t>(used) > size - at) std::abort();
        at += static_cast<size_t>(used);
        if (f.kind != HOST_NET_KIND_PACKET) continue;
        PnutEvent ev{};
        ev.kind = PNUT_PACKET;
        ev.player = hosting ? 2 : 1;
        ev.net_id = static_cast<uint32_t>(hosting ? k_peer : k_own);
        std::memcpy(ev.packet, f.packet, NET_PACKET_SIZE);
        g_inbox.push_back(ev);
        net_pump();
        if (hosting) {
            // A peer never ends the host's game, nor grows the table past
            // its places.
            if (!net_session || !net_session->is_host) std::abort();
            if (net_session->clients->count < 0 || net_session->clients->count > NET_MAX_CLIENTS) std::abort();
            if (net_session->host_id != k_own) std::abort();
        } else if (net_session) {
            if (net_session->random.position < 0 || net_session->random.position > 54) std::abort();
        }
        if (net_session && (net_session->ring.waiting < 0 || net_session->ring.waiting > NET_RING_SLOTS)) std::abort();
    }
    pnut_close();
    return 0;
}
