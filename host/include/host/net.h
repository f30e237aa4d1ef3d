#pragma once
// Network sessions over TCP: one machine hosts, the others join it, and
// they exchange fixed 256-byte packets. It stands in for the multiplayer
// layer the programs were written against.
//
// Machines are named by net ids: an IPv4 address as a 32-bit number whose
// lowest byte is the first number of the dotted form (127.0.0.2 is
// 0x0200007F).
//
// On the wire every frame is a 12-byte header {uint32 magic "SRNP",
// uint16 version 1, uint16 kind, uint32 body length} (little-endian) and a
// body of the kind's exact size:
//   hello   (1, joiner to host)  225 bytes: 16-byte application id, uint32
//           net id of the sender, uint32 0, uint8 name length (0..200),
//           200 name bytes;
//   welcome (2, host to joiner)  225 bytes: application id, uint32 net id of
//           the host, uint32 the joiner's new player id, the host's name;
//   packet  (3, either way)      256 bytes.
// A frame of another size, another magic or version, an unknown kind, a
// hello with another application id or a second hello closes the
// connection.
//
// A peer is outside input. A host names each joiner by the address its
// connection comes from, whatever net id the hello claims, so nobody joins
// or speaks in another machine's name; a joiner connects from its own net
// id's address when it can. A connection has HOST_NET_HELLO_LIMIT_MS to say
// hello, and as long again after the welcome to send its first packet; at
// most HOST_NET_PENDING_PER_ADDRESS connections of one address
// may be saying it at once; when every connection place is taken, the one
// that has waited longest without a hello makes room.
//
// Each endpoint has one I/O thread (poll, woken by an eventfd) that accepts,
// reads and writes. The calling thread sends packets (written at once when
// nothing is queued before them, else queued for the I/O thread) and takes
// events from an inbox; its waits block with a deadline on the host clock
// (on the real clock they also read what arrives, under the same lock).
#include <cstddef>
#include <cstdint>

enum {
    HOST_NET_PACKET_SIZE = 256,
    HOST_NET_NAME_MAX = 200,
    HOST_NET_MAX_PLAYERS = 64,   // the host and 63 others
    HOST_NET_HOST_PLAYER = 1,    // players are then 2, 3, ... in join order
    HOST_NET_FRAME_HEADER = 12,
    HOST_NET_HELLO_SIZE = 225,
    HOST_NET_HELLO_LIMIT_MS = 5000,
    HOST_NET_PENDING_PER_ADDRESS = 4,
};
// A peer that stops reading while this much is queued for it is dropped.
#define HOST_NET_MAX_QUEUED (1u << 20)

struct host_net_identity {
    uint8_t app_id[16];
    uint32_t net_id;                     // the sender's own net id
    char name[HOST_NET_NAME_MAX + 1];    // the player's name (cut at 200 bytes)
};

typedef struct host_net host_net;

// Opens a host listening at address:port (port 0: any free port). Null and
// *error = the errno of the failing call when it cannot listen.
host_net *host_net_host(uint32_t address, uint16_t port, const host_net_identity *me, int *error);
// Starts joining the host at address:port: connects, says hello and waits
// for the welcome in the background. The outcome arrives as an event
// (HOST_NET_JOINED or HOST_NET_REFUSED). Null and *error only when no socket
// can be made.
host_net *host_net_join(uint32_t address, uint16_t port, const host_net_identity *me, int *error);
// Flushes what is queued (for a short while), closes every connection and
// ends the I/O thread.
void host_net_close(host_net *n);

// The port a host listens on.
uint16_t host_net_port(const host_net *n);
// This endpoint's player id: 1 on a host; on a joiner the id the host gave,
// 0 until welcomed.
uint32_t host_net_own_player(const host_net *n);
// Host: the player of the live connection of this net id, 0 when none.
uint32_t host_net_player_of(host_net *n, uint32_t net_id);
// Ends the connection of that player (a peer that broke the protocol): a
// host's joiner then leaves (HOST_NET_LEFT), a joiner loses its host
// (HOST_NET_LOST). Nothing when no live connection has that player.
void host_net_drop(host_net *n, uint32_t player);
// The time a host gives a new connection to say hello (ms of the real
// clock; 0: HOST_NET_HELLO_LIMIT_MS). Tests shorten it.
void host_net_set_hello_limit_ms(uint32_t ms);

enum host_net_event_kind {
    HOST_NET_PACKET = 1,   // a packet from player (net id: its connection's)
    HOST_NET_JOINED = 2,   // joiner: the host welcomed us (player, net id: the host's)
    HOST_NET_LEFT = 3,     // host: a player's connection ended
    HOST_NET_LOST = 4,     // joiner: the connection to the host ended
    HOST_NET_REFUSED = 5,  // joiner: no connection or no welcome (error: errno)
};
struct host_net_event {
    int kind;
    uint32_t player;
    uint32_t net_id;
    int error;
    uint8_t packet[HOST_NET_PACKET_SIZE];
};

// Takes the oldest event; false when none waits. Never blocks.
bool host_net_take(host_net *n, host_net_event *out);
// Number of events waiting.
size_t host_net_waiting(host_net *n);
// Blocks until an event waits or the host clock reaches the deadline; true
// when one waits. On the virtual clock the endpoint first settles (a
// connection under way is made or refused, queued bytes are written) so
// that virtual time passes only once nothing is in flight here.
bool host_net_wait(host_net *n, uint64_t deadline_ms);
// Queues a packet for a player (a host's client, or a joiner's host). 0, or
// -1 when there is no such player (the packet is dropped).
int host_net_send(host_net *n, uint32_t player, const uint8_t packet[HOST_NET_PACKET_SIZE]);

// ---- frames (the I/O thread's reader, also for tests and fuzzing) ----
enum { HOST_NET_KIND_HELLO = 1, HOST_NET_KIND_WELCOME = 2, HOST_NET_KIND_PACKET = 3 };
struct host_net_frame {
    int kind;
    // hello and welcome
    uint8_t app_id[16];
    uint32_t net_id;
    uint32_t player;
    char name[HOST_NET_NAME_MAX + 1];
    // packet
    uint8_t packet[HOST_NET_PACKET_SIZE];
};
// Reads one frame from the start of data: the bytes it took (> 0), 0 when
// more bytes are needed, -1 when the bytes can never be a frame.
long host_net_read_frame(const uint8_t *data, size_t size, host_net_frame *out);
// Writes a frame; its size (12 + body).
size_t host_net_write_hello(uint8_t *out, int kind, const uint8_t app_id[16], uint32_t net_id, uint32_t player,
                            const char *name);
size_t host_net_write_packet(uint8_t *out, const uint8_t packet[HOST_NET_PACKET_SIZE]);

// ---- this machine ----
// The first IPv4 address of the machine's host name: 0, or errno-like
// non-zero when it has none.
int host_net_name_address(uint32_t *out);
struct host_net_interface {
    uint32_t address;
    bool up;
    bool loopback;
};
// The IPv4 addresses of the machine's interfaces in the system's order; the
// number written (at most max).
int host_net_interfaces(host_net_interface *out, int max);
// The user's login name into out (size bytes with its terminator); false
// when it cannot be read.
bool host_net_login_name(char *out, size_t size);
