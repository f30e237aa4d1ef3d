// Endpoints on loopback with their I/O threads, on the real clock: joining,
// packets both ways, refusals, a host that goes away, a flood that waits in
// order and a peer that stops reading. Each test has 127.x addresses of its
// own and a port the system chose.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "../../support/eventually.h"
#include "host/bytes.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/net.h"

namespace {

constexpr uint32_t addr(int a, int b, int c, int d) {
    return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16) |
           (static_cast<uint32_t>(d) << 24);
}

const uint8_t k_app[16] = {0x5E, 0x10, 0x0D, 0x21, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

host_net_identity who(uint32_t id, const char *name, const uint8_t *app = k_app) {
    host_net_identity me{};
    std::memcpy(me.app_id, app, 16);
    me.net_id = id;
    std::strncpy(me.name, name, HOST_NET_NAME_MAX);
    return me;
}

void fill(uint8_t *p, uint32_t tag) {
    std::memset(p, 0, HOST_NET_PACKET_SIZE);
    le_store_u32(p, tag);
    p[255] = static_cast<uint8_t>(tag);
}

class HostNet : public ::testing::Test {
protected:
    void SetUp() override {
        host_init(nullptr);
        host_clock_use_virtual(false);
        // Joiners here that never send a packet stay, however slow the
        // machine; the tests of the time limits shorten it themselves.
        host_net_set_hello_limit_ms(600000);
    }
    void TearDown() override {
        for (host_net *n : open) host_net_close(n);
        host_net_set_hello_limit_ms(0);
    }
    host_net *track(host_net *n) {
        if (n) open.push_back(n);
        return n;
    }
    host_net *start_host(uint32_t address, const char *name = "host") {
        host_net_identity me = who(address, name);
        int error = 0;
        host_net *n = track(host_net_host(address, 0, &me, &error));
        EXPECT_NE(n, nullptr) << "cannot listen: " << std::strerror(error);
        return n;
    }
    host_net *join(host_net *host, uint32_t target, uint32_t own, const uint8_t *app = k_app) {
        host_net_identity me = who(own, "joiner", app);
        int error = 0;
        host_net *n = track(host_net_join(target, host_net_port(host), &me, &error));
        EXPECT_NE(n, nullptr) << std::strerror(error);
        return n;
    }
    void forget(host_net *n) {
        for (auto &o : open)
            if (o == n) o = nullptr;
        host_net_close(n);
    }
    // The next event, waited for in real time with a generous limit.
    static host_net_event next(host_net *n) {
        host_net_event e{};
        e.kind = 0;
        if (host_net_wait(n, host_clock_ms() + 30000)) host_net_take(n, &e);
        return e;
    }
    std::vector<host_net *> open;
};

TEST_F(HostNet, JoinersGetPlayersInJoinOrderAndPacketsGoBothWaysWithTheirSenders) {
    const uint32_t h = addr(127, 0, 41, 1), a = addr(127, 0, 41, 2), b = addr(127, 0, 41, 3);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host_net_own_player(host), 1u);
    host_net *ja = join(host, h, a);
    host_net_event e = next(ja);
    ASSERT_EQ(e.kind, HOST_NET_JOINED);
    EXPECT_EQ(e.net_id, h);
    EXPECT_EQ(e.player, 1u);
    EXPECT_EQ(host_net_own_player(ja), 2u);
    host_net *jb = join(host, h, b);
    ASSERT_EQ(next(jb).kind, HOST_NET_JOINED);
    EXPECT_EQ(host_net_own_player(jb), 3u);
    EXPECT_EQ(host_net_player_of(host, a), 2u);
    EXPECT_EQ(host_net_player_of(host, b), 3u);
    EXPECT_EQ(host_net_player_of(host, addr(127, 0, 41, 9)), 0u);

    uint8_t p[HOST_NET_PACKET_SIZE];
    fill(p, 0xB0B);
    ASSERT_EQ(host_net_send(jb, 1, p), 0);
    fill(p, 0xA1);
    ASSERT_EQ(host_net_send(ja, 1, p), 0);
    // Two joiners: each packet carries the player and net id of its own
    // connection, whatever order the two arrive in.
    for (int i = 0; i < 2; i++) {
        e = next(host);
        ASSERT_EQ(e.kind, HOST_NET_PACKET);
        const uint32_t tag = le_load_u32(e.packet);
        if (tag == 0xB0B) {
            EXPECT_EQ(e.player, 3u);
            EXPECT_EQ(e.net_id, b);
        } else {
            EXPECT_EQ(tag, 0xA1u);
            EXPECT_EQ(e.player, 2u);
            EXPECT_EQ(e.net_id, a);
        }
        EXPECT_EQ(e.packet[255], static_cast<uint8_t>(tag));
    }
    fill(p, 77);
    ASSERT_EQ(host_net_send(host, 3, p), 0);
    e = next(jb);
    ASSERT_EQ(e.kind, HOST_NET_PACKET);
    EXPECT_EQ(le_load_u32(e.packet), 77u);
    EXPECT_EQ(e.player, 1u);
    EXPECT_EQ(e.net_id, h);
    EXPECT_EQ(host_net_send(host, 9, p), -1);  // no such player
    EXPECT_EQ(host_net_waiting(ja), 0u);
}

