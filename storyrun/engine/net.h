#pragma once
// The network session's script side: the packet protocol between the host
// and its clients, the per-frame network step, the client table's upkeep
// and the script statements and functions. Every machine's Server Script
// hears the session's events ("openhost()", "addplayer(ID)", ...) and the
// mail other machines send. The transport and the session record are the
// platform's (platform/pnut.h).
#include <cstdint>

#include "platform/pnut.h"
#include "script_types.h"

// Packet types.
enum : int32_t {
    NET_MAIL = 0,
    NET_SYNC_REQUEST = 1,
    NET_SYNC_REPLY = 2,
    NET_CATCHUP_READY = 3,
    NET_CATCHUP_ACK = 4,
    NET_CATCHUP_GO = 5,
    NET_CATCHUP_CANCEL = 6,
    NET_JOIN = 7,
    NET_ACCEPTED = 8,
    NET_REFUSED = 9,
    NET_LEAVE = 10,
    NET_HOST_CLOSING = 11,
    NET_UNKNOWN_CLIENT = 12,
};
enum { NET_SYNC_TEXT = 30, NET_ACCEPTED_TEXT = 43, NET_MAIL_MAX = 215 };

// The frame update's network step: handles what waits, unless networking is
// off or a statement's own packet loop runs.
ScriptError net_pump();
// Starts hosting (from netconnect): the client table, "openhost()".
ScriptError net_open_host();
// Ends hosting (type 11 to all, "closehost()") and networking.
ScriptError net_close_host();
// Index of that client in the host's table; -1 when absent or not hosting.
int32_t net_client_index(int32_t net_id);
// Builds a packet from this machine and gives it to the transport.
void net_send_packet(int32_t destination, int32_t type, int32_t length, const uint8_t *payload);
// Handles one packet by type. Packets that would let a peer speak for
// another, or read past what they carry, are dropped (0); a packet of no
// known type ends its sender's connection; mail runs only as a call of
// literal arguments (see runt_send_mail_to_server) and is otherwise
// dropped. Nothing a peer sends is a script error here.
ScriptError net_dispatch_packet(const NetPacket *p);
// The same; *taken is false when the packet was dropped.
ScriptError net_dispatch_checked(const NetPacket *p, bool *taken);
// Whether a message text calls one of the handlers the session itself
// calls (openhost, openclient, addplayer, delplayer, closeclient,
// closehost): no machine may mail them.
bool net_is_session_event(const uint8_t *text, int32_t length);
// The handler-call text of the mail statements from the tokens at `call`
// (name, '(', arguments, ')'), each argument evaluated and written as the
// message console shows values; at most 215 characters (26 beyond).
ScriptError net_build_mail_text(ScriptContext *ctx, ScriptToken *call, VarTable *locals, PString *out,
                                 int32_t *count);

// The texts of the sync reply and the acceptance: fixed-width digit fields.
void net_sync_text(uint32_t ticks, uint32_t seed, int32_t position, uint8_t out[NET_SYNC_TEXT]);
void net_accepted_text(uint32_t host_id, uint32_t ticks, uint32_t seed, int32_t position,
                       uint8_t out[NET_ACCEPTED_TEXT]);
// Reads them back; false when the bytes are not such a text or the
// generator position is outside 0..54.
bool net_parse_sync_text(const uint8_t *text, uint32_t *ticks, uint32_t *seed, int32_t *position);
bool net_parse_accepted_text(const uint8_t *text, uint32_t *host_id, uint32_t *ticks, uint32_t *seed,
                             int32_t *position);

// Registers the 18 network words (once), puts net_pump in the frame
// update's network step and net_close_host in the main loop's close step.
void net_install();
