#pragma once
// The network session's transport: hosting when the address to connect to
// is this machine's own, else finding and joining the game there; the
// session record with its receive ring and client table; sending packets to
// one machine or to every client, looping packets for this machine straight
// into its own ring; and the dotted text of net ids.
//
// A net id is an IPv4 address as an int32 whose lowest byte is the first
// number of the dotted form. The session's script side (engine/net.h)
// fills the client table and handles what the ring holds.
#include <cstdint>

#include "platform/puti.h"
#include "platform/types.h"

enum {
    NET_PACKET_SIZE = 256,
    NET_PAYLOAD_SIZE = 216,
    NET_RING_SLOTS = 16,
    NET_MAX_CLIENTS = 16,
    NET_DEFAULT_PORT = 24610,
    NET_FIND_TICKS = 600,     // how long a join looks for the game by default (10 s)
    NET_FIND_TICKS_MIN = 60,  // and the bounds of a title's own wait limit
    NET_FIND_TICKS_MAX = 1800,
    NET_LOOPBACK_LIMIT = 1024, // packets to itself waiting for room in the ring
    NET_DROPPED_MAX = 64,      // peers whose connection this machine ended
    // The `unused` field of a packet the transport makes itself when a
    // connection ends (a leave in that client's name); never from the wire.
    NET_CONNECTION_ENDED = 1,
};

// The 256-byte unit of the session. On the wire it is written field by
// field, little-endian (pnut_packet_to_bytes); in memory it is this record.
struct NetPacket {
    int32_t one;              // always 1
    int32_t destination;      // net id (not filled in broadcasts)
    int32_t sender;           // net id
    int32_t send_time;        // the sender's Ticks plus its clock offset
    int32_t receive_time;     // the receiver's, set on arrival
    int32_t type;             // 0-12
    int32_t length;           // payload bytes
    int32_t sender_player;    // set by the transport
    int32_t receiver_player;  // set by the transport (0 for a broadcast)
    int32_t unused;           // not read from the wire; NET_CONNECTION_ENDED, see above
    uint8_t payload[NET_PAYLOAD_SIZE];
};
void pnut_packet_to_bytes(const NetPacket *p, uint8_t out[NET_PACKET_SIZE]);
void pnut_packet_from_bytes(const uint8_t in[NET_PACKET_SIZE], NetPacket *p);

// Packets received and not yet handled, oldest first.
struct NetRing {
    int32_t last_sender;  // sender net id of the packet last put in
    int32_t waiting;
    int32_t read_index;   // starts at -1
    int32_t write_index;  // starts at 0
    NetPacket packets[NET_RING_SLOTS];
};

struct NetClient {
    int32_t net_id;   // -1 for a free entry when hosting starts
    int32_t latency;  // 0 at join; nothing measures it
    int32_t zero[2];
    int32_t ready;    // catch-up ready flag
    int32_t player;   // transport player id
    uint8_t unused[12];
};
// The host's table; entries 0..count-1 are in use.
struct NetClientTable {
    uint16_t seed;  // the session seed, 1..64000, drawn when hosting starts
    int32_t zero;
    int32_t count;
    NetClient entries[NET_MAX_CLIENTS];
};

struct PnutEndpoint;

// What exists while networking is on.
struct NetSession {
    int32_t is_host;
    int32_t pumping;       // a packet loop runs: the frame update's step stays out
    int32_t own_id;
    int32_t host_id;
    int32_t wait_limit;    // Ticks, from netconnect
    int32_t kept_number;   // netconnect's third argument, kept, not used
    int32_t clock_offset;  // Ticks to add to the own Ticks for the session clock
    int32_t message_sender;  // sender net id of the packet being handled (0 before any)
    RandomState random;    // the session generator
    NetRing ring;
    NetClientTable *clients;  // the host's, else null
    uint32_t own_player;
    uint32_t host_player;
    PnutEndpoint *endpoint;  // null without a transport session
    // Packets to this machine that found the ring full, in order.
    NetPacket *loopback;
    int32_t loopback_count;
    // The connection to the host is gone; networking ends once the packets
    // that came before are handled.
    int32_t host_lost;
    // Transport players whose connection this machine ended for a bad
    // packet: what they still had in flight is not taken.
    uint32_t dropped[NET_DROPPED_MAX];
    int32_t dropped_count;
};

// The session while networking is on, else null.
extern NetSession *net_session;