TEST_F(HostNet, AHelloInAnotherNameOrAnotherApplicationIsRefused) {
    const uint32_t h = addr(127, 0, 42, 1), a = addr(127, 0, 42, 2);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    host_net *first = join(host, h, a);
    ASSERT_EQ(next(first).kind, HOST_NET_JOINED);

    uint8_t other_app[16];
    std::memcpy(other_app, k_app, 16);
    other_app[15] ^= 1;
    struct Case {
        const char *what;
        uint32_t own;
        const uint8_t *app;
    } cases[] = {
        {"the host's own id", h, k_app},
        {"an id another connection holds", a, k_app},
        {"another application", addr(127, 0, 42, 3), other_app},
    };
    for (const Case &c : cases) {
        host_net *j = join(host, h, c.own, c.app);
        host_net_event e = next(j);
        EXPECT_EQ(e.kind, HOST_NET_REFUSED) << c.what;
        EXPECT_NE(e.error, 0) << c.what;
        EXPECT_EQ(host_net_own_player(j), 0u) << c.what;
    }
    EXPECT_EQ(host_net_player_of(host, a), 2u);  // the first keeps its place
    // Refused hellos took no player id; a leave frees none for reuse.
    forget(first);
    host_net_event left = next(host);
    EXPECT_EQ(left.kind, HOST_NET_LEFT);
    EXPECT_EQ(left.player, 2u);
    EXPECT_EQ(left.net_id, a);
    host_net *again = join(host, h, a);
    ASSERT_EQ(next(again).kind, HOST_NET_JOINED);
    EXPECT_EQ(host_net_own_player(again), 3u);
}

TEST_F(HostNet, NobodyListeningIsRefusedAtOnce) {
    // A port that was free a moment ago on an address of this test alone.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    le_store_u32(&a.sin_addr.s_addr, addr(127, 0, 43, 1));
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(&a), &len), 0);
    ::close(s);
    host_net_identity me = who(addr(127, 0, 43, 2), "j");
    int error = 0;
    host_net *j = track(host_net_join(addr(127, 0, 43, 1), ntohs(a.sin_port), &me, &error));
    ASSERT_NE(j, nullptr);
    host_net_event e = next(j);
    EXPECT_EQ(e.kind, HOST_NET_REFUSED);
    EXPECT_EQ(e.error, ECONNREFUSED);
}

