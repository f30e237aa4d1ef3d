// Net ids and their text, this machine's address rule, the packet image
// and the receive ring.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "host/bytes.h"
#include "platform/pnut.h"
#include "platform/puti_prefs.h"

namespace {

// Turns a counted string into a std::string, taking the length from the first byte and not from a
// terminator.
std::string text_of(const uint8_t *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

// Builds the counted string by hand. No terminator is written, so the parser has to stop at the
// count. The count is one byte, so s must not be longer than 255.
int32_t parse(const std::string &s) {
    PStringBuffer p;
    p[0] = static_cast<uint8_t>(s.size());
    std::memcpy(p + 1, s.data(), s.size());
    return pnut_parse_address(p);
}

TEST(PnutAddress, TextsAndNetIds) {
    // The first part of the text lands in the lowest byte: 192 + 43008 + 0 + 16777216 = 16820416.
    const int32_t expected = 192 + 168 * 256 + 0 * 65536 + 1 * 16777216;
    ASSERT_EQ(expected, 16820416);
    // Dot, dash, colon and comma all separate parts, and leading or repeated separators do not
    // create empty ones, so "..10...0.0.7" reads as 10.0.0.7. Parts that are absent count as zero,
    // and a part may begin with a space and a plus sign.
    struct Case {
        const char *text;
        int32_t id;
    } cases[] = {
        {"192.168.0.1", expected},
        {"10.0.0.7", 10 + 7 * 16777216},
        {"10-0-0-7", 10 + 7 * 16777216},
        {":10.0.0.7", 10 + 7 * 16777216},
        {"10,0:0.7", 10 + 7 * 16777216},
        {"..10...0.0.7", 10 + 7 * 16777216},
        {"10.0", 10},
        {"", 0},
        {"...", 0},
        {" +12.1", 12 + 256},
        {"7abc.2", 7 + 2 * 256},        // a part is read as far as its digits go
        {"1.2.3.4.5", 1 + 2 * 256 + 3 * 65536 + 4 * 16777216},  // the fifth is not read
        {"255.255.255.255", -1},
        // A part too large for 32 bits is held at the largest int32 before
        // the sum, which wraps: 2147483647 * 256 wraps to -256.
        {"0.99999999999", static_cast<int32_t>(0x7FFFFFFFu * 256u)},
        {"99999999999", INT32_MAX},
    };
    for (const Case &c : cases) EXPECT_EQ(parse(c.text), c.id) << c.text;

    PStringBuffer out;
    pnut_format_address(expected, out);
    EXPECT_EQ(text_of(out), "192.168.0.1");
    // All four bytes are 255 in -1, so formatting has to take the id apart as unsigned bytes and
    // print no sign.
    pnut_format_address(-1, out);
    EXPECT_EQ(text_of(out), "255.255.255.255");
    pnut_format_address(0, out);
    EXPECT_EQ(text_of(out), "0.0.0.0");
    EXPECT_EQ(parse("127.0.0.1"), 0x0100007F);
}

TEST(PnutAddress, TheOwnAddressRuleOverInterfaceLists) {
    const uint32_t loopback = 0x0100007F, lan = parse("192.168.1.20"), other = parse("10.1.1.1");
    const uint32_t loop2 = parse("127.0.1.1");
    // The two flags of an interface are up and loopback, in that order. In the second case {other,
    // false, false} is down, so the search passes over it and chooses lan. A name without an
    // address stays 0 even when a usable interface exists.
    struct Case {
        const char *what;
        uint32_t name;
        std::vector<PnutInterface> interfaces;
        uint32_t chosen;
    } cases[] = {
        {"the name's address when it is not loopback", lan, {{loopback, true, true}, {other, true, false}}, lan},
        {"a loopback name: the first up interface that is not loopback", loopback,
         {{loopback, true, true}, {other, false, false}, {lan, true, false}}, lan},
        {"127.0.1.1 is loopback too", loop2, {{other, true, false}}, other},
        {"only loopback interfaces: the name's address stays", loopback, {{loopback, true, true}}, loopback},
        {"no interfaces at all", loopback, {}, loopback},
        {"the name has no address", 0, {{lan, true, false}}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(static_cast<uint32_t>(pnut_choose_address(c.name, c.interfaces.data(),
                                                            static_cast<int>(c.interfaces.size()))),
                  c.chosen)
            << c.what;
}

TEST(PnutAddress, TheSwitchComesBeforeTheSettingWhichComesBeforeTheName) {
    puti_set_pref_text(nullptr, reinterpret_cast<const uint8_t *>("\x0B" "net.address"),
                       reinterpret_cast<const uint8_t *>("\x08" "10.2.3.4"));
    EXPECT_EQ(pnut_local_address(), parse("10.2.3.4"));
    pnut_set_address_override("127.0.0.9");
    EXPECT_EQ(pnut_local_address(), parse("127.0.0.9"));
    // A null override removes the switch, and the stored setting shows through again unchanged.
    pnut_set_address_override(nullptr);
    EXPECT_EQ(pnut_local_address(), parse("10.2.3.4"));
    puti_set_pref_text(nullptr, reinterpret_cast<const uint8_t *>("\x0B" "net.address"),
                       reinterpret_cast<const uint8_t *>("\x00"));
    // The largest port number is 65535, so 70000 falls back to the default, as 0 does below.
    puti_set_pref_number_c("net.port", 70000);  // not a port
    EXPECT_EQ(pnut_port(), NET_DEFAULT_PORT);
    puti_set_pref_number_c("net.port", 0);
    EXPECT_EQ(pnut_port(), NET_DEFAULT_PORT);
    puti_set_pref_number_c("net.port", 31000);
    EXPECT_EQ(pnut_port(), 31000);
    // Room for the longest name of 200 characters and its terminator.
    char name[201];
    pnut_player_name(name);
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_LE(std::strlen(name), 200u);
}

TEST(PnutPacket, TheImageIsLittleEndianFieldByFieldAndReadsBack) {
    NetPacket p{};
    p.one = 1;
    p.destination = 0x04030201;
    p.sender = -2;
    p.send_time = 0x11223344;
    p.receive_time = 5;
    p.type = 8;
    p.length = 43;
    p.sender_player = 2;
    p.receiver_player = 1;
    p.unused = 0;
    p.payload[0] = 'x';
    p.payload[215] = 'z';
    uint8_t b[NET_PACKET_SIZE];
    pnut_packet_to_bytes(&p, b);
    // Ten fields of four bytes make up the 40 byte head, each with its low byte first: 0x04030201
    // is stored as 1, 2, 3, 4 and -2 as FE FF FF FF.
    const uint8_t head[40] = {1, 0, 0, 0, 1, 2, 3, 4, 0xFE, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0,
                              8, 0, 0, 0, 43, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b, head, 40), 0);
    EXPECT_EQ(b[40], 'x');
    // The payload follows the head directly, so payload[215] sits at 40 + 215 = 255.
    EXPECT_EQ(b[255], 'z');
    // Left uninitialised on purpose of the comparison below: the images can only match if reading
    // back fills the whole packet.
    NetPacket q;
    pnut_packet_from_bytes(b, &q);
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}

TEST(PnutRing, SixteenPlacesOldestFirstWithWrap) {
    NetRing ring;
    pnut_ring_reset(&ring);
    EXPECT_EQ(ring.read_index, -1);
    EXPECT_EQ(ring.write_index, 0);
    NetPacket p{}, out{};
    // Three rounds through the places: order kept across the wrap.
    int32_t next_in = 0, next_out = 0;
    // Each round fills the ring until a put is refused, then takes ten. The rest stay in place, so
    // later rounds write past the end of the storage while older packets still wait. The sender
    // field serves as a running number that shows up a lost, doubled or reordered packet.
    for (int round = 0; round < 3; round++) {
        while (true) {
            p.sender = next_in;
            // A full ring refuses the packet and does not overwrite the oldest. The number is
            // raised only after a successful put, so the refused one is offered again in the next
            // round.
            if (!pnut_ring_put(&ring, &p)) break;
            EXPECT_EQ(ring.last_sender, next_in);
            next_in++;
        }
        EXPECT_EQ(ring.waiting, NET_RING_SLOTS);
        for (int i = 0; i < 10; i++) {
            ASSERT_TRUE(pnut_ring_take(&ring, &out));
            EXPECT_EQ(out.sender, next_out++);
        }
    }
    while (pnut_ring_take(&ring, &out)) EXPECT_EQ(out.sender, next_out++);
    EXPECT_EQ(next_out, next_in);
    EXPECT_EQ(ring.waiting, 0);
}

}  // namespace