// ---- the transport beneath: the host's TCP endpoints, or a test's fake ----
enum { PNUT_PACKET = 1, PNUT_JOINED = 2, PNUT_LEFT = 3, PNUT_LOST = 4, PNUT_REFUSED = 5 };
struct PnutEvent {
    int kind;
    uint32_t player;   // the transport player of the connection
    uint32_t net_id;   // the net id that connection was bound to
    int error;         // errno of a refusal
    uint8_t packet[NET_PACKET_SIZE];
};
struct PnutIdentity {
    uint8_t app_id[16];
    uint32_t net_id;
    char name[201];
};
struct PnutTransport {
    PnutEndpoint *(*host)(uint32_t address, uint16_t port, const PnutIdentity *me, int *error);
    PnutEndpoint *(*join)(uint32_t address, uint16_t port, const PnutIdentity *me, int *error);
    void (*close)(PnutEndpoint *e);
    bool (*take)(PnutEndpoint *e, PnutEvent *out);
    // Blocks until an event waits or the host clock reaches the deadline.
    bool (*wait)(PnutEndpoint *e, uint64_t deadline_ms);
    int (*send)(PnutEndpoint *e, uint32_t player, const uint8_t packet[NET_PACKET_SIZE]);
    uint32_t (*own_player)(PnutEndpoint *e);
    uint32_t (*player_of)(PnutEndpoint *e, uint32_t net_id);
    // Ends the connection of that player.
    void (*drop)(PnutEndpoint *e, uint32_t player);
};
// The transport in use (the host's TCP transport unless a test put another).
extern PnutTransport pnut_transport;
void pnut_use_transport(const PnutTransport *t);  // null: the host's again
// The clock the session reads (puti_get_ticks; tests give machines their own).
extern Ticks (*pnut_ticks)(void);
// The application id both ends of a session must share.
extern const uint8_t pnut_app_id[16];

// ---- networking on and off ----
// Sets networking on (the session made, own id = this machine's address)
// and hosts when host_id is that address, else finds and joins the game at
// host_id, waiting for it at most find_ticks (kept within
// NET_FIND_TICKS_MIN..NET_FIND_TICKS_MAX). The wait keeps menus and the
// quit signals answering. A failure is shown in a box that says why, with
// its code, and leaves networking off (a quit asked for meanwhile ends the
// wait without a box).
void pnut_connect(int32_t host_id, Ticks find_ticks = NET_FIND_TICKS);
// Networking off: the session, its ring and table freed.
void pnut_close();
bool pnut_networking_on();

// ---- packets ----
// Takes what the transport received into the ring, while it has room. On a
// host a packet whose sender field is not the net id its connection was
// bound to is dropped. A client that lost the host ends networking here,
// once what the host sent before it went has been handled.
void pnut_receive_all();
// One packet, to its destination: this machine itself through its own ring;
// on a host a client of the table (type 9 and 12 also to a connection not in
// the table); on a client always the host.
void pnut_send(NetPacket *p);
// A host's broadcast: every entry of the client table, itself included.
void pnut_send_all(NetPacket *p);
// Blocks until the transport has something or the next tick comes (a
// session without a transport just waits for the tick).
void pnut_wait_next_tick();
// For a packet loop that waits: lets a pending menu command through to the
// event queue; true when the user or a signal asked the program to quit.
bool pnut_quit_requested();
// The box of a join whose game connected but never accepted it.
void pnut_show_join_unanswered(int32_t host_id);
// Ends the connection of a peer that sent what it must not (a client's
// connection on a host, the host's on a client) and tells it on stderr,
// once per peer; what it still had in flight is dropped. `why` says what
// it sent.
void pnut_drop_peer(uint32_t player, int32_t net_id, const char *why);
// Ring: put one in (false when full), take the oldest out (false when none).
bool pnut_ring_put(NetRing *ring, const NetPacket *p);
bool pnut_ring_take(NetRing *ring, NetPacket *out);
void pnut_ring_reset(NetRing *ring);

// ---- players ----
void pnut_become_host();
// Host: the client's entry keeps that transport player (nothing when the id
// is not a client). Client: the host's player.
void pnut_bind_client_player(int32_t client_id, uint32_t player);
void pnut_bind_host_player(uint32_t player);
// Index of that client in the host's table; -1 when absent or not hosting.
int32_t pnut_client_index(int32_t net_id);

// ---- addresses ----
void pnut_format_address(int32_t net_id, PString *out);
int32_t pnut_parse_address(const PString *text);
// This machine's net id: the --net-address switch, else the setting
// "net.address", else the first IPv4 address of the host name (a 127.x one
// replaced by the first up interface that is not loopback, if any); 0 when
// there is none.
int32_t pnut_local_address();
// The --net-address switch (null or empty: none).
void pnut_set_address_override(const char *dotted);
struct PnutInterface {
    uint32_t address;
    bool up;
    bool loopback;
};
// The rule above for the name's address (0: none) and the interfaces.
int32_t pnut_choose_address(uint32_t name_address, const PnutInterface *interfaces, int count);
// The user's login name (at most 200 characters), "unknown" when unreadable.
void pnut_player_name(char out[201]);
// The port of sessions: the setting "net.port", else 24610.
uint16_t pnut_port();
