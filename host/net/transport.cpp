// One endpoint of a network session: a host that listens and keeps a
// connection per joined player, or a joiner with its one connection to the
// host. An I/O thread of its own accepts, reads and writes; the caller's
// thread queues packets and takes events from the inbox.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "host/bytes.h"
#include "host/clock.h"
#include "host/net.h"
#include "host/thread.h"

namespace {

// Events waiting beyond this stop the reading: the peers' packets then wait
// in the sockets (and the peers' own queues), never dropped.
constexpr size_t k_inbox_limit = 1024;
// Connections at most, joined or still saying hello.
constexpr size_t k_connection_limit = 128;
// How long closing keeps writing what is queued.
constexpr auto k_linger = std::chrono::milliseconds(1000);
// How long a wait on the virtual clock lets the I/O thread settle.
constexpr auto k_settle_limit = std::chrono::seconds(10);

std::atomic<uint32_t> g_hello_limit_ms{HOST_NET_HELLO_LIMIT_MS};

struct Conn {
    int fd = -1;
    uint32_t address = 0;  // host: the net id of the address it comes from
    // host: when it was accepted, then when it was welcomed
    std::chrono::steady_clock::time_point since{};
    bool spoke = false;    // host: a packet came after the welcome
    uint32_t player = 0;   // host: given at hello; joiner: the host's
    uint32_t net_id = 0;   // host: from its hello; joiner: the host's
    bool greeted = false;  // host: hello taken; joiner: welcome taken
    bool connecting = false;
    bool dead = false;
    int error = 0;         // joiner: why it ended before the welcome
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t out_at = 0;

    size_t queued() const { return out.size() - out_at; }
};

sockaddr_in socket_address(uint32_t net_id, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    le_store_u32(&a.sin_addr.s_addr, net_id);
    return a;
}

void set_no_delay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

struct host_net {
    bool hosting = false;
    host_net_identity me{};
    int listen_fd = -1;
    int wake_fd = -1;
    int arrived_fd = -1;  // readable while events wait (for a caller that polls)
    uint16_t port = 0;
    std::atomic<uint32_t> own_player{0};
    std::atomic<bool> stopping{false};
    host_thread *thread = nullptr;
    host_signal *arrived = nullptr;

    std::mutex m;
    std::condition_variable settled_changed;
    std::deque<host_net_event> inbox;           // guarded by m
    std::vector<std::unique_ptr<Conn>> conns;   // guarded by m
    uint32_t next_player = HOST_NET_HOST_PLAYER + 1;  // guarded by m
    bool reading_paused = false;                // guarded by m

    void wake() {
        uint64_t one = 1;
        ssize_t r = ::write(wake_fd, &one, sizeof one);
        (void)r;
    }

    // Under m.
    void push(const host_net_event &e) {
        inbox.push_back(e);
        host_signal_raise(arrived);
        uint64_t one = 1;
        ssize_t r = ::write(arrived_fd, &one, sizeof one);
        (void)r;
        settled_changed.notify_all();
    }
    void push_control(int kind, const Conn &c, int error) {
        host_net_event e{};
        e.kind = kind;
        e.player = c.player;
        e.net_id = c.net_id;
        e.error = error;
        push(e);
    }
    bool settled() const {
        for (const auto &c : conns)
            if (!c->dead && (c->connecting || c->queued() > 0)) return false;
        return true;
    }
    size_t pending_from(uint32_t address) const {
        size_t n = 0;
        for (const auto &c : conns) n += !c->dead && !c->greeted && c->address == address;
        return n;
    }
    size_t greeted_count() const {
        size_t n = 0;
        for (const auto &c : conns) n += !c->dead && c->greeted;
        return n;
    }
    void queue_frame(Conn &c, const uint8_t *bytes, size_t size) { c.out.insert(c.out.end(), bytes, bytes + size); }

