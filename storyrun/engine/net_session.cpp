// The session's packets: building them, handling them by type, and the
// per-frame network step.
#include <cstdio>
#include <cstring>
#include <string>

#include "boat_keywords.h"
#include "net.h"
#include "runt.h"

namespace {

// Reads a field of exactly `width` decimal digits into 32 bits; false on
// anything else or on a value past 32 bits.
bool digits(const uint8_t *text, int width, uint32_t *out) {
    uint64_t v = 0;
    for (int i = 0; i < width; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// The fields of a text, each followed by a blank but the last.
bool fields(const uint8_t *text, const int *widths, int n, uint32_t *out) {
    int at = 0;
    for (int i = 0; i < n; i++) {
        if (!digits(text + at, widths[i], &out[i])) return false;
        at += widths[i];
        if (i + 1 < n && text[at++] != ' ') return false;
    }
    return true;
}

ScriptError to_server(const char *text) {
    PStringBuffer p;
    const size_t n = std::strlen(text);
    p[0] = static_cast<uint8_t>(n);
    std::memcpy(p + 1, text, n);
    return runt_send_text_to_server(p);
}

ScriptError to_server_with_id(const char *handler, int32_t id) {
    char text[64];
    std::snprintf(text, sizeof text, "%s(%d)", handler, id);
    return to_server(text);
}

// The clock and the generator from a sync reply or an acceptance.
void take_session_time(NetSession *s, uint32_t host_ticks, uint32_t seed, int32_t position) {
    s->clock_offset = static_cast<int32_t>(host_ticks - static_cast<uint32_t>(pnut_ticks()));
    puti_seed_random(&s->random, static_cast<int32_t>(seed));
    s->random.position = static_cast<int16_t>(position);
}

void reply_sync(NetSession *s, int32_t to) {
    uint8_t text[NET_SYNC_TEXT];
    net_sync_text(static_cast<uint32_t>(pnut_ticks()), s->clients ? s->clients->seed : 0, s->random.position, text);
    net_send_packet(to, NET_SYNC_REPLY, NET_SYNC_TEXT, text);
}

void broadcast(int32_t type) {
    NetPacket p{};
    p.one = 1;
    p.sender = net_session->own_id;
    p.type = type;
    pnut_send_all(&p);
}

std::string dotted(int32_t net_id) {
    PStringBuffer text;
    pnut_format_address(net_id, text);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

ScriptError handle_join(NetSession *s, const NetPacket *p) {
    const int32_t from = p->sender;
    const int32_t known = pnut_client_index(from);
    NetClientTable *t = s->clients;
    if (known < 0 && t->count >= NET_MAX_CLIENTS) {
        // The joiner hears that the game is full; the host's own run goes
        // on untouched, with a line on stderr.
        net_send_packet(from, NET_REFUSED, 0, nullptr);
        std::fprintf(stderr, "storyrun: network: the game is full; %s was turned away\n", dotted(from).c_str());
        return 0;
    }
    if (known < 0) {
        NetClient &c = t->entries[t->count++];
        std::memset(&c, 0, sizeof c);
        c.net_id = from;
    }
    pnut_bind_client_player(from, static_cast<uint32_t>(p->sender_player));
    uint8_t text[NET_ACCEPTED_TEXT];
    net_accepted_text(static_cast<uint32_t>(s->host_id), static_cast<uint32_t>(pnut_ticks()), t->seed,
                      s->random.position, text);
    net_send_packet(from, NET_ACCEPTED, NET_ACCEPTED_TEXT, text);
    // A join repeated from a client already in the table is answered again,
    // but it stays one entry and the Server Script hears of it once.
    if (known >= 0) return 0;
    return to_server_with_id("addplayer", from);
}

ScriptError handle_leave(NetSession *s, const NetPacket *p) {
    const int32_t from = p->sender;
    const int32_t i = pnut_client_index(from);
    // The transport tells that a client's connection ended: unless it left
    // already (or joined again on another connection), that is its leave.
    if (p->unused == NET_CONNECTION_ENDED && (i < 0 || s->clients->entries[i].player != p->sender_player)) return 0;
    if (i < 0) {
        net_send_packet(from, NET_UNKNOWN_CLIENT, 0, nullptr);
    } else {
        NetClientTable *t = s->clients;
        t->count--;
        if (t->count > 0) t->entries[i] = t->entries[t->count];
        std::memset(&t->entries[t->count], 0, sizeof(NetClient));
    }
    return to_server_with_id("delplayer", from);
}

void handle_ready(NetSession *s, const NetPacket *p) {
    const int32_t i = pnut_client_index(p->sender);
    if (i < 0) return;
    NetClientTable *t = s->clients;
    t->entries[i].ready = 1;
    net_send_packet(p->sender, NET_CATCHUP_ACK, 0, nullptr);
    for (int32_t k = 0; k < t->count; k++)
        if (!t->entries[k].ready) return;
    broadcast(NET_CATCHUP_GO);
    // The broadcast may have ended networking (nothing does today), so the
    // table is looked up again.
    if (net_session && net_session->clients)
        for (int32_t k = 0; k < net_session->clients->count; k++) net_session->clients->entries[k].ready = 0;
}

// Mail runs on the receiver only as one call of literal arguments to a
// handler of the Server Script chain that is not a session event; any
// other mail is dropped with a line on stderr, never a script error here.
ScriptError deliver_mail(const NetPacket *p) {
    PStringBuffer text;
    std::memcpy(text, p->payload, static_cast<size_t>(p->payload[0]) + 1);
    const char *why = nullptr;
    ScriptError err = 0;
    if (net_is_session_event(text + 1, text[0])) {
        why = "names a session event";
    } else {
        switch (runt_send_mail_to_server(text, &err)) {
        case RUNT_MAIL_SENT: break;
        case RUNT_MAIL_NOT_LITERAL: why = "is not one call with literal arguments"; break;
        case RUNT_MAIL_NO_HANDLER: why = "names no handler of the Server Script"; break;
        }
    }
    if (why)
        std::fprintf(stderr, "storyrun: network: mail from %s dropped: it %s: %.*s\n", dotted(p->sender).c_str(), why,
                     static_cast<int>(text[0]), reinterpret_cast<const char *>(text + 1));
    // What the handler itself did is the title's own; its result is not used.
    (void)err;
    return 0;
}

// Types only the host sends: a host takes them from itself alone.
bool from_host_only(int32_t type) {
    switch (type) {
    case NET_SYNC_REPLY:
    case NET_CATCHUP_ACK:
    case NET_CATCHUP_GO:
    case NET_ACCEPTED:
    case NET_REFUSED:
    case NET_HOST_CLOSING:
    case NET_UNKNOWN_CLIENT: return true;
    default: return false;
    }
}

// The packet must be dropped: it would let a peer speak for another or read
// past what it carries.
bool refused(const NetSession *s, const NetPacket *p) {
    if (s->is_host && from_host_only(p->type) && p->sender != s->own_id) return true;
    if (p->type == NET_MAIL) {
        if (p->payload[0] > NET_MAIL_MAX) return true;
        if (s->is_host && p->sender != s->own_id && pnut_client_index(p->sender) < 0) return true;
    }
    return false;
}

}  // namespace

void net_sync_text(uint32_t ticks, uint32_t seed, int32_t position, uint8_t out[NET_SYNC_TEXT]) {
    char text[NET_SYNC_TEXT + 16];
    std::snprintf(text, sizeof text, "%012u %08u %08d", ticks, seed, position);
    std::memcpy(out, text, NET_SYNC_TEXT);
}

void net_accepted_text(uint32_t host_id, uint32_t ticks, uint32_t seed, int32_t position,
                       uint8_t out[NET_ACCEPTED_TEXT]) {
    char text[NET_ACCEPTED_TEXT + 16];
    std::snprintf(text, sizeof text, "%012u %012u %08u %08d", host_id, ticks, seed, position);
    std::memcpy(out, text, NET_ACCEPTED_TEXT);
}

bool net_parse_sync_text(const uint8_t *text, uint32_t *ticks, uint32_t *seed, int32_t *position) {
    static const int widths[3] = {12, 8, 8};
    uint32_t v[3];
    if (!fields(text, widths, 3, v) || v[2] > 54) return false;
    *ticks = v[0];
    *seed = v[1];
    *position = static_cast<int32_t>(v[2]);
    return true;
}

bool net_parse_accepted_text(const uint8_t *text, uint32_t *host_id, uint32_t *ticks, uint32_t *seed,
                             int32_t *position) {
    static const int widths[4] = {12, 12, 8, 8};
    uint32_t v[4];
    if (!fields(text, widths, 4, v) || v[3] > 54) return false;
    *host_id = v[0];
    *ticks = v[1];
    *seed = v[2];
    *position = static_cast<int32_t>(v[3]);
    return true;
}

int32_t net_client_index(int32_t net_id) { return pnut_client_index(net_id); }

bool net_is_session_event(const uint8_t *text, int32_t length) {
    static const char *const names[] = {"openhost", "openclient", "addplayer", "delplayer", "closeclient", "closehost"};
    int32_t n = 0;
    while (n < length && text[n] != '(') n++;
    for (const char *name : names)
        if (boat_equal_nocase(reinterpret_cast<const uint8_t *>(name), static_cast<int32_t>(std::strlen(name)), text,
                              n))
            return true;
    return false;
}

void net_send_packet(int32_t destination, int32_t type, int32_t length, const uint8_t *payload) {
    NetSession *s = net_session;
    if (!s) return;
    NetPacket p{};
    p.one = 1;
    p.destination = destination;
    p.sender = s->own_id;
    p.send_time = pnut_ticks() + s->clock_offset;
    p.type = type;
    p.length = length;
    if (payload && length > 0) std::memcpy(p.payload, payload, static_cast<size_t>(length < NET_PAYLOAD_SIZE ? length : NET_PAYLOAD_SIZE));
    pnut_send(&p);
}

ScriptError net_open_host() {
    NetSession *s = net_session;
    if (!s) return SERR_NETWORK_OFF;
    if (s->is_host) return SERR_HOST_ONLY;
    s->clients = new NetClientTable{};
    s->clients->seed = static_cast<uint16_t>(puti_random_range(64000));
    for (NetClient &c : s->clients->entries) c.net_id = -1;
    pnut_become_host();
    s->is_host = 1;
    return to_server("openhost()");
}

ScriptError net_close_host() {
    NetSession *s = net_session;
    if (!s) return SERR_NETWORK_OFF;
    if (s->is_host) {
        broadcast(NET_HOST_CLOSING);
        to_server("closehost()");
        // The Server Script may have ended networking itself.
        if (net_session == s) {
            delete s->clients;
            s->clients = nullptr;
        }
    }
    // The broadcast reached this machine's own ring too; ending networking
    // drops it with the ring.
    pnut_close();
    return 0;
}

ScriptError net_dispatch_packet(const NetPacket *p) {
    bool taken = false;
    return net_dispatch_checked(p, &taken);
}

ScriptError net_dispatch_checked(const NetPacket *p, bool *taken) {
    NetSession *s = net_session;
    *taken = false;
    if (!s || refused(s, p)) return 0;
    *taken = true;
    s->message_sender = p->sender;
    switch (p->type) {
    case NET_MAIL: return deliver_mail(p);
    case NET_SYNC_REQUEST:
        if (s->is_host) reply_sync(s, p->sender);
        return 0;
    case NET_SYNC_REPLY: {
        uint32_t ticks, seed;
        int32_t position;
        if (!net_parse_sync_text(p->payload, &ticks, &seed, &position)) {
            *taken = false;
            return 0;
        }
        take_session_time(s, ticks, seed, position);
        return 0;
    }
    case NET_CATCHUP_READY:
        if (s->is_host) handle_ready(s, p);
        return 0;
    case NET_CATCHUP_ACK:
    case NET_CATCHUP_GO: return 0;
    case NET_CATCHUP_CANCEL:
        if (s->is_host) {
            const int32_t i = pnut_client_index(p->sender);
            if (i >= 0) s->clients->entries[i].ready = 0;
        }
        return 0;
    case NET_JOIN: return s->is_host ? handle_join(s, p) : 0;
    case NET_ACCEPTED: {
        uint32_t host_id, ticks, seed;
        int32_t position;
        if (!net_parse_accepted_text(p->payload, &host_id, &ticks, &seed, &position)) {
            *taken = false;
            return 0;
        }
        s->host_id = static_cast<int32_t>(host_id);
        take_session_time(s, ticks, seed, position);
        pnut_bind_host_player(static_cast<uint32_t>(p->sender_player));
        to_server("openclient()");
        return 0;
    }
    case NET_REFUSED:
        s->host_id = 0;
        if (net_session) net_close_host();
        return SERR_NETWORK_CONNECT;
    case NET_LEAVE: return s->is_host ? handle_leave(s, p) : 0;
    case NET_HOST_CLOSING:
        to_server("closeclient()");
        if (net_session) net_close_host();
        return 0;
    case NET_UNKNOWN_CLIENT: return SERR_UNKNOWN_CLIENT;
    default:
        // A packet of no known type: the peer that sent it is cut off; this
        // machine's run goes on.
        if (p->sender != s->own_id) {
            char why[48];
            std::snprintf(why, sizeof why, "a packet of unknown type %d", p->type);
            pnut_drop_peer(static_cast<uint32_t>(p->sender_player), p->sender, why);
        }
        *taken = false;
        return 0;
    }
}

ScriptError net_pump() {
    NetSession *s = net_session;
    if (!s || s->pumping) return 0;
    s->pumping = 1;
    pnut_receive_all();
    NetPacket p;
    while (net_session == s && pnut_ring_take(&s->ring, &p)) {
        ScriptError err = net_dispatch_packet(&p);
        if (net_session != s) return err;  // networking ended meanwhile
        if (err) {
            s->pumping = 0;
            return err;
        }
        pnut_receive_all();
    }
    if (net_session == s) s->pumping = 0;
    return 0;
}