TEST_F(HostNet, GarbageFromAPeerClosesItsConnectionAndNothingReachesTheInbox) {
    const uint32_t h = addr(127, 0, 44, 1);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(host_net_port(host));
    le_store_u32(&a.sin_addr.s_addr, h);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // A packet before any hello: refused, the connection closed.
    uint8_t frame[HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE], p[HOST_NET_PACKET_SIZE];
    fill(p, 1);
    const size_t n = host_net_write_packet(frame, p);
    ASSERT_EQ(::send(s, frame, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    char byte;
    EXPECT_EQ(::recv(s, &byte, 1, 0), 0);  // EOF: the host hung up
    ::close(s);
    EXPECT_EQ(host_net_waiting(host), 0u);
}

TEST_F(HostNet, AClosingHostDeliversWhatItQueuedThenTheJoinerLosesIt) {
    const uint32_t h = addr(127, 0, 45, 1), a = addr(127, 0, 45, 2);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    host_net *j = join(host, h, a);
    ASSERT_EQ(next(j).kind, HOST_NET_JOINED);
    ASSERT_TRUE(eventually([&] { return host_net_player_of(host, a) == 2; }));
    uint8_t p[HOST_NET_PACKET_SIZE];
    fill(p, 11);
    ASSERT_EQ(host_net_send(host, 2, p), 0);
    forget(host);
    host_net_event e = next(j);
    ASSERT_EQ(e.kind, HOST_NET_PACKET);
    EXPECT_EQ(le_load_u32(e.packet), 11u);
    EXPECT_EQ(next(j).kind, HOST_NET_LOST);
    EXPECT_EQ(host_net_send(j, 1, p), -1);
}

TEST_F(HostNet, AFloodWaitsInTheSocketsAndArrivesWholeAndInOrder) {
    const uint32_t h = addr(127, 0, 46, 1), a = addr(127, 0, 46, 2);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    host_net *j = join(host, h, a);
    ASSERT_EQ(next(j).kind, HOST_NET_JOINED);
    // Far more than the inbox holds, sent before the host takes any.
    constexpr uint32_t k_count = 3000;
    uint8_t p[HOST_NET_PACKET_SIZE];
    for (uint32_t i = 0; i < k_count; i++) {
        fill(p, i);
        ASSERT_EQ(host_net_send(j, 1, p), 0);
    }
    ASSERT_TRUE(eventually([&] { return host_net_waiting(host) >= 1000; }));
    EXPECT_LE(host_net_waiting(host), 1100u);  // bounded: the rest waits in the sockets
    for (uint32_t i = 0; i < k_count; i++) {
        host_net_event e = next(host);
        ASSERT_EQ(e.kind, HOST_NET_PACKET) << i;
        ASSERT_EQ(le_load_u32(e.packet), i);
    }
}

TEST_F(HostNet, APeerThatStopsReadingIsDroppedOnceAMegabyteWaitsForIt) {
    const uint32_t h = addr(127, 0, 47, 1), a = addr(127, 0, 47, 2);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    // A peer that says hello and then never reads.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // From its own address: the host names it by that.
    sockaddr_in own{};
    own.sin_family = AF_INET;
    le_store_u32(&own.sin_addr.s_addr, a);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&own), sizeof own), 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(host_net_port(host));
    le_store_u32(&sa.sin_addr.s_addr, h);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    uint8_t hello[HOST_NET_FRAME_HEADER + HOST_NET_HELLO_SIZE];
    const size_t n = host_net_write_hello(hello, HOST_NET_KIND_HELLO, k_app, a, 0, "mute");
    ASSERT_EQ(::send(s, hello, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    ASSERT_TRUE(eventually([&] { return host_net_player_of(host, a) == 2; }));
    uint8_t p[HOST_NET_PACKET_SIZE];
    fill(p, 5);
    size_t sent = 0;
    while (host_net_send(host, 2, p) == 0) {
        sent++;
        ASSERT_LT(sent, 200000u) << "never dropped";
    }
    // Dropped only when the next frame would take the queue past 1 MB.
    EXPECT_GT((sent + 1) * 268, static_cast<size_t>(HOST_NET_MAX_QUEUED));
    host_net_event e = next(host);
    EXPECT_EQ(e.kind, HOST_NET_LEFT);
    EXPECT_EQ(e.player, 2u);
    EXPECT_EQ(host_net_player_of(host, a), 0u);
    ::close(s);
}

TEST_F(HostNet, ThePlayerLimitIsSixtyFourWithTheHost) {
    const uint32_t h = addr(127, 0, 48, 1);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    for (int i = 0; i < 63; i++) {
        host_net *j = join(host, h, addr(127, 0, 48, 10 + i));
        ASSERT_EQ(next(j).kind, HOST_NET_JOINED) << i;
        EXPECT_EQ(host_net_own_player(j), static_cast<uint32_t>(i + 2));
    }
    host_net *extra = join(host, h, addr(127, 0, 48, 200));
    EXPECT_EQ(next(extra).kind, HOST_NET_REFUSED);
}

// A raw connection from `from` to the host that says nothing.
int idle_connection(host_net *host, uint32_t to, uint32_t from) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    le_store_u32(&own.sin_addr.s_addr, from);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&own), sizeof own), 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(host_net_port(host));
    le_store_u32(&sa.sin_addr.s_addr, to);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    return s;
}

