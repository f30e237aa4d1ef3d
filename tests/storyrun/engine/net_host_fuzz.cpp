// Fuzz target over a live host: a title with a Server Script hosts a game
// on a fake transport, and the bytes are a sequence of what four peers do
// (connect, send a packet of any type in any name with mail of any text or
// raw bytes, drop their connection). After each step the host's network
// step runs, and neither the table nor the scripts may see a forged sender,
// a session event in another's name, nor a script error; the host's game
// never ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "coma_hooks.h"
#include "funx_builtins.h"
#include "host/host.h"
#include "main_engine.h"
#include "net.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/pnut.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/wins.h"
#include "runt.h"
#include "script_runtime.h"
#include "title_writer.h"
#include "vars.h"

namespace {

constexpr int k_peers = 4;
constexpr int32_t k_host = 0x0100000A;  // 10.0.0.1
int32_t peer_id(int i) { return 0x0200000A + (i << 24); }  // 10.0.0.2 ...

struct Peer {
    bool connected = false;
    uint32_t player = 0;
};
Peer g_peer[k_peers];
uint32_t g_next_player = 2;
std::deque<PnutEvent> g_inbox;
int g_endpoint;
std::vector<std::string> g_seen;  // what the Server Script showed

int peer_of_player(uint32_t player) {
    for (int i = 0; i < k_peers; i++)
        if (g_peer[i].connected && g_peer[i].player == player) return i;
    return -1;
}

void end_connection(int i) {
    if (!g_peer[i].connected) return;
    g_peer[i].connected = false;
    PnutEvent ev{};
    ev.kind = PNUT_LEFT;
    ev.player = g_peer[i].player;
    ev.net_id = static_cast<uint32_t>(peer_id(i));
    g_inbox.push_back(ev);
}

const PnutTransport k_transport = {
    [](uint32_t, uint16_t, const PnutIdentity *, int *) { return reinterpret_cast<PnutEndpoint *>(&g_endpoint); },
    [](uint32_t, uint16_t, const PnutIdentity *, int *) -> PnutEndpoint * { return nullptr; },
    [](PnutEndpoint *) {},
    [](PnutEndpoint *, PnutEvent *out) {
        if (g_inbox.empty()) return false;
        *out = g_inbox.front();
        g_inbox.pop_front();
        return true;
    },
    [](PnutEndpoint *, uint64_t) { return !g_inbox.empty(); },
    [](PnutEndpoint *, uint32_t, const uint8_t *) { return 0; },
    [](PnutEndpoint *) { return 1u; },
    [](PnutEndpoint *, uint32_t net_id) -> uint32_t {
        for (int i = 0; i < k_peers; i++)
            if (g_peer[i].connected && peer_id(i) == static_cast<int32_t>(net_id)) return g_peer[i].player;
        return 0;
    },
    [](PnutEndpoint *, uint32_t player) {
        const int i = peer_of_player(player);
        if (i >= 0) end_connection(i);
    },
};

const char k_boot[] =
    "code host()\rnetconnect(\"game\", 600, 0, netclientid())\rendcode\r"
    "code secret()\rmessage(\"secret\")\rreturn 1\rendcode\r";
// Every handler shows its name, its first argument and the sender.
const char k_server[] =
    "code openhost()\rmessage(\"openhost 0 \" @ numtostring(netmessagesender()))\rendcode\r"
    "code openclient()\rmessage(\"openclient 0 \" @ numtostring(netmessagesender()))\rendcode\r"
    "code closehost()\rmessage(\"closehost 0 \" @ numtostring(netmessagesender()))\rendcode\r"
    "code closeclient()\rmessage(\"closeclient 0 \" @ numtostring(netmessagesender()))\rendcode\r"
    "code addplayer(id)\rmessage(\"addplayer \" @ numtostring(id) @ \" \" @ numtostring(netmessagesender()))\rendcode\r"
    "code delplayer(id)\rmessage(\"delplayer \" @ numtostring(id) @ \" \" @ numtostring(netmessagesender()))\rendcode\r"
    "code hello(n, t)\rmessage(\"hello 0 \" @ numtostring(netmessagesender()))\rendcode\r"
    "code who(n)\rmessage(\"who 0 \" @ numtostring(netmessagesender()))\rendcode\r";

// Mail texts a peer may try, from well-formed calls to attacks.
const char *const k_mail[] = {
    "hello(1,\"x\")", "who(5)", "who(-5)", "nosuchhandler()", "hello(1/0,\"x\")", "who(secret())",
    "who(sendtobootfx(secret()))", "addplayer(33554442)", "delplayer(16777226)", "closehost()", "openclient()",
    "AddPlayer(50331658)", "who(textdialog(\"password\",\"\"))", "who(n)", "who(1", "hello(1,\"x\") who(2)",
};

void fail(const char *what) {
    std::fprintf(stderr, "net_host_fuzz: %s\n", what);
    std::abort();
}

void start() {
    host_init_options o{"storyrun_net_host_fuzz", WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    wins_register_texts();
    mem_init_zones();
    puti_init_utilities();
    glut_init();
    script_init_core();
    main_install_subsystems();
    runt_init_cache();
    vars_new_table(&vars_globals);
    vars_new_table(&vars_permanents);
    services_reset();
    coma_message_hook = [](const uint8_t *text) {
        g_seen.push_back(std::string(reinterpret_cast<const char *>(text + 1), text[0]));
    };
    BootFileSpec spec;
    spec.header = title_boot_header(16, 640, 480);
    std::string error;
    if (!title_compile(k_boot, &spec.scripts[1], &error) || !title_compile("", &spec.scripts[2], &error) ||
        !title_compile(k_server, &spec.scripts[3], &error))
        fail(error.c_str());
    char dir[] = "/tmp/net-host-fuzz-XXXXXX";
    if (!mkdtemp(dir)) fail("no temporary folder");
    const std::string path = std::string(dir) + "/net.boot";
    if (!title_write_boot_file(path, spec, &error)) fail(error.c_str());
    PStringBuffer volume_path;
    wins_native_to_volume(path.c_str(), volume_path);
    if (virt_open_file(volume_path, &runt_boot_file) != 0) fail("the title does not open");
    runt_fill_volume_slots(volume_path);
    runt_init_state();
    pnut_use_transport(&k_transport);
    pnut_set_address_override("10.0.0.1");
}

// Checks what the Server Script showed since the last step, and the table.
// `from` is the peer whose packet or connection the step handled (-1 none).
void check(int from) {
    if (runt_error_pending()) fail("a script error on the host");
    NetSession *s = net_session;
    if (!s || !s->is_host || !s->clients || s->host_id != k_host) fail("the host's game ended");
    NetClientTable *t = s->clients;
    if (t->count < 1 || t->count > NET_MAX_CLIENTS) fail("the table's count");
    if (t->entries[0].net_id != k_host) fail("the host left its own table");
    for (int32_t k = 1; k < t->count; k++) {
        int who = -1;
        for (int i = 0; i < k_peers; i++)
            if (t->entries[k].net_id == peer_id(i)) who = i;
        // Only a peer that is connected, on the connection it joined by.
        if (who < 0) fail("a forged id in the table");
        if (!g_peer[who].connected || t->entries[k].player != static_cast<int32_t>(g_peer[who].player))
            fail("a client in the table without its connection");
        for (int32_t m = 1; m < k; m++)
            if (t->entries[m].net_id == t->entries[k].net_id) fail("a client twice in the table");
    }
    for (const std::string &line : g_seen) {
        char name[32] = {};
        long long arg = 0, sender = 0;
        if (std::sscanf(line.c_str(), "%31s %lld %lld", name, &arg, &sender) != 3) fail(line.c_str());
        const std::string n = name;
        if (n == "secret") fail("mail ran a boot-script handler");
        if (n == "openhost" || n == "openclient" || n == "closehost" || n == "closeclient")
            fail("a session event of the host's own from a peer");
        // Everything else came from the peer of this step, in its own name.
        if (from < 0 || sender != peer_id(from)) fail("a forged sender");
        if ((n == "addplayer" || n == "delplayer") && arg != peer_id(from)) fail("a session event in another's name");
    }
    g_seen.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started;
    if (!started) {
        started = true;
        start();
    }
    if (size > 1 << 14) return 0;
    g_inbox.clear();
    g_seen.clear();
    for (Peer &p : g_peer) p = Peer{};
    g_next_player = 2;
    PStringBuffer host_call;
    std::memcpy(host_call, "\x06" "host()", 7);
    if (runt_send_text_to_boot(host_call) != 0 || !net_session) fail("hosting failed");
    g_seen.clear();
    runt_clear_pending_error();
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t op = next();
        const int i = op & 3;
        switch ((op >> 2) & 3) {
        case 0:  // connects (again: a new connection)
            end_connection(i);
            if (net_pump() != 0) fail("the network step gave an error");
            check(i);
            g_peer[i].connected = true;
            g_peer[i].player = g_next_player++;
            continue;
        case 1:  // drops its connection
            end_connection(i);
            break;
        default: {  // a packet, in any name, with mail from the list or raw bytes
            if (!g_peer[i].connected) continue;
            NetPacket p{};
            const uint8_t type = next();
            p.type = (op & 0x10) ? static_cast<int8_t>(type) : type % 14;
            const uint8_t claim = next();
            p.sender = claim < 128 ? peer_id(i) : claim < 192 ? peer_id(claim & 3) : claim < 224 ? k_host : claim;
            p.one = 1;
            const uint8_t body = next();
            if (body < 128) {
                const char *text = k_mail[body % (sizeof k_mail / sizeof *k_mail)];
                p.payload[0] = static_cast<uint8_t>(std::strlen(text));
                std::memcpy(p.payload + 1, text, p.payload[0]);
            } else {
                for (size_t k = 0; k < NET_PAYLOAD_SIZE && at < size; k++) p.payload[k] = next();
            }
            PnutEvent ev{};
            ev.kind = PNUT_PACKET;
            ev.player = g_peer[i].player;
            ev.net_id = static_cast<uint32_t>(peer_id(i));
            pnut_packet_to_bytes(&p, ev.packet);
            g_inbox.push_back(ev);
            break;
        }
        }
        if (net_pump() != 0) fail("the network step gave an error");
        check(i);
    }
    pnut_close();
    g_seen.clear();
    runt_clear_pending_error();
    return 0;
}
