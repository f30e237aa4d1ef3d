#pragma once
// A network of machines inside one test process, standing in for the TCP
// transport. Every machine has its own session record, address and clock
// skew; one of them is "current" (the one whose scripts run). When a
// machine waits for packets, every other machine takes a turn first: it
// runs the boot message queued for it, if any, else its network step. So a
// host answers a joining client while the client's netconnect waits, all in
// one thread on the virtual clock.
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "host/clock.h"
#include "net.h"
#include "platform/pnut.h"
#include "runt.h"

struct FakeEndpoint {
    int machine = -1;          // -1: a raw peer driven by the test
    bool hosting = false;
    uint32_t own_id = 0;
    uint32_t own_player = 0;
    uint32_t next_player = 2;
    FakeEndpoint *host = nullptr;               // a joiner's host
    std::map<uint32_t, FakeEndpoint *> peers;   // a host's joiners by player
    std::deque<PnutEvent> inbox;
    bool closed = false;
};

struct FakeMachine {
    std::string name;
    int32_t id = 0;
    int32_t skew = 0;  // Ticks added to the process's clock
    NetSession *session = nullptr;
    std::deque<std::string> queued;  // boot messages to run on its next turn
};

struct SentPacket {
    std::string from;  // machine name, or "raw"
    uint32_t player;   // the transport player it went to
    std::vector<uint8_t> bytes;
};

struct FakeNet {
    std::vector<FakeMachine> machines;
    int current = -1;
    std::map<uint32_t, FakeEndpoint *> listening;  // by the address dialled
    std::map<uint32_t, uint32_t> alias;           // another address of a host
    std::vector<std::unique_ptr<FakeEndpoint>> endpoints;
    std::vector<SentPacket> sent;
    std::vector<std::string> turn_errors;  // "A 58": errors of turns other machines took
    std::vector<uint32_t> dropped;         // players whose connection a machine ended
    bool in_turn = false;
    // Called when a machine starts hosting (a test's raw peers join then).
    std::function<void(FakeEndpoint *host)> on_host;

    static FakeNet &get() {
        static FakeNet n;
        return n;
    }
    FakeMachine &now() { return machines[static_cast<size_t>(current)]; }

    void reset() {
        machines.clear();
        current = -1;
        listening.clear();
        alias.clear();
        endpoints.clear();
        sent.clear();
        turn_errors.clear();
        dropped.clear();
        in_turn = false;
        on_host = nullptr;
    }

    int add(const std::string &name, int32_t id, int32_t skew = 0) {
        FakeMachine m;
        m.name = name;
        m.id = id;
        m.skew = skew;
        machines.push_back(m);
        return static_cast<int>(machines.size()) - 1;
    }

    // Makes machine i the one whose scripts run.
    void switch_to(int i) {
        if (current >= 0) now().session = net_session;
        current = i;
        net_session = now().session;
        PStringBuffer dotted;
        pnut_format_address(now().id, dotted);
        pnut_set_address_override(std::string(reinterpret_cast<const char *>(dotted + 1), dotted[0]).c_str());
    }

    FakeEndpoint *make(int machine, bool hosting, uint32_t own) {
        endpoints.push_back(std::make_unique<FakeEndpoint>());
        FakeEndpoint *e = endpoints.back().get();
        e->machine = machine;
        e->hosting = hosting;
        e->own_id = own;
        return e;
    }

    static PnutEvent event(int kind, uint32_t player, uint32_t net_id, const uint8_t *bytes = nullptr) {
        PnutEvent ev{};
        ev.kind = kind;
        ev.player = player;
        ev.net_id = net_id;
        if (bytes) std::memcpy(ev.packet, bytes, NET_PACKET_SIZE);
        return ev;
    }

    // A joiner's connection to the host at `address`; null events aside it
    // is what the TCP transport makes.
    FakeEndpoint *connect(int machine, uint32_t address, uint32_t own) {
        FakeEndpoint *j = make(machine, false, own);
        auto a = alias.find(address);
        auto h = listening.find(a != alias.end() ? a->second : address);
        if (h == listening.end() || h->second->closed) {
            j->inbox.push_back(event(PNUT_REFUSED, 0, 0));
            j->inbox.back().error = ECONNREFUSED;
            j->closed = true;
            return j;
        }
        FakeEndpoint *host = h->second;
        j->host = host;
        j->own_player = host->next_player++;
        host->peers[j->own_player] = j;
        j->inbox.push_back(event(PNUT_JOINED, 1, host->own_id));
        return j;
    }

    // A raw peer: connected to the host at `address` as `own`, driven by the
    // test (it sends what it likes and reads what comes back).
    FakeEndpoint *raw_peer(uint32_t address, uint32_t own) {
        FakeEndpoint *j = connect(-1, address, own);
        j->inbox.clear();
        return j;
    }

