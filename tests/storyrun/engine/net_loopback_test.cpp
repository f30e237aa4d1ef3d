// The hosting engine over real loopback sockets, with peers that speak the
// protocol from the test (hello, join, packets) as a hostile or crashing
// machine would: a client whose connection ends without a leave is gone
// from the table and the scripts hear it; a hello that claims another
// machine's address is named by its own. Each test has 127.48.x.y
// addresses of its own and a port the system chose.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../../support/eventually.h"
#include "host/bytes.h"
#include "host/net.h"
#include "net_fixture.h"
#include "platform/puti_prefs.h"

namespace {

uint32_t u(int32_t id) { return static_cast<uint32_t>(id); }

// A peer written in the test: a socket bound to its own address, the
// frames of the protocol, and what the host sent back.
struct Peer {
    int fd = -1;
    int32_t id = 0;
    std::vector<uint8_t> in;
    std::vector<NetPacket> got;
    bool welcomed = false;
    bool closed = false;

    Peer(int32_t own, int32_t host, uint16_t port) : id(own) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        le_store_u32(&a.sin_addr.s_addr, u(own));
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        sockaddr_in h{};
        h.sin_family = AF_INET;
        h.sin_port = htons(port);
        le_store_u32(&h.sin_addr.s_addr, u(host));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&h), sizeof h), 0);
    }
    ~Peer() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    void put(const uint8_t *bytes, size_t n) { ASSERT_EQ(::send(fd, bytes, n, MSG_NOSIGNAL), static_cast<ssize_t>(n)); }
    void hello(int32_t claimed) {
        uint8_t frame[HOST_NET_FRAME_HEADER + HOST_NET_HELLO_SIZE];
        put(frame, host_net_write_hello(frame, HOST_NET_KIND_HELLO, pnut_app_id, u(claimed), 0, "peer"));
    }
    void packet(int32_t type, int32_t sender, const std::string &mail = "") {
        NetPacket p{};
        p.one = 1;
        p.type = type;
        p.sender = sender;
        if (!mail.empty()) {
            p.payload[0] = static_cast<uint8_t>(mail.size());
            std::memcpy(p.payload + 1, mail.data(), mail.size());
            p.length = static_cast<int32_t>(mail.size()) + 1;
        }
        uint8_t bytes[NET_PACKET_SIZE];
        pnut_packet_to_bytes(&p, bytes);
        uint8_t frame[HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE];
        put(frame, host_net_write_packet(frame, bytes));
    }
    // Reads what has arrived, without waiting.
    void read() {
        uint8_t buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (fd < 0 || ::poll(&p, 1, 0) <= 0) return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed = true;
                return;
            }
            in.insert(in.end(), buffer, buffer + n);
            host_net_frame f;
            long used;
            while ((used = host_net_read_frame(in.data(), in.size(), &f)) > 0) {
                if (f.kind == HOST_NET_KIND_WELCOME) welcomed = true;
                if (f.kind == HOST_NET_KIND_PACKET) {
                    NetPacket q;
                    pnut_packet_from_bytes(f.packet, &q);
                    got.push_back(q);
                }
                in.erase(in.begin(), in.begin() + used);
            }
        }
    }
    bool accepted() const {
        for (const NetPacket &p : got)
            if (p.type == NET_ACCEPTED) return true;
        return false;
    }
};

// A port free on that address (an address of one test alone).
int free_port(int32_t address) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    le_store_u32(&a.sin_addr.s_addr, u(address));
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

class NetLoopback : public Net {
protected:
    void SetUp() override {
        Net::SetUp();
        pnut_use_transport(nullptr);
        pnut_ticks = puti_get_ticks;
        // The peers here say hello and join at once; a loaded machine must
        // not make the host's time limits close them.
        host_net_set_hello_limit_ms(600000);
    }
    void TearDown() override {
        host_net_set_hello_limit_ms(0);
        if (net_session) pnut_close();
        puti_set_pref_number_c("net.port", 0);
        Net::TearDown();
    }
    // This process hosts at `address`; the port it listens on.
    uint16_t host_at(int32_t address) {
        const int port = free_port(address);
        EXPECT_GT(port, 0);
        puti_set_pref_number_c("net.port", port);
        PStringBuffer dotted;
        pnut_format_address(address, dotted);
        pnut_set_address_override(std::string(reinterpret_cast<const char *>(dotted + 1), dotted[0]).c_str());
        EXPECT_EQ(send("host()"), 0);
        EXPECT_NE(net_session, nullptr);
        return static_cast<uint16_t>(port);
    }
    // Runs the host's network step until the condition holds.
    bool pump_until(const std::function<bool()> &cond) {
        return eventually([&] {
            EXPECT_EQ(net_pump(), 0);
            return cond();
        });
    }
    static size_t count(const std::string &what) {
        return static_cast<size_t>(std::count(g_net_messages.begin(), g_net_messages.end(), what));
    }
    // A peer that says hello and joins; true once the host accepted it.
    bool join(Peer &p, int32_t claimed) {
        p.hello(claimed);
        p.packet(NET_JOIN, claimed);
        return pump_until([&] {
            p.read();
            return p.accepted();
        });
    }
};

