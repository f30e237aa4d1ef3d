// Two storyrun processes play one title over loopback, as two users would:
// the title is built with mktitle, the host runs at 127.0.0.2 and the
// client at 127.0.0.3 (each named by --net-address), headless on the real
// clock (two processes cannot share a virtual one).
// The client joins, syncs and mails the host; the host answers and sends
// three session numbers that the client draws alike; the host quits and
// the client's networking ends. Each side's log tells what it saw.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../support/child_run.h"
#include "../support/eventually.h"
#include "../support/temp_dir.h"
#include "host/bytes.h"
#include "platform/puti_prefs.h"

namespace {

std::string bin(const char *name) { return std::string(getenv("STORY_BINARY_DIR")) + "/bin/" + name; }
std::string source(const char *name) {
    return std::string(getenv("STORY_SOURCE_DIR")) + "/tests/storyrun/net_title/" + name;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// A port that is free on 127.0.0.2 (an address of this test alone).
int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000002);
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

TEST(TwoProcesses, JoinMailSyncEqualNumbersAndTheHostQuittingEndsTheClient) {
    TempDir dir;
    for (const char *f : {"title.txt", "boot.sls", "server.sls"}) {
        std::string text = read_file(source(f));
        if (std::string(f) == "boot.sls") {
            // The folder the logs go to, as a volume path ("Root" and the
            // native folders).
            std::string volume = "Root";
            for (char c : dir.path() + "/") volume += c == '/' ? ':' : c;
            text.replace(text.find("  lines = 0\n"), 0, "  folder = \"" + volume + "\"\n");
        }
        std::ofstream(dir / f, std::ios::binary) << text;
    }
    const std::string title = dir / "net.boot";
    ChildResult made = run_child({bin("mktitle"), dir / "title.txt", title}, {}, std::chrono::seconds(60));
    ASSERT_EQ(made.status, 0) << made.output;
    // Each machine has its own copy (a running title keeps its boot file
    // open for writing).
    const std::string host_title = dir / "host.boot", client_title = dir / "client.boot";
    std::filesystem::copy_file(title, host_title);
    std::filesystem::copy_file(title, client_title);

    // Both processes read the port from the settings this test shares with
    // them.
    const int port = free_port();
    ASSERT_GT(port, 0);
    puti_set_pref_number_c("net.port", port);

    const std::vector<std::string> env = {"HOST_VIDEO=headless", "HOST_CLOCK=real", "HOST_AUDIO=capture"};
    const auto limit = std::chrono::seconds(90);
    ChildResult host, client;
    std::atomic<bool> host_ended{false};
    std::thread host_run([&] {
        host = run_child({bin("storyrun"), "--net-address", "127.0.0.2", host_title}, env, limit);
        host_ended.store(true);
    });
    const std::string host_log = dir / "log-127.0.0.2.txt";
    const std::string client_log = dir / "log-127.0.0.3.txt";
    // The client starts once the host listens.
    const bool hosting = eventually(
        [&] { return host_ended.load() || read_file(host_log).find("host on") != std::string::npos; },
        std::chrono::seconds(60)) && !host_ended.load();
    if (hosting)
        client = run_child({bin("storyrun"), "--net-address", "127.0.0.3", client_title}, env, limit);
    host_run.join();
    ASSERT_TRUE(hosting) << host.output;
    EXPECT_TRUE(host.finished && host.status == 0) << host.output;
    EXPECT_TRUE(client.finished && client.status == 0) << client.output;

    EXPECT_EQ(read_file(host_log),
              "openhost\n"
              "addplayer 127.0.0.2\n"
              "openclient\n"
              "host on 1 clients 1\n"
              "addplayer 127.0.0.3\n"
              "hello 1 from the client 127.0.0.3\n"
              "off 1\n"
              "closehost")
        << host.output;
    EXPECT_EQ(read_file(client_log),
              "openclient\n"
              "host 127.0.0.2\n"
              "synced\n"
              "hi 2\n"
              "same numbers\n"
              "closeclient\n"
              "off 0")
        << client.output;
}

}  // namespace