    void deliver(FakeEndpoint *from, uint32_t player, const uint8_t *bytes) {
        sent.push_back({from->machine >= 0 ? machines[static_cast<size_t>(from->machine)].name : "raw", player,
                        std::vector<uint8_t>(bytes, bytes + NET_PACKET_SIZE)});
        if (from->hosting) {
            auto p = from->peers.find(player);
            if (p != from->peers.end() && !p->second->closed)
                p->second->inbox.push_back(event(PNUT_PACKET, 1, from->own_id, bytes));
        } else if (from->host && !from->host->closed) {
            from->host->inbox.push_back(event(PNUT_PACKET, from->own_player, from->own_id, bytes));
        }
    }

    // Every other machine takes a turn.
    void turns() {
        if (in_turn) return;
        in_turn = true;
        const int me = current;
        for (int i = 0; i < static_cast<int>(machines.size()); i++) {
            if (i == me) continue;
            switch_to(i);
            ScriptError err = 0;
            if (!now().queued.empty()) {
                std::string m = now().queued.front();
                now().queued.pop_front();
                PStringBuffer text;
                text[0] = static_cast<uint8_t>(m.size());
                std::memcpy(text + 1, m.data(), m.size());
                err = runt_send_text_to_boot(text);
            } else {
                err = net_pump();
            }
            if (err) turn_errors.push_back(now().name + " " + std::to_string(err));
        }
        switch_to(me);
        in_turn = false;
    }

    static const PnutTransport &transport() {
        static const PnutTransport t = {
            [](uint32_t address, uint16_t, const PnutIdentity *me, int *) {
                FakeNet &n = get();
                FakeEndpoint *e = n.make(n.current, true, me->net_id);
                e->own_player = 1;
                n.listening[address] = e;
                if (n.on_host) n.on_host(e);
                return reinterpret_cast<PnutEndpoint *>(e);
            },
            [](uint32_t address, uint16_t, const PnutIdentity *me, int *) {
                FakeNet &n = get();
                return reinterpret_cast<PnutEndpoint *>(n.connect(n.current, address, me->net_id));
            },
            [](PnutEndpoint *pe) {
                FakeNet &n = get();
                auto *e = reinterpret_cast<FakeEndpoint *>(pe);
                e->closed = true;
                if (e->hosting) {
                    for (auto &p : e->peers) p.second->inbox.push_back(event(PNUT_LOST, 1, e->own_id));
                    for (auto it = n.listening.begin(); it != n.listening.end();)
                        it = it->second == e ? n.listening.erase(it) : std::next(it);
                } else if (e->host) {
                    e->host->inbox.push_back(event(PNUT_LEFT, e->own_player, e->own_id));
                    e->host->peers.erase(e->own_player);
                }
            },
            [](PnutEndpoint *pe, PnutEvent *out) {
                auto *e = reinterpret_cast<FakeEndpoint *>(pe);
                if (e->inbox.empty()) return false;
                *out = e->inbox.front();
                e->inbox.pop_front();
                return true;
            },
            [](PnutEndpoint *pe, uint64_t deadline) {
                auto *e = reinterpret_cast<FakeEndpoint *>(pe);
                get().turns();
                if (!e->inbox.empty()) return true;
                host_sleep_until(deadline);
                return !e->inbox.empty();
            },
            [](PnutEndpoint *pe, uint32_t player, const uint8_t *bytes) {
                auto *e = reinterpret_cast<FakeEndpoint *>(pe);
                get().deliver(e, player, bytes);
                return 0;
            },
            [](PnutEndpoint *pe) { return reinterpret_cast<FakeEndpoint *>(pe)->own_player; },
            [](PnutEndpoint *pe, uint32_t net_id) -> uint32_t {
                auto *e = reinterpret_cast<FakeEndpoint *>(pe);
                for (auto &p : e->peers)
                    if (p.second->own_id == net_id && !p.second->closed) return p.first;
                return 0;
            },
            [](PnutEndpoint *pe, uint32_t player) {
                // The connection ends as when its far end closes it: a
                // host's joiner leaves, a joiner loses its host.
                auto *e = reinterpret_cast<FakeEndpoint *>(pe);
                get().dropped.push_back(player);
                if (e->hosting) {
                    auto p = e->peers.find(player);
                    if (p == e->peers.end()) return;
                    FakeEndpoint *j = p->second;
                    j->closed = true;
                    j->inbox.push_back(event(PNUT_LOST, 1, e->own_id));
                    e->peers.erase(p);
                    e->inbox.push_back(event(PNUT_LEFT, player, j->own_id));
                } else if (e->host) {
                    e->inbox.push_back(event(PNUT_LOST, 1, e->host->own_id));
                    e->host->inbox.push_back(event(PNUT_LEFT, e->own_player, e->own_id));
                    e->host->peers.erase(e->own_player);
                    e->host = nullptr;
                }
            },
        };
        return t;
    }

    static Ticks ticks() {
        FakeNet &n = get();
        return puti_get_ticks() + (n.current >= 0 ? n.now().skew : 0);
    }

    // The packets a sender gave the transport, decoded.
    std::vector<NetPacket> sent_by(const std::string &from) const {
        std::vector<NetPacket> out;
        for (const SentPacket &s : sent)
            if (s.from == from) {
                NetPacket p;
                pnut_packet_from_bytes(s.bytes.data(), &p);
                out.push_back(p);
            }
        return out;
    }
};