TEST_F(NetLoopback, AClientWhoseConnectionEndsWithoutALeaveIsGoneAndTheTableStaysOpen) {
    const int32_t host = ip(127, 48, 3, 1);
    const uint16_t port = host_at(host);
    // Fifteen clients join (the host is the sixteenth entry) and drop their
    // connection as a crash or a pulled cable does: no leave packet.
    for (int i = 0; i < 15; i++) {
        const int32_t id = ip(127, 48, 3, 10 + i);
        Peer p(id, host, port);
        ASSERT_TRUE(join(p, id)) << i;
        EXPECT_EQ(value("netclientcount()"), 2);
        p.close();
        ASSERT_TRUE(pump_until([&] { return count("?: delplayer(" + id_text(id) + ")") == 1; })) << messages();
        EXPECT_EQ(value("netclientcount()"), 1) << i;
    }
    EXPECT_EQ(count("?: addplayer(" + id_text(ip(127, 48, 3, 10)) + ")"), 1u);
    // Nothing was refused: the next joiner is accepted and no error waits.
    const int32_t late = ip(127, 48, 3, 200);
    Peer p(late, host, port);
    ASSERT_TRUE(join(p, late));
    EXPECT_EQ(count("?: addplayer(" + id_text(late) + ")"), 1u);
    EXPECT_EQ(value("netclientcount()"), 2);
    EXPECT_FALSE(runt_error_pending());
    // A client that leaves and then closes is told once.
    p.packet(NET_LEAVE, late);
    p.close();
    ASSERT_TRUE(pump_until([&] { return count("?: delplayer(" + id_text(late) + ")") == 1; }));
    for (int i = 0; i < 20; i++) EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(count("?: delplayer(" + id_text(late) + ")"), 1u);
    EXPECT_EQ(value("netclientcount()"), 1);
}

TEST_F(NetLoopback, AHelloClaimingAnotherAddressIsNamedByItsOwnAndTheRealOneStillJoins) {
    const int32_t host = ip(127, 48, 5, 1), real = ip(127, 48, 5, 2), spoofer = ip(127, 48, 5, 3);
    const uint16_t port = host_at(host);
    Peer evil(spoofer, host, port);
    ASSERT_TRUE(join(evil, real));  // says it is .2, comes from .3
    EXPECT_EQ(count("?: addplayer(" + id_text(spoofer) + ")"), 1u) << messages();
    EXPECT_EQ(count("?: addplayer(" + id_text(real) + ")"), 0u) << messages();
    // Its mail, written in .2's name, is .3's.
    evil.packet(NET_MAIL, real, "who(1)");
    ASSERT_TRUE(pump_until([&] { return count("?: who 1 " + id_text(spoofer)) == 1; })) << messages();
    // The real .2 is welcomed and joins in its own name.
    Peer good(real, host, port);
    ASSERT_TRUE(join(good, real));
    EXPECT_TRUE(good.welcomed);
    EXPECT_EQ(count("?: addplayer(" + id_text(real) + ")"), 1u) << messages();
    EXPECT_EQ(value("netclientcount()"), 3);
    EXPECT_EQ(value("netindextoclient(1)"), spoofer);
    EXPECT_EQ(value("netindextoclient(2)"), real);
}

TEST_F(NetLoopback, AnUnknownPacketFromAPeerThatOnlySaidHelloClosesItAndTheHostGoesOn) {
    const int32_t host = ip(127, 48, 1, 1), peer = ip(127, 48, 1, 2);
    const uint16_t port = host_at(host);
    Peer p(peer, host, port);
    p.hello(peer);
    ASSERT_TRUE(pump_until([&] {
        p.read();
        return p.welcomed;
    }));
    testing::internal::CaptureStderr();
    p.packet(13, peer);
    const bool closed = pump_until([&] {
        p.read();
        return p.closed;
    });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed);
    EXPECT_NE(told.find("unknown type 13 from 127.48.1.2"), std::string::npos) << told;
    EXPECT_FALSE(runt_error_pending());
    ASSERT_NE(net_session, nullptr);
    EXPECT_EQ(value("netclientcount()"), 1);
}

}  // namespace