// Whether the host has closed that connection (without waiting).
bool closed_by_host(int s) {
    char c;
    const ssize_t n = ::recv(s, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

TEST_F(HostNet, ConnectionsThatNeverSayHelloNeitherKeepJoinersOutNorStay) {
    const uint32_t h = addr(127, 48, 4, 1);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    // 128 connections from as many addresses fill every place and say
    // nothing: a joiner still gets in, in the place of the oldest.
    std::vector<int> idle;
    for (int i = 0; i < 128; i++) idle.push_back(idle_connection(host, h, addr(127, 48, 40, 1 + i)));
    host_net *j = join(host, h, addr(127, 48, 41, 1));
    EXPECT_EQ(next(j).kind, HOST_NET_JOINED);
    uint8_t p[HOST_NET_PACKET_SIZE];
    fill(p, 1);
    ASSERT_EQ(host_net_send(j, HOST_NET_HOST_PLAYER, p), 0);
    EXPECT_EQ(next(host).kind, HOST_NET_PACKET);
    EXPECT_TRUE(eventually([&] { return closed_by_host(idle.front()); }));
    // One address may have four connections saying hello at once; the
    // fifth and sixth are closed at once.
    std::vector<int> same;
    for (int i = 0; i < 6; i++) same.push_back(idle_connection(host, h, addr(127, 48, 42, 1)));
    EXPECT_TRUE(eventually([&] { return closed_by_host(same[4]) && closed_by_host(same[5]); }));
    for (int i = 0; i < 4; i++) EXPECT_FALSE(closed_by_host(same[static_cast<size_t>(i)])) << i;
    // Once the time to say hello is short, every silent connection goes;
    // the joined one stays.
    host_net_set_hello_limit_ms(200);
    const int late = idle_connection(host, h, addr(127, 48, 43, 1));
    EXPECT_TRUE(eventually([&] {
        for (int s : same)
            if (!closed_by_host(s)) return false;
        return closed_by_host(late) && closed_by_host(idle.back());
    }));
    EXPECT_EQ(host_net_player_of(host, addr(127, 48, 41, 1)), 2u);
    for (int s : idle) ::close(s);
    for (int s : same) ::close(s);
    ::close(late);
}

TEST_F(HostNet, AWelcomedConnectionThatNeverSendsAPacketIsClosedInTime) {
    const uint32_t h = addr(127, 48, 44, 1);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    host_net_set_hello_limit_ms(200);
    uint8_t hello[HOST_NET_FRAME_HEADER + HOST_NET_HELLO_SIZE];
    // One says hello and nothing more; the other sends a packet at once.
    const int mute = idle_connection(host, h, addr(127, 48, 44, 2));
    const int talker = idle_connection(host, h, addr(127, 48, 44, 3));
    for (int s : {mute, talker}) {
        const size_t n = host_net_write_hello(hello, HOST_NET_KIND_HELLO, k_app, 0, 0, "peer");
        ASSERT_EQ(::send(s, hello, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    }
    uint8_t p[HOST_NET_PACKET_SIZE];
    fill(p, 9);
    uint8_t frame[HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE];
    const size_t n = host_net_write_packet(frame, p);
    ASSERT_EQ(::send(talker, frame, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    // The mute one leaves; the talker's packet arrives and it stays.
    bool left = false, heard = false;
    ASSERT_TRUE(eventually([&] {
        host_net_event e;
        while (host_net_take(host, &e)) {
            if (e.kind == HOST_NET_LEFT) {
                EXPECT_EQ(e.net_id, addr(127, 48, 44, 2));
                left = true;
            }
            if (e.kind == HOST_NET_PACKET) heard = e.net_id == addr(127, 48, 44, 3);
        }
        return left && heard;
    }));
    EXPECT_TRUE(eventually([&] { return closed_by_host(mute); }));
    EXPECT_NE(host_net_player_of(host, addr(127, 48, 44, 3)), 0u);
    EXPECT_FALSE(closed_by_host(talker));
    ::close(mute);
    ::close(talker);
}

TEST_F(HostNet, AJoinerIsNamedByItsConnectionsAddressAndADroppedOneLeaves) {
    const uint32_t h = addr(127, 48, 5, 1);
    host_net *host = start_host(h);
    ASSERT_NE(host, nullptr);
    // A raw peer at .3 whose hello claims .2.
    int s = idle_connection(host, h, addr(127, 48, 5, 3));
    uint8_t hello[HOST_NET_FRAME_HEADER + HOST_NET_HELLO_SIZE];
    const size_t n = host_net_write_hello(hello, HOST_NET_KIND_HELLO, k_app, addr(127, 48, 5, 2), 0, "evil");
    ASSERT_EQ(::send(s, hello, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    ASSERT_TRUE(eventually([&] { return host_net_player_of(host, addr(127, 48, 5, 3)) == 2; }));
    EXPECT_EQ(host_net_player_of(host, addr(127, 48, 5, 2)), 0u);
    // The real .2 joins as itself.
    host_net *real = join(host, h, addr(127, 48, 5, 2));
    EXPECT_EQ(next(real).kind, HOST_NET_JOINED);
    EXPECT_EQ(host_net_player_of(host, addr(127, 48, 5, 2)), 3u);
    // Dropping a player ends its connection: it leaves.
    host_net_drop(host, 2);
    host_net_event e = next(host);
    EXPECT_EQ(e.kind, HOST_NET_LEFT);
    EXPECT_EQ(e.player, 2u);
    EXPECT_EQ(e.net_id, addr(127, 48, 5, 3));
    EXPECT_TRUE(eventually([&] { return closed_by_host(s); }));
    ::close(s);
}

}  // namespace
