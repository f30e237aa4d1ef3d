// Round trips of a 256-byte session packet between two endpoints of the
// host's network transport on loopback (a joiner and a host whose main
// thread echoes each packet back), against the same bytes echoed by socat
// (TCP-LISTEN ... PIPE) and driven by a plain blocking client. Both are
// measured in one run, in alternating blocks, and compared by median.
// Target: ours within 2x of socat.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../common/summary.h"
#include "host/bytes.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/net.h"

namespace {

using clock_type = std::chrono::steady_clock;
// A smoke run: 100 trips of ours, no socat.
const int k_trips = bench_smoke() ? 100 : 10000;
// Both trip counts divide evenly by it: a measured run has 1,000 trips a block and a smoke run 10,
// so the blocks add up to k_trips.
constexpr int k_blocks = 10;
// The first octet sits in the lowest byte. le_store_u32 therefore lays 0x0200007F out as 7F 00 00
// 02, which is network order, and no htonl is needed.
constexpr uint32_t k_host = 0x0200007F;    // 127.0.0.2
constexpr uint32_t k_joiner = 0x0300007F;  // 127.0.0.3

double micros(clock_type::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Binds to port 0 so that the kernel picks a port, reads the number back and closes the socket,
// leaving the port for socat to bind. Returns -1 when the bind fails.
int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    le_store_u32(&a.sin_addr.s_addr, k_host);
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// TCP is a byte stream, so one recv may bring only part of a frame; this loops until n bytes are
// in. An error or a closed connection gives false.
bool read_all(int fd, uint8_t *p, size_t n) {
    while (n) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Both endpoints live in this process: the echo thread serves host while the calling thread drives
// joiner.
struct Ours {
    host_net *host = nullptr, *joiner = nullptr;
    std::thread echo;
    std::atomic<bool> stop{false};

    bool start() {
        host_net_identity h{}, j{};
        std::memset(h.app_id, 7, 16);
        std::memset(j.app_id, 7, 16);
        h.net_id = k_host;
        j.net_id = k_joiner;
        int error = 0;
        host = host_net_host(k_host, 0, &h, &error);
        if (!host) return false;
        // The host must exist first, since the joiner needs the port that it reports.
        joiner = host_net_join(k_host, host_net_port(host), &j, &error);
        if (!joiner || !host_net_wait(joiner, host_clock_ms() + 10000)) return false;
        host_net_event e;
        if (!host_net_take(joiner, &e) || e.kind != HOST_NET_JOINED) return false;
        // The host's main thread: every packet goes back to its sender.
        echo = std::thread([this] {
            host_net_event in;
            while (!stop.load()) {
                // The 200 ms limit bounds how long a quiet echo thread takes to notice stop, and
                // so how long finish() waits for it.
                if (!host_net_wait(host, host_clock_ms() + 200)) continue;
                while (host_net_take(host, &in))
                    if (in.kind == HOST_NET_PACKET) host_net_send(host, in.player, in.packet);
            }
        });
        return true;
    }
    // One packet is in flight at a time. Events other than packets are skipped, each wait getting
    // a fresh 10 s deadline, and the clock stops before the bytes are compared.
    bool trip(uint8_t *packet, double *us) {
        host_net_event e;
        const auto t0 = clock_type::now();
        host_net_send(joiner, HOST_NET_HOST_PLAYER, packet);
        do {
            if (!host_net_wait(joiner, host_clock_ms() + 10000) || !host_net_take(joiner, &e)) return false;
        } while (e.kind != HOST_NET_PACKET);
        *us = micros(clock_type::now() - t0);
        return std::memcmp(e.packet, packet, HOST_NET_PACKET_SIZE) == 0;
    }
    void finish() {
        stop.store(true);
        // The thread still uses host until it has ended, so the join comes before the closes.
        if (echo.joinable()) echo.join();
        host_net_close(joiner);
        host_net_close(host);
    }
};

struct Socat {
    pid_t pid = -1;
    int fd = -1;

    bool start() {
        const int port = free_port();
        if (port <= 0) return false;
        const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.2,reuseaddr";
        pid = fork();
        if (pid == 0) {
            execlp("socat", "socat", listen.c_str(), "PIPE", static_cast<char *>(nullptr));
            // Reached only when execlp fails. _exit keeps the child from running the exit handlers
            // and flushing the stdio buffers it copied from the parent.
            _exit(127);
        }
        if (pid < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        le_store_u32(&a.sin_addr.s_addr, k_host);
        // socat listens a moment after it starts.
        for (int i = 0; i < 500; i++) {
            // Each try takes a new socket, as one whose connect failed cannot portably be reused.
            // 500 tries 10 ms apart give socat about 5 s.
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) break;
            ::close(fd);
            fd = -1;
            int status;
            // WNOHANG gives 0 while the child still runs, so only an ended socat cuts the tries
            // short.
            if (waitpid(pid, &status, WNOHANG) == pid) return false;  // socat is not there
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return false;
        int one = 1;
        // Without this, Nagle's algorithm could hold back small writes and add delay to the
        // figure.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }
    bool trip(const uint8_t *frame, size_t size, double *us) {
        uint8_t back[HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE];
        const auto t0 = clock_type::now();
        // MSG_NOSIGNAL turns a closed connection into a failed send instead of a SIGPIPE that
        // would end the benchmark. A partial send counts as a failure too.
        if (::send(fd, frame, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size) || !read_all(fd, back, size))
            return false;
        *us = micros(clock_type::now() - t0);
        return std::memcmp(back, frame, size) == 0;
    }
    void finish() {
        if (fd >= 0) ::close(fd);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

int main() {
    host_init(nullptr);
    // The deadlines given to host_net_wait are counted from host_clock_ms, so the clock has to run
    // by itself here.
    host_clock_use_virtual(false);
    Ours ours;
    Socat socat;
    if (!ours.start()) {
        std::fprintf(stderr, "bench_net_roundtrip: the transport could not connect on 127.0.0.2\n");
        return 1;
    }
    const bool have_socat = !bench_smoke() && socat.start();
    if (!have_socat && !bench_smoke()) std::fprintf(stderr, "bench_net_roundtrip: socat is not installed or did not listen\n");

    uint8_t packet[HOST_NET_PACKET_SIZE];
    // Wraps modulo 256: byte 37 is 259 - 256 = 3.
    for (int i = 0; i < HOST_NET_PACKET_SIZE; i++) packet[i] = static_cast<uint8_t>(i * 7);
    uint8_t frame[HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE];
    const size_t frame_size = host_net_write_packet(frame, packet);

    std::vector<double> a, b;
    a.reserve(k_trips);
    b.reserve(k_trips);
    // Warm both up, then alternate blocks so that a change of load on a
    // shared machine falls on both alike.
    double us;
    // Results are ignored here; a failing side shows up in the measured blocks.
    for (int i = 0; i < bench_count(200); i++) {
        ours.trip(packet, &us);
        if (have_socat) socat.trip(frame, frame_size, &us);
    }
    for (int block = 0; block < k_blocks; block++) {
        for (int i = 0; i < k_trips / k_blocks; i++) {
            // Gives each trip its own number, so an echo of an earlier packet fails the
            // comparison: block 3, trip 42 carries 300042.
            le_store_u32(packet, static_cast<uint32_t>(block * 100000 + i));
            if (!ours.trip(packet, &us)) {
                std::fprintf(stderr, "bench_net_roundtrip: a packet of ours did not come back whole\n");
                return 1;
            }
            a.push_back(us);
        }
        for (int i = 0; have_socat && i < k_trips / k_blocks; i++) {
            // The payload follows the header, so socat echoes the same numbered packet as ours
            // did.
            le_store_u32(frame + HOST_NET_FRAME_HEADER, static_cast<uint32_t>(block * 100000 + i));
            if (!socat.trip(frame, frame_size, &us)) {
                std::fprintf(stderr, "bench_net_roundtrip: socat's echo did not come back whole\n");
                return 1;
            }
            b.push_back(us);
        }
    }
    ours.finish();
    socat.finish();

    const double mine = bench_median(a);
    std::printf("transport round trip: median %.1f us over %d (host echoing on its main thread)\n", mine, k_trips);
    char ours_text[64], peer_text[64];
    std::snprintf(ours_text, sizeof ours_text, "%.1f us", mine);
    if (!have_socat) {
        // The negative ratio prints as "-", and with a target given the row reads NOT MET.
        bench_summary("session packet round trip (loopback, median of 10,000)", ours_text, "socat missing", -1,
                      "<= 2x socat", false);
        return 0;
    }
    const double theirs = bench_median(b);
    std::printf("socat PIPE round trip: median %.1f us over %d\n", theirs, k_trips);
    std::snprintf(peer_text, sizeof peer_text, "%.1f us (socat)", theirs);
    // Ours over the peer's, so lower is better, the reverse of bench_alternate's ratio: 30 us
    // against 20 us gives 1.50 and meets the target.
    const double ratio = mine / theirs;
    bench_summary("session packet round trip (loopback, median of 10,000)", ours_text, peer_text, ratio,
                  "<= 2x socat", ratio <= 2.0);
    return 0;
}