    void take_frame(Conn &c, const host_net_frame &f);
    void read_from(Conn &c);
    void write_to(Conn &c);
    void finish_connect(Conn &c);
    void accept_all();
    // Host: closes connections that did not say hello in time, or sent no
    // packet in the same time after the welcome; the
    // milliseconds until the next one is due (-1: none waits).
    int expire_hellos();
    void bury_dead();
    void run();
};

void host_net::take_frame(Conn &c, const host_net_frame &f) {
    if (hosting) {
        if (!c.greeted) {
            // The joiner is named by its connection's address, not by the
            // id its hello claims: a peer cannot take another's name.
            if (f.kind != HOST_NET_KIND_HELLO || std::memcmp(f.app_id, me.app_id, 16) != 0 ||
                c.address == me.net_id) {
                c.dead = true;
                return;
            }
            // One connection per net id.
            for (const auto &o : conns)
                if (o.get() != &c && !o->dead && o->greeted && o->net_id == c.address) {
                    c.dead = true;
                    return;
                }
            if (greeted_count() + 1 >= HOST_NET_MAX_PLAYERS) {
                c.dead = true;
                return;
            }
            c.greeted = true;
            c.net_id = c.address;
            c.player = next_player++;
            c.since = std::chrono::steady_clock::now();
            uint8_t frame[HOST_NET_FRAME_HEADER + HOST_NET_HELLO_SIZE];
            queue_frame(c, frame,
                        host_net_write_hello(frame, HOST_NET_KIND_WELCOME, me.app_id, me.net_id, c.player, me.name));
            return;
        }
        if (f.kind != HOST_NET_KIND_PACKET) {
            c.dead = true;
            return;
        }
        c.spoke = true;
    } else {
        if (!c.greeted) {
            if (f.kind != HOST_NET_KIND_WELCOME || std::memcmp(f.app_id, me.app_id, 16) != 0 || f.player == 0 ||
                f.player == HOST_NET_HOST_PLAYER) {
                c.dead = true;
                c.error = EPROTO;
                return;
            }
            c.greeted = true;
            c.player = HOST_NET_HOST_PLAYER;
            c.net_id = f.net_id;
            own_player.store(f.player);
            push_control(HOST_NET_JOINED, c, 0);
            return;
        }
        if (f.kind != HOST_NET_KIND_PACKET) {
            c.dead = true;
            return;
        }
    }
    host_net_event e{};
    e.kind = HOST_NET_PACKET;
    e.player = c.player;
    e.net_id = c.net_id;
    std::memcpy(e.packet, f.packet, HOST_NET_PACKET_SIZE);
    push(e);
}

void host_net::read_from(Conn &c) {
    uint8_t buffer[16384];
    for (;;) {
        if (inbox.size() >= k_inbox_limit) return;
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            c.dead = true;
            if (!c.error) c.error = ECONNREFUSED;
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                c.dead = true;
                c.error = errno;
            }
            return;
        }
        c.in.insert(c.in.end(), buffer, buffer + n);
        size_t at = 0;
        while (!c.dead) {
            host_net_frame f;
            long used = host_net_read_frame(c.in.data() + at, c.in.size() - at, &f);
            if (used < 0) {
                c.dead = true;
                if (!c.error) c.error = EPROTO;
            }
            if (used <= 0) break;
            take_frame(c, f);
            at += static_cast<size_t>(used);
        }
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(at));
        if (c.dead) return;
    }
}

void host_net::write_to(Conn &c) {
    while (c.queued() > 0) {
        ssize_t n = ::send(c.fd, c.out.data() + c.out_at, c.queued(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                c.dead = true;
                c.error = errno;
            }
            break;
        }
        c.out_at += static_cast<size_t>(n);
    }
    if (c.out_at == c.out.size()) {
        c.out.clear();
        c.out_at = 0;
    } else if (c.out_at > 65536) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<long>(c.out_at));
        c.out_at = 0;
    }
}

void host_net::finish_connect(Conn &c) {
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    c.connecting = false;
    if (error) {
        c.dead = true;
        c.error = error;
        return;
    }
    set_no_delay(c.fd);
    uint8_t frame[HOST_NET_FRAME_HEADER + HOST_NET_HELLO_SIZE];
    queue_frame(c, frame, host_net_write_hello(frame, HOST_NET_KIND_HELLO, me.app_id, me.net_id, 0, me.name));
}

