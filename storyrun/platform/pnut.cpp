// Networking on and off, and packets between the session's machines over
// the transport.
#include "platform/pnut.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host/clock.h"
#include "host/host.h"
#include "host/net.h"
#include "platform/pevt.h"
#include "platform/puti_dialogs.h"

NetSession *net_session;
Ticks (*pnut_ticks)(void) = puti_get_ticks;

// The product's own id: a session of another program is never joined.
const uint8_t pnut_app_id[16] = {0x5f, 0x3c, 0x2a, 0x10, 0x8d, 0x4e, 0x4b, 0x6a,
                                 0x9c, 0x1d, 0x2e, 0x7f, 0x0a, 0x9b, 0x3c, 0x55};

namespace {

// Error codes of the failure boxes, in the form the titles' authors know.
constexpr uint32_t k_no_transport = 0x88770082;
constexpr uint32_t k_socket_error = 0x80070000;
constexpr uint32_t k_no_game = 0x80004005;

host_net *h(PnutEndpoint *e) { return reinterpret_cast<host_net *>(e); }

void to_pnut(const host_net_event &in, PnutEvent *out) {
    out->kind = in.kind;
    out->player = in.player;
    out->net_id = in.net_id;
    out->error = in.error;
    std::memcpy(out->packet, in.packet, NET_PACKET_SIZE);
}

host_net_identity to_host(const PnutIdentity *me) {
    host_net_identity id{};
    std::memcpy(id.app_id, me->app_id, 16);
    id.net_id = me->net_id;
    std::memcpy(id.name, me->name, sizeof id.name);
    id.name[HOST_NET_NAME_MAX] = 0;
    return id;
}

const PnutTransport k_host_transport = {
    [](uint32_t address, uint16_t port, const PnutIdentity *me, int *error) {
        host_net_identity id = to_host(me);
        return reinterpret_cast<PnutEndpoint *>(host_net_host(address, port, &id, error));
    },
    [](uint32_t address, uint16_t port, const PnutIdentity *me, int *error) {
        host_net_identity id = to_host(me);
        return reinterpret_cast<PnutEndpoint *>(host_net_join(address, port, &id, error));
    },
    [](PnutEndpoint *e) { host_net_close(h(e)); },
    [](PnutEndpoint *e, PnutEvent *out) {
        host_net_event ev;
        if (!host_net_take(h(e), &ev)) return false;
        to_pnut(ev, out);
        return true;
    },
    [](PnutEndpoint *e, uint64_t deadline) { return host_net_wait(h(e), deadline); },
    [](PnutEndpoint *e, uint32_t player, const uint8_t *packet) { return host_net_send(h(e), player, packet); },
    [](PnutEndpoint *e) { return host_net_own_player(h(e)); },
    [](PnutEndpoint *e, uint32_t net_id) { return host_net_player_of(h(e), net_id); },
    [](PnutEndpoint *e, uint32_t player) { host_net_drop(h(e), player); },
};

std::string dotted(int32_t net_id) {
    PStringBuffer text;
    pnut_format_address(net_id, text);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

// The box of a failed join or host: what went wrong in words, where, and
// the code after it.
void show_failure(const char *what, int32_t address, int error, uint32_t code) {
    std::string where = dotted(address) + ":" + std::to_string(pnut_port());
    std::string reason;
    switch (error) {
    case 0:
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH: reason = "no one answered at " + where; break;
    case EADDRINUSE: reason = where + " is in use by another program"; break;
    case EADDRNOTAVAIL: reason = where + " is not an address of this machine"; break;
    default: reason = std::string(std::strerror(error)) + " at " + where; break;
    }
    char text[256];
    int n = std::snprintf(text, sizeof text, "Could not %s session: %s (error 0x%08X)", what, reason.c_str(), code);
    if (n > 255) n = 255;
    PStringBuffer p;
    p[0] = static_cast<uint8_t>(n);
    std::memcpy(p + 1, text, static_cast<size_t>(n));
    puti_show_note(p);
}

PnutIdentity identity(int32_t own_id) {
    PnutIdentity me{};
    std::memcpy(me.app_id, pnut_app_id, 16);
    me.net_id = static_cast<uint32_t>(own_id);
    pnut_player_name(me.name);
    return me;
}

// Host clock milliseconds at which the Ticks count reaches `ticks` from now.
uint64_t deadline_after_ticks(Ticks ticks) {
    return host_clock_ms() + (static_cast<uint64_t>(ticks > 0 ? ticks : 0) * 50 + 2) / 3;
}

// Waits for the welcome or the refusal of the game at host_id, at most
// find_ticks, a tick at a time so that menus and the quit signals are
// answered meanwhile; true when welcomed, else the failure box (none when
// a quit ended the wait).
bool find_and_join(NetSession *s, int32_t host_id, Ticks find_ticks) {
    PnutIdentity me = identity(s->own_id);
    int error = 0;
    s->endpoint = pnut_transport.join(static_cast<uint32_t>(host_id), pnut_port(), &me, &error);
    if (!s->endpoint) {
        show_failure("join", host_id, error, k_socket_error + static_cast<uint32_t>(error));
        return false;
    }
    const Ticks end = pnut_ticks() + find_ticks;
    for (;;) {
        PnutEvent ev;
        while (pnut_transport.take(s->endpoint, &ev)) {
            if (ev.kind == PNUT_JOINED) {
                s->own_player = pnut_transport.own_player(s->endpoint);
                s->host_player = ev.player;
                return true;
            }
            if (ev.kind == PNUT_REFUSED) {
                show_failure("join", host_id, ev.error, k_socket_error + static_cast<uint32_t>(ev.error));
                return false;
            }
        }
        if (pnut_quit_requested()) return false;
        const Ticks left = end - pnut_ticks();
        if (left <= 0) break;
        pnut_transport.wait(s->endpoint, deadline_after_ticks(left < 6 ? left : 6));
    }
    // Nobody answered: there is no game to join.
    show_failure("join", host_id, 0, k_no_game);
    return false;
}

void put_own(NetSession *s, NetPacket *p) {
    p->receive_time = pnut_ticks() + s->clock_offset;
    if (s->loopback_count == 0 && pnut_ring_put(&s->ring, p)) return;
    // The ring is full: it waits behind the others, in order.
    if (s->loopback_count >= NET_LOOPBACK_LIMIT) return;
    s->loopback[s->loopback_count++] = *p;
}

void send_to_player(NetSession *s, NetPacket *p, uint32_t player, bool broadcast = false) {
    if (!s->endpoint || player == 0) return;
    p->sender_player = static_cast<int32_t>(s->own_player);
    p->receiver_player = broadcast ? 0 : static_cast<int32_t>(player);
    uint8_t bytes[NET_PACKET_SIZE];
    pnut_packet_to_bytes(p, bytes);
    pnut_transport.send(s->endpoint, player, bytes);
}

}  // namespace

PnutTransport pnut_transport = k_host_transport;

void pnut_use_transport(const PnutTransport *t) { pnut_transport = t ? *t : k_host_transport; }

bool pnut_networking_on() { return net_session != nullptr; }

void pnut_connect(int32_t host_id, Ticks find_ticks) {
    NetSession *s = new NetSession;
    std::memset(s, 0, sizeof *s);
    s->loopback = new NetPacket[NET_LOOPBACK_LIMIT];
    s->own_id = pnut_local_address();
    pnut_ring_reset(&s->ring);
    net_session = s;
    const bool hosting = host_id == s->own_id;
    // A failure leaves no session: the title sees networkon() false.
    if (!pnut_transport.host || !pnut_transport.join) {
        show_failure(hosting ? "host" : "join", host_id, EPROTONOSUPPORT, k_no_transport);
        pnut_close();
        return;
    }
    if (hosting) {
        PnutIdentity me = identity(s->own_id);
        int error = 0;
        s->endpoint = pnut_transport.host(static_cast<uint32_t>(s->own_id), pnut_port(), &me, &error);
        if (!s->endpoint) {
            show_failure("host", host_id, error, k_socket_error + static_cast<uint32_t>(error));
            pnut_close();
            return;
        }
        s->own_player = pnut_transport.own_player(s->endpoint);
        return;
    }
    if (find_ticks < NET_FIND_TICKS_MIN) find_ticks = NET_FIND_TICKS_MIN;
    if (find_ticks > NET_FIND_TICKS_MAX) find_ticks = NET_FIND_TICKS_MAX;
    if (!find_and_join(s, host_id, find_ticks)) pnut_close();
}

void pnut_close() {
    NetSession *s = net_session;
    if (!s) return;
    net_session = nullptr;
    if (s->endpoint) pnut_transport.close(s->endpoint);
    delete s->clients;
    delete[] s->loopback;
    delete s;
}

void pnut_receive_all() {
    NetSession *s = net_session;
    if (!s) return;
    // Packets to itself first, in the order they were sent.
    int32_t moved = 0;
    while (moved < s->loopback_count && pnut_ring_put(&s->ring, &s->loopback[moved])) moved++;
    if (moved) {
        std::memmove(s->loopback, s->loopback + moved, sizeof(NetPacket) * static_cast<size_t>(s->loopback_count - moved));
        s->loopback_count -= moved;
    }
    if (!s->endpoint) return;
    if (s->host_lost) {
        // The host is gone: networking ends.
        if (s->ring.waiting == 0) pnut_close();
        return;
    }
    // With the ring full the rest waits in the transport, in order.
    PnutEvent ev;
    while (s->ring.waiting < NET_RING_SLOTS && pnut_transport.take(s->endpoint, &ev)) {
        if (ev.kind == PNUT_LOST) {
            s->host_lost = 1;
            if (s->ring.waiting == 0) pnut_close();
            return;
        }
        NetPacket p;
        if (ev.kind == PNUT_LEFT) {
            // A connection's end is that client's leave, whether or not it
            // said so: only a client of the table, on the connection it
            // joined by.
            const int32_t i = pnut_client_index(static_cast<int32_t>(ev.net_id));
            if (i < 0 || s->clients->entries[i].player != static_cast<int32_t>(ev.player)) continue;
            std::memset(&p, 0, sizeof p);
            p.one = 1;
            p.type = 10;  // leave
            p.destination = s->own_id;
            p.sender = static_cast<int32_t>(ev.net_id);
            p.unused = NET_CONNECTION_ENDED;
        } else if (ev.kind == PNUT_PACKET) {
            bool dropped = false;
            for (int32_t k = 0; k < s->dropped_count; k++) dropped |= s->dropped[k] == ev.player;
            if (dropped) continue;
            pnut_packet_from_bytes(ev.packet, &p);
            p.unused = 0;
            // On a host every connection speaks only for the net id of its
            // own address; a client takes what its one connection brings as
            // the host's.
            if (s->is_host) p.sender = static_cast<int32_t>(ev.net_id);
        } else {
            continue;  // other system messages are of no interest
        }
        p.sender_player = static_cast<int32_t>(ev.player);
        p.receiver_player = static_cast<int32_t>(s->own_player);
        p.receive_time = pnut_ticks() + s->clock_offset;
        pnut_ring_put(&s->ring, &p);
    }
}

void pnut_send(NetPacket *p) {
    NetSession *s = net_session;
    if (!s) return;
    if (p->destination == s->own_id) {
        p->sender_player = p->receiver_player = static_cast<int32_t>(s->own_player);
        put_own(s, p);
        return;
    }
    uint32_t player = 0;
    if (s->is_host) {
        const int32_t i = pnut_client_index(p->destination);
        if (i >= 0) {
            player = static_cast<uint32_t>(s->clients->entries[i].player);
        } else if ((p->type == 9 || p->type == 12) && s->endpoint) {
            // A refused joiner and an unknown leaver are not in the table;
            // the answer goes to the connection bound to their id.
            player = pnut_transport.player_of(s->endpoint, static_cast<uint32_t>(p->destination));
        }
    } else {
        player = s->host_player;
    }
    send_to_player(s, p, player);
}

void pnut_send_all(NetPacket *p) {
    NetSession *s = net_session;
    if (!s) return;
    if (!s->is_host || !s->clients) {
        send_to_player(s, p, s->host_player);
        return;
    }
    for (int32_t i = 0; i < s->clients->count; i++) {
        NetPacket copy = *p;
        copy.receiver_player = 0;
        if (s->clients->entries[i].net_id == s->own_id) {
            copy.sender_player = static_cast<int32_t>(s->own_player);
            put_own(s, &copy);
        } else {
            send_to_player(s, &copy, static_cast<uint32_t>(s->clients->entries[i].player), true);
        }
    }
}

void pnut_wait_next_tick() {
    NetSession *s = net_session;
    const uint64_t deadline = deadline_after_ticks(1);
    if (s && s->endpoint && pnut_transport.wait)
        pnut_transport.wait(s->endpoint, deadline);
    else
        host_sleep_until(deadline);
}

bool pnut_quit_requested() {
    pevt_idle_pump(nullptr);
    return host_quit_signal() != 0;
}

void pnut_show_join_unanswered(int32_t host_id) {
    std::string text = "Could not join session: the game at " + dotted(host_id) + ":" + std::to_string(pnut_port()) +
                       " did not answer the join (error 0x" ;
    char code[16];
    std::snprintf(code, sizeof code, "%08X)", k_no_game);
    text += code;
    PStringBuffer p;
    const size_t n = text.size() > 255 ? 255 : text.size();
    p[0] = static_cast<uint8_t>(n);
    std::memcpy(p + 1, text.data(), n);
    puti_show_note(p);
}

void pnut_drop_peer(uint32_t player, int32_t net_id, const char *why) {
    NetSession *s = net_session;
    if (!s || player == 0 || player == s->own_player) return;
    for (int32_t k = 0; k < s->dropped_count; k++)
        if (s->dropped[k] == player) return;
    if (s->dropped_count < NET_DROPPED_MAX) s->dropped[s->dropped_count++] = player;
    std::fprintf(stderr, "storyrun: network: %s from %s; its connection is closed\n", why, dotted(net_id).c_str());
    if (s->endpoint && pnut_transport.drop) pnut_transport.drop(s->endpoint, player);
}

void pnut_become_host() {
    NetSession *s = net_session;
    if (!s) return;
    s->host_id = s->own_id;
    s->host_player = s->own_player;
}

void pnut_bind_client_player(int32_t client_id, uint32_t player) {
    const int32_t i = pnut_client_index(client_id);
    if (i >= 0) net_session->clients->entries[i].player = static_cast<int32_t>(player);
}

void pnut_bind_host_player(uint32_t player) {
    NetSession *s = net_session;
    if (s && !s->is_host) s->host_player = player;
}

int32_t pnut_client_index(int32_t net_id) {
    NetSession *s = net_session;
    if (!s || !s->is_host || !s->clients) return -1;
    for (int32_t i = 0; i < s->clients->count && i < NET_MAX_CLIENTS; i++)
        if (s->clients->entries[i].net_id == net_id) return i;
    return -1;
}
