// Network play in whole engine runs: a title that hosts and then quits
// closes its session on the way out, before its boot file closes.
#include "engine_fixture.h"
#include "fake_net.h"

namespace {

// The first octet sits in the low byte: 0x0A is 10 and the top byte 0x01 is the final 1. Shown in
// decimal, this id is 16777226.
constexpr int32_t k_host = 0x0100000A;    // 10.0.0.1
constexpr int32_t k_joiner = 0x0500000A;  // 10.0.0.5

// The packet is zeroed first, so its payload stays empty, and it is returned in the byte form that
// the fake network delivers.
std::vector<uint8_t> packet_image(int32_t type, int32_t sender, int32_t destination) {
    NetPacket p{};
    p.one = 1;
    p.type = type;
    p.sender = sender;
    p.destination = destination;
    std::vector<uint8_t> out(NET_PACKET_SIZE);
    pnut_packet_to_bytes(&p, out.data());
    return out;
}

class NetEngine : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        FakeNet::get().reset();
        FakeNet::get().add("A", k_host);
        FakeNet::get().switch_to(0);
        pnut_use_transport(&FakeNet::transport());
        pnut_ticks = FakeNet::ticks;
    }
    void TearDown() override {
        // Closes a leftover session while the fake transport is still installed. A title that quit
        // in the normal way has already set net_session to null, so this acts only when a run
        // ended early.
        if (net_session) pnut_close();
        FakeNet::get().reset();
        pnut_use_transport(nullptr);
        pnut_ticks = puti_get_ticks;
        pnut_set_address_override(nullptr);
        Engine::TearDown();
    }
    // Slot 1 takes the boot script, slot 3 the Server Script and slot 2 an empty script. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string title_with_server(const std::string &boot, const std::string &server) {
        BootFileSpec spec;
        spec.header = title_boot_header(16, 640, 480);
        std::string error;
        EXPECT_TRUE(title_compile(cr_lines(boot), &spec.scripts[1], &error)) << error;
        EXPECT_TRUE(title_compile("", &spec.scripts[2], &error)) << error;
        EXPECT_TRUE(title_compile(cr_lines(server), &spec.scripts[3], &error)) << error;
        const std::string path = dir / "net.boot";
        EXPECT_TRUE(title_write_boot_file(path, spec, &error)) << error;
        return path;
    }
};

TEST_F(NetEngine, ATitleThatQuitsWhileHostingClosesTheSessionBeforeItsBootFile) {
    // A peer joins as soon as the host listens.
    FakeEndpoint *peer = nullptr;
    // Set before the run, because the title starts to host inside its own boot().
    FakeNet::get().on_host = [&](FakeEndpoint *) {
        peer = FakeNet::get().raw_peer(static_cast<uint32_t>(k_host), static_cast<uint32_t>(k_joiner));
        std::vector<uint8_t> join = packet_image(NET_JOIN, k_joiner, k_host);
        FakeNet::get().deliver(peer, 1, join.data());
    };
    // Two of the engine's closing steps go into the same list as the script messages, so one
    // comparison also proves their order.
    main_trace = [](const char *step) {
        g_steps.push_back(step);
        if (std::strcmp(step, "network close") == 0) g_messages.push_back("[network close]");
        if (std::strcmp(step, "close messages") == 0) g_messages.push_back("[close messages]");
    };
    post_open(title_with_server(
        "code boot()\n"
        "netconnect(\"game\", 120, 0, netclientid())\n"
        "message(\"clients \" @ numtostring(netclientcount()))\n"
        "quit()\n"
        "endcode\n",
        "code openhost()\nmessage(\"openhost()\")\nendcode\n"
        "code openclient()\nmessage(\"openclient()\")\nendcode\n"
        "code closehost()\nmessage(\"closehost()\")\nendcode\n"
        "code addplayer(id)\nmessage(\"addplayer(\" @ numtostring(id) @ \")\")\nendcode\n"));
    run();
    // The host is added before the joiner, and both before openclient(), so boot() counts 2
    // clients. closehost() must fall between the two markers: the network step has begun and
    // messages can still be shown.
    const std::vector<std::string> want = {
        "openhost()", "addplayer(" + std::to_string(k_host) + ")", "addplayer(" + std::to_string(k_joiner) + ")",
        "openclient()", "clients 2", "[network close]", "closehost()", "[close messages]"};
    EXPECT_EQ(g_messages, want);
    EXPECT_EQ(net_session, nullptr);
    // The peer heard that the host closes.
    ASSERT_NE(peer, nullptr);
    ASSERT_FALSE(peer->inbox.empty());
    // Collects packets alone; the lost connection is an event of another kind, checked below as
    // the last thing in the inbox.
    std::vector<int32_t> types;
    for (const PnutEvent &e : peer->inbox) {
        if (e.kind != PNUT_PACKET) continue;
        NetPacket p;
        pnut_packet_from_bytes(e.packet, &p);
        types.push_back(p.type);
    }
    EXPECT_EQ(types, (std::vector<int32_t>{NET_ACCEPTED, NET_HOST_CLOSING}));
    EXPECT_EQ(peer->inbox.back().kind, PNUT_LOST);
}

}  // namespace