void host_net::accept_all() {
    for (;;) {
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr *>(&from), &from_len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const uint32_t address = from.sin_family == AF_INET ? le_load_u32(&from.sin_addr.s_addr) : 0;
        if (stopping.load() || pending_from(address) >= HOST_NET_PENDING_PER_ADDRESS) {
            ::close(fd);
            continue;
        }
        size_t live = 0;
        Conn *oldest_pending = nullptr;
        for (const auto &c : conns) {
            if (c->dead) continue;
            live++;
            if (!c->greeted && (!oldest_pending || c->since < oldest_pending->since)) oldest_pending = c.get();
        }
        if (live >= k_connection_limit) {
            // Full: the connection that has waited longest without a hello
            // makes room; with every place joined, the newcomer is closed.
            if (!oldest_pending) {
                ::close(fd);
                continue;
            }
            oldest_pending->dead = true;
        }
        set_no_delay(fd);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->address = address;
        c->since = std::chrono::steady_clock::now();
        conns.push_back(std::move(c));
    }
}

int host_net::expire_hellos() {
    if (!hosting) return -1;
    const auto now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(g_hello_limit_ms.load());
    long next = -1;
    for (const auto &c : conns) {
        // The same time again after the welcome for the first packet (a
        // joiner sends its join request at once): a welcomed connection
        // that says nothing does not keep a player's place.
        if (c->dead || c->spoke) continue;
        const auto due = c->since + limit;
        if (due <= now) {
            c->dead = true;
            continue;
        }
        const long left = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
        if (next < 0 || left < next) next = left;
    }
    return static_cast<int>(next);
}

void host_net::bury_dead() {
    for (size_t i = 0; i < conns.size();) {
        Conn &c = *conns[i];
        if (!c.dead) {
            i++;
            continue;
        }
        if (hosting) {
            if (c.greeted) push_control(HOST_NET_LEFT, c, 0);
        } else {
            push_control(c.greeted ? HOST_NET_LOST : HOST_NET_REFUSED, c, c.error ? c.error : ECONNREFUSED);
        }
        if (c.fd >= 0) ::close(c.fd);
        conns.erase(conns.begin() + static_cast<long>(i));
    }
}

void host_net::run() {
    std::unique_lock<std::mutex> lk(m);
    std::chrono::steady_clock::time_point linger_end{};
    bool lingering = false;
    std::vector<pollfd> fds;
    std::vector<Conn *> polled;
    for (;;) {
        if (stopping.load()) {
            if (!lingering) {
                lingering = true;
                linger_end = std::chrono::steady_clock::now() + k_linger;
            }
            bool pending = false;
            for (const auto &c : conns) pending |= !c->dead && !c->connecting && c->queued() > 0;
            if (!pending || std::chrono::steady_clock::now() >= linger_end) break;
        }
        const int hello_due = expire_hellos();
        bury_dead();
        fds.clear();
        polled.clear();
        fds.push_back(pollfd{wake_fd, POLLIN, 0});
        if (listen_fd >= 0 && !stopping.load()) fds.push_back(pollfd{listen_fd, POLLIN, 0});
        const size_t first_conn = fds.size();
        reading_paused = inbox.size() >= k_inbox_limit;
        for (const auto &c : conns) {
            if (c->dead) continue;
            short events = 0;
            if (c->connecting) {
                events = POLLOUT;
            } else {
                if (!reading_paused && !stopping.load()) events |= POLLIN;
                if (c->queued() > 0) events |= POLLOUT;
            }
            fds.push_back(pollfd{c->fd, events, 0});
            polled.push_back(c.get());
        }
        lk.unlock();
        int r = ::poll(fds.data(), fds.size(), lingering ? 20 : hello_due);
        lk.lock();
        if (r < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            ssize_t n = ::read(wake_fd, &count, sizeof count);
            (void)n;
        }
        if (first_conn == 2 && (fds[1].revents & POLLIN)) accept_all();
        expire_hellos();
        for (size_t i = 0; i < polled.size(); i++) {
            Conn &c = *polled[i];
            const short rev = fds[first_conn + i].revents;
            if (c.dead || rev == 0) continue;
            if (c.connecting) {
                finish_connect(c);
                if (!c.dead) write_to(c);
                continue;
            }
            if (rev & (POLLIN | POLLHUP | POLLERR)) read_from(c);
            if (!c.dead && (rev & POLLOUT)) write_to(c);
            if (!c.dead && (rev & (POLLHUP | POLLERR)) && !(rev & POLLIN)) {
                c.dead = true;
                if (!c.error) c.error = ECONNRESET;
            }
        }
        bury_dead();
        settled_changed.notify_all();
    }
    for (auto &c : conns)
        if (c->fd >= 0) ::close(c->fd);
    conns.clear();
    settled_changed.notify_all();
}

