// The frame reader: what it takes, what it waits for, what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "host/net.h"

namespace {

// Builds good frames with the writers, then hands them to the reader whole, cut short or spoiled.
// The reader answers the length of the frame it took, 0 when more bytes are needed, or -1 when the
// bytes can never become a frame. A frame is a 12-byte header (magic, version, kind, body length)
// followed by its body, and the offsets used in the tests follow from that.
const uint8_t k_app[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The buffer is made at full size for the writer and then cut to the length it reports, so size()
// is the length of the written frame.
std::vector<uint8_t> hello(int kind = HOST_NET_KIND_HELLO, const char *name = "ann") {
    std::vector<uint8_t> f(HOST_NET_FRAME_HEADER + HOST_NET_HELLO_SIZE);
    f.resize(host_net_write_hello(f.data(), kind, k_app, 0x0300007F, 7, name));
    return f;
}

std::vector<uint8_t> packet(uint8_t fill = 0xA5) {
    uint8_t p[HOST_NET_PACKET_SIZE];
    std::memset(p, fill, sizeof p);
    // The first and last bytes differ from the fill, so a body shifted or cut by one byte shows.
    p[0] = 1;
    p[255] = 0x5A;
    std::vector<uint8_t> f(HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE);
    f.resize(host_net_write_packet(f.data(), p));
    return f;
}

TEST(HostNetFrame, HeaderBytesAreMagicVersionKindAndExactBodyLength) {
    const std::vector<uint8_t> f = packet();
    // 12 bytes of header and 256 of packet.
    ASSERT_EQ(f.size(), 268u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.data()), 4), "PNRS");  // "SRNP" stored little-endian
    EXPECT_EQ(le_load_u16(&f[4]), 1);
    EXPECT_EQ(le_load_u16(&f[6]), HOST_NET_KIND_PACKET);
    EXPECT_EQ(le_load_u32(&f[8]), 256u);
    const std::vector<uint8_t> h = hello();
    // 12 + 225. The body keeps room for the longest name, so even "ann" gives the full size: 24
    // bytes of ids, 1 for the name's length and 200 for the name.
    ASSERT_EQ(h.size(), 237u);
    EXPECT_EQ(le_load_u32(&h[8]), 225u);
    EXPECT_EQ(h[12 + 24], 3);  // the name's length
}

TEST(HostNetFrame, ReadsBackWhatWasWritten) {
    host_net_frame f;
    std::vector<uint8_t> h = hello(HOST_NET_KIND_WELCOME, "a name");
    ASSERT_EQ(host_net_read_frame(h.data(), h.size(), &f), static_cast<long>(h.size()));
    EXPECT_EQ(f.kind, HOST_NET_KIND_WELCOME);
    EXPECT_EQ(std::memcmp(f.app_id, k_app, 16), 0);
    EXPECT_EQ(f.net_id, 0x0300007Fu);
    EXPECT_EQ(f.player, 7u);
    EXPECT_STREQ(f.name, "a name");

    std::vector<uint8_t> p = packet(0x11);
    p.insert(p.end(), h.begin(), h.end());  // a second frame behind: only the first is taken
    // The buffer holds 268 + 237 = 505 bytes, yet the answer is the first frame's length, which is
    // how far a caller moves on.
    ASSERT_EQ(host_net_read_frame(p.data(), p.size(), &f), 268);
    EXPECT_EQ(f.kind, HOST_NET_KIND_PACKET);
    EXPECT_EQ(f.packet[0], 1);
    EXPECT_EQ(f.packet[1], 0x11);
    EXPECT_EQ(f.packet[255], 0x5A);
}

// A stream may split a frame at any byte, so no prefix, not even an empty one, may be refused or
// taken.
TEST(HostNetFrame, EveryShortPrefixOfAGoodFrameAsksForMore) {
    host_net_frame f;
    for (const std::vector<uint8_t> &whole : {packet(), hello()})
        for (size_t n = 0; n < whole.size(); n++)
            EXPECT_EQ(host_net_read_frame(whole.data(), n, &f), 0) << "prefix of " << n << " bytes";
}

TEST(HostNetFrame, RefusesWhatCanNeverBeAFrame) {
    // Each spoil changes one field of a good frame, so that field alone must cause the refusal.
    // The name cases need from_hello, as a packet has no name length.
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> spoil;
        bool from_hello;
    };
    const Case cases[] = {
        {"wrong magic", [](std::vector<uint8_t> &f) { f[0] ^= 0xFF; }, false},
        {"wrong magic, last byte", [](std::vector<uint8_t> &f) { f[3] = 'X'; }, false},
        {"another version", [](std::vector<uint8_t> &f) { le_store_u16(&f[4], 2); }, false},
        {"unknown kind 0", [](std::vector<uint8_t> &f) { le_store_u16(&f[6], 0); }, false},
        {"unknown kind 4", [](std::vector<uint8_t> &f) { le_store_u16(&f[6], 4); }, false},
        {"packet one byte short", [](std::vector<uint8_t> &f) { le_store_u32(&f[8], 255); }, false},
        {"packet one byte long", [](std::vector<uint8_t> &f) { le_store_u32(&f[8], 257); }, false},
        {"packet claiming 4 GB", [](std::vector<uint8_t> &f) { le_store_u32(&f[8], 0xFFFFFFFF); }, false},
        {"hello with a packet's size", [](std::vector<uint8_t> &f) { le_store_u32(&f[8], 256); }, true},
        {"name longer than 200", [](std::vector<uint8_t> &f) { f[12 + 24] = 201; }, true},
        {"name length 255", [](std::vector<uint8_t> &f) { f[12 + 24] = 255; }, true},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> f = c.from_hello ? hello() : packet();
        c.spoil(f);
        host_net_frame out;
        EXPECT_EQ(host_net_read_frame(f.data(), f.size(), &out), -1) << c.what;
    }
    // A wrong magic is known from its first byte, a wrong version from the
    // first six: nothing more is awaited from such a peer.
    const uint8_t other[] = {'G', 'E', 'T'};
    host_net_frame out;
    // Only the 'G' is handed over.
    EXPECT_EQ(host_net_read_frame(other, 1, &out), -1);
    std::vector<uint8_t> v2 = packet();
    le_store_u16(&v2[4], 9);
    EXPECT_EQ(host_net_read_frame(v2.data(), 6, &out), -1);
}

TEST(HostNetFrame, ANameOfTwoHundredBytesIsKeptAndALongerOneCut) {
    // Different letters, so the second check cannot pass on a name left in f by the first read.
    const std::string n200(200, 'n'), n300(300, 'm');
    host_net_frame f;
    std::vector<uint8_t> h = hello(HOST_NET_KIND_HELLO, n200.c_str());
    ASSERT_GT(host_net_read_frame(h.data(), h.size(), &f), 0);
    EXPECT_EQ(std::string(f.name), n200);
    h = hello(HOST_NET_KIND_HELLO, n300.c_str());
    // The cut is made in writing: the frame read here is already a valid one with a 200-byte name.
    ASSERT_GT(host_net_read_frame(h.data(), h.size(), &f), 0);
    EXPECT_EQ(std::string(f.name), n300.substr(0, 200));
}

}  // namespace
