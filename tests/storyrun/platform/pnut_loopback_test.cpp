// Finding a game over real sockets on loopback, on the virtual clock: an
// address where something listens but never answers is waited out for
// exactly the find time; an address that refuses fails at once. Each test
// has 127.x addresses of its own and a port the system chose.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/box.h"
#include "host/bytes.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/log.h"
#include "platform/pnut.h"
#include "platform/puti.h"
#include "platform/puti_prefs.h"

namespace {

uint32_t addr(int a, int b, int c, int d) {
    return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16) |
           (static_cast<uint32_t>(d) << 24);
}

// A socket bound to address and a port of the system's choosing; listening
// when asked. Its port.
int bound(uint32_t address, bool listening, int *fd) {
    *fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    le_store_u32(&a.sin_addr.s_addr, address);
    if (::bind(*fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    if (listening && ::listen(*fd, 4) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(*fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

std::string last_box() {
    char line[2048] = {};
    const size_t n = host_log_count();
    if (n) host_log_entry(n - 1, line, sizeof line);
    // Box texts are wrapped at 40 characters; the log writes the breaks as \n.
    std::string text = line;
    for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, " ");
    return text;
}

class PnutLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        host_init(nullptr);
        host_clock_use_virtual(true);
        host_clock_claim();
        puti_init_utilities();
        host_log_clear();
    }
    void TearDown() override {
        pnut_close();
        pnut_set_address_override(nullptr);
    }
};

TEST_F(PnutLoopback, ASilentListenerKeepsTheFindWaitingExactlyItsTime) {
    int fd = -1;
    const int port = bound(addr(127, 0, 61, 1), true, &fd);
    ASSERT_GT(port, 0);
    puti_set_pref_number_c("net.port", port);
    pnut_set_address_override("127.0.61.2");
    host_box_script_push(HOST_ANSWER_OK);
    const Ticks before = puti_get_ticks();
    pnut_connect(static_cast<int32_t>(addr(127, 0, 61, 1)));
    EXPECT_EQ(puti_get_ticks() - before, NET_FIND_TICKS);
    EXPECT_NE(last_box().find("Could not join session: no one answered at 127.0.61.1:" + std::to_string(port) +
                              " (error 0x80004005)"),
              std::string::npos)
        << last_box();
    // A failed join leaves no session.
    EXPECT_FALSE(pnut_networking_on());
    ::close(fd);
}

TEST_F(PnutLoopback, ARefusedAddressFailsAtOnceWithTheBox) {
    int fd = -1;
    const int port = bound(addr(127, 0, 62, 1), false, &fd);
    ASSERT_GT(port, 0);
    ::close(fd);  // nobody listens there now
    puti_set_pref_number_c("net.port", port);
    pnut_set_address_override("127.0.62.2");
    host_box_script_push(HOST_ANSWER_OK);
    const Ticks before = puti_get_ticks();
    pnut_connect(static_cast<int32_t>(addr(127, 0, 62, 1)));
    EXPECT_LT(puti_get_ticks() - before, 2);
    EXPECT_NE(last_box().find("Could not join session: no one answered at 127.0.62.1:" + std::to_string(port) +
                              " (error 0x8007006F)"),
              std::string::npos)
        << last_box();
    EXPECT_FALSE(pnut_networking_on());
}

TEST_F(PnutLoopback, HostingWhereThePortIsTakenShowsTheHostBox) {
    int fd = -1;
    const int port = bound(addr(127, 0, 63, 1), true, &fd);
    ASSERT_GT(port, 0);
    puti_set_pref_number_c("net.port", port);
    pnut_set_address_override("127.0.63.1");
    host_box_script_push(HOST_ANSWER_OK);
    pnut_connect(static_cast<int32_t>(addr(127, 0, 63, 1)));
    EXPECT_NE(last_box().find("Could not host session: 127.0.63.1:" + std::to_string(port) +
                              " is in use by another program (error 0x80070062)"),
              std::string::npos)
        << last_box();
    EXPECT_FALSE(pnut_networking_on());
    ::close(fd);
    pnut_close();
    // Free again: hosting works and the host is player 1.
    fd = -1;
    pnut_set_address_override("127.0.63.3");
    puti_set_pref_number_c("net.port", 0);  // not a port: the default
    const int free_port = bound(addr(127, 0, 63, 3), false, &fd);
    ::close(fd);
    puti_set_pref_number_c("net.port", free_port);
    pnut_connect(static_cast<int32_t>(addr(127, 0, 63, 3)));
    ASSERT_TRUE(pnut_networking_on());
    EXPECT_NE(net_session->endpoint, nullptr);
    EXPECT_EQ(net_session->own_player, 1u);
}

}  // namespace