namespace {

host_net *make(bool hosting, const host_net_identity *me) {
    host_net *n = new host_net;
    n->hosting = hosting;
    n->me = *me;
    n->me.name[HOST_NET_NAME_MAX] = 0;
    n->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    n->arrived = host_signal_create(false);
    n->arrived_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return n;
}

void start(host_net *n) {
    n->thread = host_thread_start("net io", [](void *arg) { static_cast<host_net *>(arg)->run(); }, n);
}

void destroy(host_net *n) {
    if (n->listen_fd >= 0) ::close(n->listen_fd);
    if (n->wake_fd >= 0) ::close(n->wake_fd);
    if (n->arrived_fd >= 0) ::close(n->arrived_fd);
    host_signal_destroy(n->arrived);
    delete n;
}

}  // namespace

host_net *host_net_host(uint32_t address, uint16_t port, const host_net_identity *me, int *error) {
    host_net *n = make(true, me);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    sockaddr_in a = socket_address(address, port);
    socklen_t len = sizeof a;
    if (n->wake_fd < 0 || fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (error) *error = errno ? errno : EIO;
        if (fd >= 0) ::close(fd);
        destroy(n);
        return nullptr;
    }
    n->listen_fd = fd;
    n->port = ntohs(a.sin_port);
    n->own_player.store(HOST_NET_HOST_PLAYER);
    start(n);
    return n;
}

host_net *host_net_join(uint32_t address, uint16_t port, const host_net_identity *me, int *error) {
    host_net *n = make(false, me);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (n->wake_fd < 0 || fd < 0) {
        if (error) *error = errno ? errno : EIO;
        if (fd >= 0) ::close(fd);
        destroy(n);
        return nullptr;
    }
    // The joiner connects from its own net id's address, so that the host,
    // which names joiners by their connection's address, knows it by that
    // id; a loopback id is not used toward another network, and an address
    // this machine does not have is left to the system.
    const bool own_loopback = (me->net_id & 0xFF) == 127, to_loopback = (address & 0xFF) == 127;
    if (me->net_id != 0 && own_loopback == to_loopback) {
        sockaddr_in own = socket_address(me->net_id, 0);
        (void)::bind(fd, reinterpret_cast<sockaddr *>(&own), sizeof own);
    }
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    n->port = port;
    sockaddr_in a = socket_address(address, port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        n->finish_connect(*c);
    } else if (errno == EINPROGRESS) {
        c->connecting = true;
    } else {
        c->dead = true;
        c->error = errno;
    }
    n->conns.push_back(std::move(c));
    {
        std::lock_guard<std::mutex> lk(n->m);
        n->bury_dead();
    }
    start(n);
    return n;
}

void host_net_close(host_net *n) {
    if (!n) return;
    n->stopping.store(true);
    n->wake();
    host_thread_join(n->thread);
    destroy(n);
}

uint16_t host_net_port(const host_net *n) { return n ? n->port : 0; }
uint32_t host_net_own_player(const host_net *n) { return n ? n->own_player.load() : 0; }

uint32_t host_net_player_of(host_net *n, uint32_t net_id) {
    std::lock_guard<std::mutex> lk(n->m);
    for (const auto &c : n->conns)
        if (!c->dead && c->greeted && c->net_id == net_id) return c->player;
    return 0;
}

void host_net_drop(host_net *n, uint32_t player) {
    if (!n || player == 0) return;
    std::lock_guard<std::mutex> lk(n->m);
    for (auto &c : n->conns)
        if (!c->dead && c->greeted && c->player == player) {
            c->dead = true;
            if (!c->error) c->error = EPROTO;
            n->wake();
        }
}

