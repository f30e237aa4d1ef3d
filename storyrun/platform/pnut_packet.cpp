// The packet's wire image and the receive ring.
#include <cstring>

#include "host/bytes.h"
#include "platform/pnut.h"

// The ten header fields take bytes 0 to 39 as 32-bit little-endian integers and the payload
// follows at 40. The array order is the wire order, so it must stay identical to the one in
// pnut_packet_from_bytes.
void pnut_packet_to_bytes(const NetPacket *p, uint8_t out[NET_PACKET_SIZE]) {
    const int32_t fields[10] = {p->one,    p->destination, p->sender,        p->send_time,       p->receive_time,
                                p->type,   p->length,      p->sender_player, p->receiver_player, p->unused};
    for (int i = 0; i < 10; i++) le_store_i32(out + 4 * i, fields[i]);
    std::memcpy(out + 40, p->payload, NET_PAYLOAD_SIZE);
}

void pnut_packet_from_bytes(const uint8_t in[NET_PACKET_SIZE], NetPacket *p) {
    int32_t *fields[10] = {&p->one,  &p->destination, &p->sender,        &p->send_time,       &p->receive_time,
                           &p->type, &p->length,      &p->sender_player, &p->receiver_player, &p->unused};
    for (int i = 0; i < 10; i++) *fields[i] = le_load_i32(in + 4 * i);
    std::memcpy(p->payload, in + 40, NET_PAYLOAD_SIZE);
}

void pnut_ring_reset(NetRing *ring) {
    std::memset(ring, 0, sizeof *ring);
    // read_index names the slot taken last, not the next one. Starting at -1 makes the first take
    // step to slot 0, which is where the first put writes.
    ring->read_index = -1;
    ring->write_index = 0;
}

bool pnut_ring_put(NetRing *ring, const NetPacket *p) {
    // A full ring refuses the new packet and keeps the queued ones; last_sender stays unchanged
    // too.
    if (ring->waiting >= NET_RING_SLOTS) return false;
    ring->packets[ring->write_index] = *p;
    ring->waiting++;
    ring->write_index = (ring->write_index + 1) % NET_RING_SLOTS;
    ring->last_sender = p->sender;
    return true;
}

bool pnut_ring_take(NetRing *ring, NetPacket *out) {
    if (ring->waiting <= 0) return false;
    ring->read_index = (ring->read_index + 1) % NET_RING_SLOTS;
    ring->waiting--;
    *out = ring->packets[ring->read_index];
    return true;
}