void host_net_set_hello_limit_ms(uint32_t ms) { g_hello_limit_ms.store(ms ? ms : static_cast<uint32_t>(HOST_NET_HELLO_LIMIT_MS)); }

bool host_net_take(host_net *n, host_net_event *out) {
    std::lock_guard<std::mutex> lk(n->m);
    if (n->inbox.empty()) return false;
    *out = n->inbox.front();
    n->inbox.pop_front();
    // Reading stopped at the limit starts again once there is room.
    if (n->reading_paused && n->inbox.size() < k_inbox_limit) n->wake();
    return true;
}

size_t host_net_waiting(host_net *n) {
    std::lock_guard<std::mutex> lk(n->m);
    return n->inbox.size();
}

namespace {

// The real clock's wait: the caller polls the connections itself as well as
// the I/O thread, and reads what arrives (under the lock, as the thread
// does), so a packet reaches a waiting caller without a second thread
// switch. Connections that end are left to the I/O thread to close.
bool wait_reading(host_net *n, uint64_t deadline_ms) {
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        {
            std::lock_guard<std::mutex> lk(n->m);
            if (!n->inbox.empty()) return true;
            fds.push_back(pollfd{n->arrived_fd, POLLIN, 0});
            if (!n->stopping.load() && n->inbox.size() < k_inbox_limit)
                for (const auto &c : n->conns)
                    if (!c->dead && !c->connecting) fds.push_back(pollfd{c->fd, POLLIN, 0});
        }
        const uint64_t now = host_clock_ms();
        if (now >= deadline_ms) return false;
        const uint64_t left = deadline_ms - now;
        const int timeout = left > 60000 ? 60000 : static_cast<int>(left);
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return false;
        uint64_t count;
        if (fds[0].revents & POLLIN) {
            ssize_t r = ::read(n->arrived_fd, &count, sizeof count);
            (void)r;
        }
        std::lock_guard<std::mutex> lk(n->m);
        bool ended = false;
        for (size_t i = 1; i < fds.size(); i++) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // The connection is looked up again: the I/O thread may have
            // closed it meanwhile.
            for (auto &c : n->conns)
                if (c->fd == fds[i].fd && !c->dead && !c->connecting) {
                    n->read_from(*c);
                    ended |= c->dead;
                }
        }
        if (ended) n->wake();
        if (!n->inbox.empty()) return true;
    }
}

}  // namespace

bool host_net_wait(host_net *n, uint64_t deadline_ms) {
    if (host_clock_is_virtual()) {
        {
            std::unique_lock<std::mutex> lk(n->m);
            n->settled_changed.wait_for(lk, k_settle_limit, [n] { return !n->inbox.empty() || n->settled(); });
            if (!n->inbox.empty()) return true;
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> lk(n->m);
                if (!n->inbox.empty()) return true;
            }
            if (host_clock_ms() >= deadline_ms) return false;
            host_signal_wait_until(n->arrived, deadline_ms);
        }
    }
    return wait_reading(n, deadline_ms);
}

int host_net_send(host_net *n, uint32_t player, const uint8_t packet[HOST_NET_PACKET_SIZE]) {
    uint8_t frame[HOST_NET_FRAME_HEADER + HOST_NET_PACKET_SIZE];
    const size_t size = host_net_write_packet(frame, packet);
    std::lock_guard<std::mutex> lk(n->m);
    for (auto &c : n->conns) {
        if (c->dead || !c->greeted || c->player != player) continue;
        if (c->queued() + size > HOST_NET_MAX_QUEUED) {
            // It stopped reading: drop it rather than grow without end.
            c->dead = true;
            c->error = ENOBUFS;
            n->wake();
            return -1;
        }
        // Nothing waits before it: the caller writes it at once, and the I/O
        // thread is woken only for what the socket does not take now.
        size_t sent = 0;
        if (c->queued() == 0 && !c->connecting) {
            ssize_t w = ::send(c->fd, frame, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                c->dead = true;
                c->error = errno;
                n->wake();
                return -1;
            }
            if (w > 0) sent = static_cast<size_t>(w);
            if (sent == size) return 0;
        }
        n->queue_frame(*c, frame + sent, size - sent);
        n->wake();
        return 0;
    }
    return -1;
}
