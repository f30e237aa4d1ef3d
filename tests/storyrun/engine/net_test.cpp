// The network session on a fake network of machines in one process, on the
// virtual clock: hosting and joining, mail, the full table, leaving, the
// ring, the shared clock and generator, catching up, closing, and the
// packets a peer must not get away with.
#include "net_fixture.h"

namespace {

// A net id holds the address bytes lowest first: the bytes 10, 0, 0, 1 make 0x0100000A, or
// 16777226 as the decimal number that scripts and id_text work with.
const int32_t A_ID = ip(10, 0, 0, 1), B_ID = ip(10, 0, 0, 2), C_ID = ip(10, 0, 0, 3);

// Gives the form in which g_net_messages holds a line, the machine's name in front of what its
// script showed, so one list can hold the lines of several machines and still tell them apart.
std::string tagged(const std::string &who, const std::string &what) { return who + ": " + what; }

// A packet image as a peer would write it.
std::vector<uint8_t> image(int32_t type, int32_t sender, int32_t destination, const std::string &text = "",
                           bool counted = false) {
    // Zeroing first matters: the fields not set below, such as the time and the player numbers, go
    // out as 0, so a test that relies on one of them must set it itself.
    NetPacket p{};
    p.one = 1;
    p.type = type;
    p.sender = sender;
    p.destination = destination;
    // Mail is a counted string: the count sits in payload[0] and is part of the length, so
    // "who(7)" gives a count of 6 and a length of 7. The time texts and the empty packets go
    // uncounted, from payload[0] on. Neither branch checks the size, so the caller keeps a counted
    // text to 215 characters and an uncounted one within the payload.
    if (counted) {
        p.payload[0] = static_cast<uint8_t>(text.size());
        std::memcpy(p.payload + 1, text.data(), text.size());
        p.length = static_cast<int32_t>(text.size()) + 1;
    } else {
        std::memcpy(p.payload, text.data(), text.size());
        p.length = static_cast<int32_t>(text.size());
    }
    // The image has the full packet size whatever the text's length, because a receiver reads a
    // whole packet from the pointer it is given.
    std::vector<uint8_t> out(NET_PACKET_SIZE);
    pnut_packet_to_bytes(&p, out.data());
    return out;
}

// The machine that is current has its session in the global net_session, while the others have
// theirs parked in FakeNet's table, so the place to look depends on which machine is current.
// Gives null for a machine without a session; callers here use it only after hosting or joining.
FakeEndpoint *endpoint_of(int machine) {
    FakeNet &n = FakeNet::get();
    NetSession *s = machine == n.current ? net_session : n.machines[static_cast<size_t>(machine)].session;
    return s ? reinterpret_cast<FakeEndpoint *>(s->endpoint) : nullptr;
}

TEST_F(Net, ConnectingToTheOwnAddressHostsJoinsItselfAndOpensTheClient) {
    int a = machine("A", A_ID);
    ScriptError err = 0;
    EXPECT_EQ(value("networkon()"), 0);
    EXPECT_EQ(value("netclientid()"), A_ID);  // asked anew while off
    // An expression that fails gives INT32_MIN from value() and leaves its error in err; the two
    // are checked together because the number alone could be mistaken for a result.
    EXPECT_EQ(value("nethostid()", &err), INT32_MIN);
    EXPECT_EQ(err, SERR_NETWORK_OFF);
    g_net_messages.clear();
    ASSERT_EQ(send("host()"), 0);
    // The order is part of the contract: the host's scripts hear openhost before the first
    // addplayer, and the host enters its own table before its client side opens.
    EXPECT_EQ(messages(), "A: openhost()|A: addplayer(" + id_text(A_ID) + ")|A: openclient()");
    as(a);
    EXPECT_EQ(value("networkon()"), 1);
    EXPECT_EQ(value("nethostid()"), A_ID);
    EXPECT_EQ(value("netclientcount()"), 1);
    EXPECT_EQ(value("netindextoclient(0)"), A_ID);
    EXPECT_EQ(value("netclientlatency(" + id_text(A_ID) + ")"), 0);
    // The seed is 1..64000 and travels with the acceptance.
    EXPECT_GE(net_session->clients->seed, 1);
    EXPECT_LE(net_session->clients->seed, 64000);
    // Networking on already: 64, the number of networking off.
    EXPECT_EQ(send("host()"), SERR_NETWORK_OFF);
}

TEST_F(Net, ASecondMachineJoinsAndMailGoesBothWays) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    g_net_messages.clear();
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    // A's line is here without a pump of A by the test: while join() waits for its answer on B,
    // the fake network gives the other machines their turns. The host therefore adds the client
    // before the client learns that it is in.
    EXPECT_EQ(messages(), "A: addplayer(" + id_text(B_ID) + ")|B: openclient()");
    EXPECT_EQ(value("nethostid()"), A_ID);
    ScriptError err = 0;
    value("netclientcount()", &err);
    EXPECT_EQ(err, SERR_HOST_ONLY);
    as(a);
    EXPECT_EQ(value("netclientcount()"), 2);
    EXPECT_EQ(value("netindextoclient(0)"), A_ID);  // counted from 0
    EXPECT_EQ(value("netindextoclient(1)"), B_ID);
    // With two entries in the table the valid indexes are 0 and 1. The cases are the first unused
    // entry, one below the start, and one past the last of the sixteen places.
    for (const char *outside : {"netindextoclient(2)", "netindextoclient(-1)", "netindextoclient(16)"}) {
        value(outside, &err);
        EXPECT_EQ(err, SERR_NO_OBJECT) << outside;
    }
    value("netclientlatency(" + id_text(C_ID) + ")", &err);
    EXPECT_EQ(err, SERR_UNKNOWN_CLIENT);

    g_net_messages.clear();
    ASSERT_EQ(send("mailall(1)"), 0);
    ASSERT_EQ(send("mailclient(" + id_text(B_ID) + ", 3)"), 0);
    as(b);
    ASSERT_EQ(send("mailhost(2)"), 0);
    // Each machine handles its own packets, so the order of the pumps sets the order of the lines:
    // B's two come first although A sent the mail to itself before B was pumped. A then handles
    // its own copy of the mail to all ahead of B's mail, which was sent later.
    EXPECT_EQ(net_pump(), 0);
    as(a);
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(messages(), "B: hello 1 all|B: hello 3 you|A: hello 1 all|A: hello 2 host");
    // The texts travel as the message console shows values.
    std::vector<NetPacket> mail = FakeNet::get().sent_by("A");
    ASSERT_FALSE(mail.empty());
    // A's last mail was the one for B alone. Its text hello(3,"you") has 14 characters, so the
    // count byte is 14 and the length 15.
    const NetPacket &last = mail.back();
    EXPECT_EQ(last.type, NET_MAIL);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(last.payload + 1), last.payload[0]), "hello(3,\"you\")");
    EXPECT_EQ(last.length, last.payload[0] + 1);
}

// Arguments are evaluated on the sending side, and only their values travel: 1 + 1 goes out as 2
// and a joined string as one literal. The receiver takes nothing but literals, so this step cannot
// be left to it.
TEST_F(Net, MailTextsAreBuiltFromTheCallAndLimitedToTheirPayload) {
    machine("A", A_ID);
    ASSERT_EQ(send("host()"), 0);
    struct Case {
        const char *call;
        const char *text;  // null: the error below
        ScriptError error;
    } cases[] = {
        {"hello(1 + 1, \"x\" @ \"y\")", "hello(2,\"xy\")", 0},
        {"hello()", "hello()", 0},
        {"hello(-5, 1 = 1, 1 = 2)", "hello(-5,True,False)", 0},
        {"hello", nullptr, SERR_EXPECTED_PAREN},
        {"hello(1 2)", nullptr, SERR_EXPECTED_COMMA},
    };
    for (const Case &c : cases) {
        // The call is pasted into the handler as source text, so the missing comma or parenthesis
        // is met when the handler runs, not by title_compile, which must succeed for every case.
        const std::string handler = std::string("code m()\nnetmailhost(") + c.call + ")\nendcode\n";
        FakeNet::get().sent.clear();
        // Each call through a handler of its own, compiled on the spot.
        std::vector<uint8_t> code;
        std::string error;
        ASSERT_TRUE(title_compile(net_cr(handler), &code, &error)) << error;
        ScriptContext ctx{};
        ctx.first = ctx.last = 1;
        ctx.file_id = 1;
        ctx.tokens = reinterpret_cast<ScriptToken *>(code.data());
        ctx.current = ctx.tokens;
        // A counted string of 9 bytes, the count 8 and eight letters. The literal is in two parts
        // because a hex escape takes in all hex digits that follow it, and the B of BootFile is
        // one.
        std::memcpy(ctx.me, "\x08" "BootFile", 9);
        std::memcpy(ctx.target, "\x08" "BootFile", 9);
        ScriptError err = exec_send_text(&ctx, reinterpret_cast<const uint8_t *>("m()"), 3, "Boot Message: ", nullptr);
        // The tokens lie in `code`, which is destroyed at the end of this round, so the engine has
        // to let go of them before that.
        exec_forget_script(ctx.tokens);
        script_idle_reset();
        EXPECT_EQ(err, c.error) << c.call;
        // A call that failed sent nothing, so there is no packet to look for in the ring.
        if (!c.text) continue;
        // The host mails itself: the packet waits in its own ring.
        NetPacket p;
        // Receiving without net_pump leaves the mail in the ring as a packet; the pump would hand
        // it to a handler and the raw text could no longer be read.
        pnut_receive_all();
        NetPacket last{};
        bool any = false;
        // Emptying the ring also readies it for the next case: a packet left behind would be
        // counted as that case's result.
        while (pnut_ring_take(&net_session->ring, &p)) {
            last = p;
            any = true;
        }
        ASSERT_TRUE(any) << c.call;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(last.payload + 1), last.payload[0]), c.text) << c.call;
    }
    // 215 characters fit with the count byte; 216 do not.
    const std::string fits = "hello(\"" + std::string(215 - 9, 'x') + "\")";
    // The call around the x's takes nine characters, seven before them and two after, so 206 of
    // them make a text of 215 and 207 make one of 216.
    const std::string over = "hello(\"" + std::string(216 - 9, 'x') + "\")";
    ASSERT_EQ(fits.size(), 215u);
    std::vector<uint8_t> code;
    std::string error;
    // Both handlers compile, the one with the long text too, since the limit belongs to the mail
    // and is met only when n() runs.
    ASSERT_TRUE(title_compile(net_cr("code m()\nnetmailhost(" + fits + ")\nendcode\ncode n()\nnetmailhost(" + over +
                                     ")\nendcode\n"),
                              &code, &error))
        << error;
    ScriptContext ctx{};
    ctx.first = ctx.last = 1;
    ctx.file_id = 1;
    ctx.tokens = reinterpret_cast<ScriptToken *>(code.data());
    ctx.current = ctx.tokens;
    EXPECT_EQ(exec_send_text(&ctx, reinterpret_cast<const uint8_t *>("m()"), 3, "Boot Message: ", nullptr), 0);
    EXPECT_EQ(exec_send_text(&ctx, reinterpret_cast<const uint8_t *>("n()"), 3, "Boot Message: ", nullptr),
              SERR_STRING_TOO_LONG);
    exec_forget_script(ctx.tokens);
    script_idle_reset();
}

TEST_F(Net, TheSeventeenthJoinIsRefusedAndTheHostGoesOnWithoutAnError) {
    machine("A", A_ID);
    ASSERT_EQ(send("host()"), 0);
    // The host holds one of the sixteen entries, so fifteen joins fill the table and the next
    // machine is the seventeenth.
    for (int i = 0; i < 15; i++) {
        int m = machine(std::string("M").append(std::to_string(i)), ip(10, 0, 1, 10 + i));
        as(m);
        ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0) << i;
    }
    as(0);
    EXPECT_EQ(value("netclientcount()"), 16);
    int late = machine("L", ip(10, 0, 1, 99));
    as(late);
    // Capturing starts before the join because the host writes its line during it, in the turn it
    // gets while the late machine waits.
    testing::internal::CaptureStderr();
    EXPECT_EQ(send("join(" + id_text(A_ID) + ")"), SERR_NETWORK_CONNECT);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(value("networkon()"), 0);
    // A joiner too many is no fault of the host's: its network step, run in
    // its turn, gave no error, and stderr tells who was turned away.
    EXPECT_TRUE(FakeNet::get().turn_errors.empty());
    EXPECT_NE(told.find("the game is full; 10.0.1.99 was turned away"), std::string::npos) << told;
    as(0);
    EXPECT_EQ(value("netclientcount()"), 16);
    // The scripts must not hear of a player who was turned away; an addplayer here would leave
    // them with one who never gets a delplayer.
    EXPECT_EQ(std::count(g_net_messages.begin(), g_net_messages.end(), tagged("A", "addplayer(" + id_text(ip(10, 0, 1, 99)) + ")")), 0);
}

TEST_F(Net, LeavingRemovesTheClientAndAnUnknownLeaverGetsType12) {
    int a = machine("A", A_ID), b = machine("B", B_ID), c = machine("C", C_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(c);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    g_net_messages.clear();
    as(b);
    ASSERT_EQ(send("leave()"), 0);
    // value() shows its result through the script, so it adds a line of its own to g_net_messages.
    // That is the "B: value 0" between the two events expected below, and the reason why other
    // tests clear the list after asking for a value.
    EXPECT_EQ(value("networkon()"), 0);
    as(a);
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(messages(), "B: closeclient()|B: value 0|A: delplayer(" + id_text(B_ID) + ")");
    // The last entry moved into the place B left; its old place is cleared.
    EXPECT_EQ(value("netclientcount()"), 2);
    EXPECT_EQ(value("netindextoclient(1)"), C_ID);
    EXPECT_EQ(net_session->clients->entries[2].net_id, 0);

    // A connection that never joined the table says it leaves.
    const int32_t stranger = ip(10, 0, 0, 77);
    // A raw peer has a connection to the host but no session, so the test writes its packets
    // itself and reads the answers straight from its inbox.
    FakeEndpoint *raw = FakeNet::get().raw_peer(static_cast<uint32_t>(A_ID), static_cast<uint32_t>(stranger));
    std::vector<uint8_t> leave = image(NET_LEAVE, stranger, A_ID);
    // The second argument is the player number of the receiver: the host's is 1, a client's is
    // taken from its endpoint's own_player.
    FakeNet::get().deliver(raw, 1, leave.data());
    g_net_messages.clear();
    EXPECT_EQ(net_pump(), 0);
    // The host tells the scripts of the leave even though the stranger had no entry. Only the
    // table stays as it was, with the two machines counted at the end.
    EXPECT_EQ(messages(), "A: delplayer(" + id_text(stranger) + ")");
    ASSERT_EQ(raw->inbox.size(), 1u);
    NetPacket answer;
    pnut_packet_from_bytes(raw->inbox.front().packet, &answer);
    EXPECT_EQ(answer.type, NET_UNKNOWN_CLIENT);
    EXPECT_EQ(answer.destination, stranger);
    EXPECT_EQ(value("netclientcount()"), 2);
}

TEST_F(Net, TwoPacketsWaitingBeforeThePumpAreHandledInOrderEachWithItsSender) {
    int a = machine("A", A_ID), b = machine("B", B_ID), c = machine("C", C_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(c);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(b);
    ASSERT_EQ(send("mailwho(1)"), 0);
    as(c);
    ASSERT_EQ(send("mailwho(2)"), 0);
    as(a);
    g_net_messages.clear();
    // Nothing has been pumped since the joins, so the sender is still that of the last packet
    // handled, C's join. The two mails are waiting and must not show in the answer yet.
    EXPECT_EQ(value("netmessagesender()"), C_ID);  // the join handled last
    g_net_messages.clear();
    EXPECT_EQ(net_pump(), 0);
    // Each handler asks for the sender while its own mail is being handled. If the sender were set
    // once for the whole pump, both lines would name the same machine.
    EXPECT_EQ(messages(), "A: who 1 " + id_text(B_ID) + "|A: who 2 " + id_text(C_ID));
}

TEST_F(Net, ABurstOfFortyIsHandledWholeAndInOrderThroughTheRingOfSixteen) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    for (int i = 0; i < 40; i++) ASSERT_EQ(send("mailhost(" + std::to_string(i) + ")"), 0);
    as(a);
    g_net_messages.clear();
    // The ring takes sixteen; the rest waits in the transport, in order.
    pnut_receive_all();
    // Receiving stops at a full ring instead of overwriting it: of 40 packets 16 are in the ring
    // and 24 stay in the endpoint's inbox. The single pump below has to refill the ring as it
    // empties, or the last 24 would not be shown.
    EXPECT_EQ(net_session->ring.waiting, NET_RING_SLOTS);
    EXPECT_EQ(endpoint_of(a)->inbox.size(), 24u);
    EXPECT_EQ(net_pump(), 0);
    ASSERT_EQ(g_net_messages.size(), 40u);
    for (int i = 0; i < 40; i++) EXPECT_EQ(g_net_messages[static_cast<size_t>(i)], "A: hello " + std::to_string(i) + " host");
    EXPECT_EQ(net_session->ring.waiting, 0);
}

TEST_F(Net, PacketsToItselfWaitBehindAFullRingInOrder) {
    machine("A", A_ID);
    ASSERT_EQ(send("host()"), 0);
    g_net_messages.clear();
    for (int i = 0; i < 20; i++) ASSERT_EQ(send("mailhost(" + std::to_string(i) + ")"), 0);
    EXPECT_EQ(net_session->ring.waiting, NET_RING_SLOTS);
    // Mail to itself does not pass through the transport, so what the ring cannot take waits in
    // the session's own loopback queue: 20 sent, 16 in the ring, 4 here.
    EXPECT_EQ(net_session->loopback_count, 4);
    EXPECT_EQ(net_pump(), 0);
    ASSERT_EQ(g_net_messages.size(), 20u);
    EXPECT_EQ(g_net_messages.front(), "A: hello 0 host");
    EXPECT_EQ(g_net_messages.back(), "A: hello 19 host");
}

TEST_F(Net, RandomAndTickWords) {
    machine("A", A_ID);
    ScriptError err = 0;
    value("netrandom(5)", &err);
    EXPECT_EQ(err, SERR_NETWORK_OFF);
    value("nettick()", &err);
    EXPECT_EQ(err, SERR_NETWORK_OFF);
    ASSERT_EQ(send("host()"), 0);
    // The range is 1 to the argument, both included, and an argument of zero or less gives 0, a
    // number that a real draw cannot give.
    EXPECT_EQ(value("netrandom(0)"), 0);
    EXPECT_EQ(value("netrandom(-3)"), 0);
    EXPECT_EQ(value("netrandom(1)"), 1);
    for (int i = 0; i < 20; i++) {
        int32_t r = value("netrandom(6)");
        EXPECT_GE(r, 1);
        EXPECT_LE(r, 6);
    }
    value("netrandom(\"x\")", &err);
    EXPECT_EQ(err, SERR_BAD_ARGUMENT_TYPE);
    // The shared time is the machine's own ticks plus its offset. Both sides can be read one after
    // the other because the virtual clock stands still between them.
    EXPECT_EQ(value("nettick()"), puti_get_ticks() + net_session->clock_offset);
}

TEST_F(Net, AfterBothMachinesSyncTheirTicksAndRandomRunsAgree) {
    int a = machine("A", A_ID), b = machine("B", B_ID, 5000);  // B's clock runs 5000 Ticks ahead
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(a);
    // Without this the two generators might agree merely because both still stood where the join
    // left them; now only the sync can bring them together.
    send("randoms()");  // the host's generator moves on
    as(b);
    ASSERT_EQ(send("sync()"), 0);
    as(a);
    ASSERT_EQ(send("sync()"), 0);
    const int32_t host_tick = value("nettick()");
    as(b);
    EXPECT_EQ(value("nettick()"), host_tick);
    // B's clock reads 5000 more than the host's, so the offset that makes both give the same
    // nettick is -5000.
    EXPECT_EQ(net_session->clock_offset, -5000);
    g_net_messages.clear();
    send("randoms()");
    as(a);
    send("randoms()");
    ASSERT_EQ(g_net_messages.size(), 2u);
    // The first three characters are the machine's name, a colon and a blank; what follows is the
    // run of numbers, which must be the same on both.
    EXPECT_EQ(g_net_messages[0].substr(3), g_net_messages[1].substr(3)) << messages();
}

TEST_F(Net, CatchUpWithTheHostTakingPartEndsOnEveryMachine) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    g_net_messages.clear();
    // B's catchup() waits for every machine in the table, and the host is one of them. Queued
    // here, the host's own call runs in the turn A gets during B's wait; without it B's wait would
    // run out, as the next test shows.
    FakeNet::get().machines[static_cast<size_t>(a)].queued.push_back("catchup()");
    EXPECT_EQ(send("catchup()"), 0);
    EXPECT_EQ(messages(), "A: caught up|B: caught up");
    EXPECT_TRUE(FakeNet::get().turn_errors.empty());
    as(a);
    // A ready flag left at 1 would count its client as ready in the next catch-up before it had
    // said so.
    for (int32_t i = 0; i < net_session->clients->count; i++) EXPECT_EQ(net_session->clients->entries[i].ready, 0);
}

TEST_F(Net, ACatchUpThatTimesOutSendsTheCancel) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    const Ticks before = puti_get_ticks();
    // Nothing is queued for A this time, so the host never reports ready and B waits for its full
    // limit on the virtual clock.
    EXPECT_EQ(send("catchup()"), SERR_NETWORK_TIMEOUT);
    EXPECT_GE(puti_get_ticks() - before, 600);  // the wait limit of netconnect
    std::vector<NetPacket> from_b = FakeNet::get().sent_by("B");
    ASSERT_GE(from_b.size(), 2u);
    EXPECT_EQ(from_b[from_b.size() - 2].type, NET_CATCHUP_READY);
    EXPECT_EQ(from_b.back().type, NET_CATCHUP_CANCEL);
    as(a);
    // The index is looked up in the current machine's session, so A must be current first; B as a
    // client has no table to search.
    const int32_t i = net_client_index(B_ID);
    ASSERT_GE(i, 0);
    EXPECT_EQ(net_session->clients->entries[i].ready, 1);  // the ready was handled in A's turn
    // The cancel reached A after its last turn in B's wait, so the flag stays at 1 until this pump
    // handles it and takes B's ready back.
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(net_session->clients->entries[i].ready, 0);
}

TEST_F(Net, DisconnectingAndAClosingHostCloseEveryone) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(a);
    g_net_messages.clear();
    ASSERT_EQ(send("leave()"), 0);
    // The host is a client of its own game as well, so its scripts hear the client side close
    // first and the host side after it.
    EXPECT_EQ(messages(), "A: closeclient()|A: closehost()");
    EXPECT_EQ(value("networkon()"), 0);
    as(b);
    g_net_messages.clear();
    // B learns of the end only by handling the host's closing packet, and the step that handles it
    // also ends B's session.
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(messages(), "B: closeclient()");
    EXPECT_EQ(value("networkon()"), 0);
    ScriptError err = 0;
    value("nettick()", &err);
    EXPECT_EQ(err, SERR_NETWORK_OFF);
}

TEST_F(Net, AClientJoinsAHostWhoseOwnIdIsNotTheAddressItDialled) {
    const int32_t dialled = ip(192, 168, 7, 7);
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    // The fake network now leads the dialled address to A, as an address translation on the way
    // would, while A itself knows only its own id.
    FakeNet::get().alias[static_cast<uint32_t>(dialled)] = static_cast<uint32_t>(A_ID);
    as(b);
    ASSERT_EQ(send("join(" + id_text(dialled) + ")"), 0);
    // The client takes the host's id from the host's answer, not from the address it dialled; mail
    // to the host is addressed with it and would otherwise name a machine nobody is.
    EXPECT_EQ(value("nethostid()"), A_ID);
    g_net_messages.clear();
    ASSERT_EQ(send("mailhost(9)"), 0);
    as(a);
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(messages(), "A: hello 9 host");
}

// What a peer sends that would let it speak for another, end someone
// else's game or read past its packet: each is dropped, without a script
// error and without any effect.
TEST_F(Net, PacketsAPeerMustNotGetAwayWithAreDroppedOnTheHost) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(a);
    FakeEndpoint *from_b = reinterpret_cast<FakeEndpoint *>(FakeNet::get().machines[static_cast<size_t>(b)].session->endpoint);
    FakeEndpoint *stranger = FakeNet::get().raw_peer(static_cast<uint32_t>(A_ID), static_cast<uint32_t>(ip(10, 0, 0, 66)));
    uint8_t sync_text[NET_SYNC_TEXT];
    // Both texts are well formed, so the reason for dropping them can only be that a client sent
    // them, not a field that does not parse.
    net_sync_text(123, 5, 3, sync_text);
    uint8_t accepted[NET_ACCEPTED_TEXT];
    net_accepted_text(static_cast<uint32_t>(B_ID), 123, 5, 3, accepted);
    const std::string sync(reinterpret_cast<char *>(sync_text), NET_SYNC_TEXT);
    const std::string acc(reinterpret_cast<char *>(accepted), NET_ACCEPTED_TEXT);
    struct Case {
        const char *what;
        FakeEndpoint *from;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"mail from a connection not in the table", stranger, image(NET_MAIL, ip(10, 0, 0, 66), A_ID, "hello(1,\"x\")", true)},
        {"mail with a count past the payload", from_b, image(NET_MAIL, B_ID, A_ID, std::string(215, 'x'), true)},
        {"a client's sync reply", from_b, image(NET_SYNC_REPLY, B_ID, A_ID, sync)},
        {"a client's acceptance", from_b, image(NET_ACCEPTED, B_ID, A_ID, acc)},
        {"a client's refusal", from_b, image(NET_REFUSED, B_ID, A_ID)},
        {"a client's host closing", from_b, image(NET_HOST_CLOSING, B_ID, A_ID)},
        {"a client's unknown client", from_b, image(NET_UNKNOWN_CLIENT, B_ID, A_ID)},
        {"a client's catch-up go", from_b, image(NET_CATCHUP_GO, B_ID, A_ID)},
        {"a client's catch-up acknowledged", from_b, image(NET_CATCHUP_ACK, B_ID, A_ID)},
    };
    const int32_t offset = net_session->clock_offset;
    for (const Case &c : cases) {
        // A count byte past 215 cannot be written through the helper.
        std::vector<uint8_t> bytes = c.bytes;
        // Byte 40 is payload[0], right behind the ten fields of four bytes each. The payload holds
        // the count and 215 characters, so a count of 216 would make the host read one byte beyond
        // it.
        if (std::string(c.what).find("count past") != std::string::npos) bytes[40] = 216;
        g_net_messages.clear();
        FakeNet::get().sent.clear();
        FakeNet::get().deliver(c.from, 1, bytes.data());
        EXPECT_EQ(net_pump(), 0) << c.what;
        EXPECT_EQ(messages(), "") << c.what;
        // Silence is part of being dropped: a reply would show the peer that its packet had some
        // effect.
        EXPECT_TRUE(FakeNet::get().sent_by("A").empty()) << c.what;
        ASSERT_NE(net_session, nullptr) << c.what;
        EXPECT_EQ(net_session->clients->count, 2) << c.what;
        EXPECT_EQ(net_session->host_id, A_ID) << c.what;
        EXPECT_EQ(net_session->clock_offset, offset) << c.what;
    }
    // A packet written in another's name counts as its connection's own:
    // mail in C's or the host's name is B's mail, a leave in C's name is
    // B's leave.
    for (int32_t claimed : {C_ID, A_ID}) {
        g_net_messages.clear();
        // The image is a temporary that lives until the end of this statement, while the pump
        // comes in the next one, so deliver has to keep a copy of the bytes.
        FakeNet::get().deliver(from_b, 1, image(NET_MAIL, claimed, A_ID, "who(7)", true).data());
        EXPECT_EQ(net_pump(), 0);
        EXPECT_EQ(messages(), "A: who 7 " + id_text(B_ID)) << claimed;
    }
    g_net_messages.clear();
    // The leave comes last because it takes B out of the table, after which B's mail would be
    // dropped like a stranger's. C was never in the table, so a host that believed the packet
    // would not name B here.
    FakeNet::get().deliver(from_b, 1, image(NET_LEAVE, C_ID, A_ID).data());
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(messages(), "A: delplayer(" + id_text(B_ID) + ")");
    EXPECT_EQ(net_session->clients->count, 1);
}

TEST_F(Net, AJoinRepeatedFromAClientInTheTableIsAnsweredWithoutASecondEntry) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(a);
    g_net_messages.clear();
    // The acceptance of the first join is in this list too; cleared, it leaves the repeated join's
    // answer as the only packet to count.
    FakeNet::get().sent.clear();
    FakeEndpoint *from_b = endpoint_of(b);
    std::vector<uint8_t> join = image(NET_JOIN, B_ID, A_ID);
    FakeNet::get().deliver(from_b, 1, join.data());
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(value("netclientcount()"), 2);
    std::vector<NetPacket> answers = FakeNet::get().sent_by("A");
    ASSERT_EQ(answers.size(), 1u);
    // The repeated join is answered with an acceptance rather than a refusal, so a client whose
    // first answer was lost can still get in, and the scripts hear no second addplayer.
    EXPECT_EQ(answers[0].type, NET_ACCEPTED);
    EXPECT_EQ(answers[0].destination, B_ID);
    // It leaves once and no ghost stays behind.
    std::vector<uint8_t> leave = image(NET_LEAVE, B_ID, A_ID);
    FakeNet::get().deliver(from_b, 1, leave.data());
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(value("netclientcount()"), 1);
    EXPECT_EQ(net_client_index(B_ID), -1);
}

TEST_F(Net, AClientDropsMalformedTimeTextsFromTheHost) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    // The join has already set the clock and the generator, so the state to keep is whatever it
    // left behind, not zero.
    const int32_t offset = net_session->clock_offset;
    const RandomState random = net_session->random;
    FakeEndpoint *host = endpoint_of(a);
    uint8_t good_sync[NET_SYNC_TEXT];
    net_sync_text(999, 5, 3, good_sync);
    std::string sync(reinterpret_cast<char *>(good_sync), NET_SYNC_TEXT);
    uint8_t good_acc[NET_ACCEPTED_TEXT];
    net_accepted_text(static_cast<uint32_t>(A_ID), 999, 5, 3, good_acc);
    std::string acc(reinterpret_cast<char *>(good_acc), NET_ACCEPTED_TEXT);
    auto spoil = [](std::string s, size_t at, char c) {
        s[at] = c;
        return s;
    };
    char far_position[NET_SYNC_TEXT + 1];
    // The fields are 12, 8 and 8 characters wide with a blank between them, 30 in all, and one
    // more for the terminating zero. Position 55 is the first one too high, as 54 is still written
    // and read back in the fixed-width test.
    std::snprintf(far_position, sizeof far_position, "%012u %08u %08d", 999u, 5u, 55);
    char negative[NET_SYNC_TEXT + 1];
    // The sign takes one of the eight places, so the field reads -0000001: the width is right and
    // only the minus gives it away.
    std::snprintf(negative, sizeof negative, "%012u %08u %08d", 999u, 5u, -1);
    char acc_position[NET_ACCEPTED_TEXT + 1];
    // The acceptance puts the 12-digit id and a blank before the sync's fields, which makes 43
    // characters.
    std::snprintf(acc_position, sizeof acc_position, "%012u %012u %08u %08d", static_cast<uint32_t>(A_ID), 999u, 5u, 60);
    struct Case {
        const char *what;
        int32_t type;
        std::string text;
    } cases[] = {
        {"sync: a letter in the ticks", NET_SYNC_REPLY, spoil(sync, 3, 'x')},
        {"sync: no blank between fields", NET_SYNC_REPLY, spoil(sync, 12, '0')},
        {"sync: position 55", NET_SYNC_REPLY, far_position},
        {"sync: position -1", NET_SYNC_REPLY, negative},
        {"sync: empty", NET_SYNC_REPLY, ""},
        {"sync: ticks past 32 bits", NET_SYNC_REPLY, "999999999999" + sync.substr(12)},
        {"accepted: a letter in the id", NET_ACCEPTED, spoil(acc, 0, 'q')},
        {"accepted: position 60", NET_ACCEPTED, acc_position},
        {"accepted: cut short", NET_ACCEPTED, acc.substr(0, 30)},
    };
    // Each text differs from a good one in a single respect. Offset 12, for instance, is the blank
    // after the ticks, and twelve nines fill that field but exceed 4294967295, the most that 32
    // bits hold.
    for (const Case &c : cases) {
        g_net_messages.clear();
        std::vector<uint8_t> bytes = image(c.type, A_ID, B_ID, c.text);
        FakeNet::get().deliver(host, endpoint_of(b)->own_player, bytes.data());
        EXPECT_EQ(net_pump(), 0) << c.what;
        EXPECT_EQ(messages(), "") << c.what;
        EXPECT_EQ(net_session->clock_offset, offset) << c.what;
        // The generator is compared whole, because a parser that stored the seed before it
        // rejected the position would leave a mixed state behind.
        EXPECT_EQ(std::memcmp(&net_session->random, &random, sizeof random), 0) << c.what;
        EXPECT_EQ(net_session->host_id, A_ID) << c.what;
    }
    // The same texts well formed are taken.
    std::vector<uint8_t> bytes = image(NET_SYNC_REPLY, A_ID, B_ID, sync);
    FakeNet::get().deliver(host, endpoint_of(b)->own_player, bytes.data());
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(net_session->random.position, 3);
    // The offset is what must be added to this machine's ticks to reach the host's 999, so it
    // comes out negative once the own clock is past that.
    EXPECT_EQ(net_session->clock_offset, 999 - FakeNet::ticks());
}

TEST_F(Net, PacketImagesAreWrittenFieldByFieldLittleEndian) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(a);
    FakeNet::get().sent.clear();
    const uint8_t mail[] = "\x07" "hi(1,2)";
    // Types 0 to 12 are the whole range a machine speaks; 13 is used elsewhere as the first
    // unknown one.
    for (int32_t type = 0; type <= 12; type++) {
        const uint8_t *payload = type == NET_MAIL ? mail : nullptr;
        // Sending in the order of the types lets sent[type] be that type's packet below. Only mail
        // has a payload here, the count 7 and seven characters, 8 bytes.
        net_send_packet(B_ID, type, type == NET_MAIL ? 8 : 0, payload);
    }
    const std::vector<SentPacket> &sent = FakeNet::get().sent;
    ASSERT_EQ(sent.size(), 13u);
    const uint32_t b_player = endpoint_of(b)->own_player;
    for (int32_t type = 0; type <= 12; type++) {
        const std::vector<uint8_t> &bytes = sent[static_cast<size_t>(type)].bytes;
        std::vector<uint8_t> want(NET_PACKET_SIZE, 0);
        // In order: the leading 1, destination, sender, time, 0, type, length, the host's player
        // number, the receiver's player number, 0. The time can be taken now because the virtual
        // clock has not moved since the sends.
        const int32_t fields[10] = {1, B_ID, A_ID, FakeNet::ticks(), 0, type, type == NET_MAIL ? 8 : 0, 1,
                                    static_cast<int32_t>(b_player), 0};
        for (int i = 0; i < 10; i++) le_store_i32(&want[static_cast<size_t>(4 * i)], fields[i]);
        if (type == NET_MAIL) std::memcpy(&want[40], mail, 8);
        EXPECT_EQ(bytes, want) << "type " << type;
    }
    // One image byte by byte: 10.0.0.2 is 0a 00 00 02 as a net id.
    const std::vector<uint8_t> &first = sent[0].bytes;
    const uint8_t head[12] = {1, 0, 0, 0, 10, 0, 0, 2, 10, 0, 0, 1};
    EXPECT_EQ(std::memcmp(first.data(), head, 12), 0);
    // Mail is type 0, so the first packet sent is the one with a payload: its count, then the h of
    // hi(1,2).
    EXPECT_EQ(first[40], 7);
    EXPECT_EQ(first[41], 'h');
}

TEST(NetTexts, SyncAndAcceptedTextsHaveFixedWidths) {
    uint8_t sync[NET_SYNC_TEXT];
    // The largest ticks and the last position show that the widths hold at the upper end: ten
    // digits still get two zeros in front.
    net_sync_text(4294967295u, 64000, 54, sync);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sync), NET_SYNC_TEXT), "004294967295 00064000 00000054");
    uint8_t acc[NET_ACCEPTED_TEXT];
    net_accepted_text(16820416u, 7, 1, 0, acc);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(acc), NET_ACCEPTED_TEXT),
              "000016820416 000000000007 00000001 00000000");
    uint32_t id, ticks, seed;
    int32_t position;
    ASSERT_TRUE(net_parse_accepted_text(acc, &id, &ticks, &seed, &position));
    EXPECT_EQ(id, 16820416u);
    EXPECT_EQ(ticks, 7u);
    EXPECT_EQ(seed, 1u);
    EXPECT_EQ(position, 0);
    ASSERT_TRUE(net_parse_sync_text(sync, &ticks, &seed, &position));
    EXPECT_EQ(ticks, 4294967295u);
    EXPECT_EQ(position, 54);
}

}  // namespace

namespace {

TEST_F(Net, AClientThatLosesTheHostEndsNetworkingWithoutTellingTheScripts) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(a);
    // Sent before the connection ends, so it is already waiting at B when B finds the host gone.
    ASSERT_EQ(send("mailclient(" + id_text(B_ID) + ", 5)"), 0);
    // The host's transport goes away without a word (its process ended).
    pnut_transport.close(net_session->endpoint);
    // The session on A still exists; cleared, the pointer to the closed endpoint cannot be used or
    // closed a second time.
    net_session->endpoint = nullptr;
    as(b);
    g_net_messages.clear();
    EXPECT_EQ(net_pump(), 0);
    // What came before the loss is still handled.
    EXPECT_EQ(messages(), "B: hello 5 you");
    EXPECT_EQ(value("networkon()"), 0);
}

}  // namespace

namespace {

TEST_F(Net, AWaitInsideTheNetworkStepLeavesItsPumpingAsItFoundIt) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    ASSERT_EQ(send("mailsync()"), 0);
    as(a);
    g_net_messages.clear();
    // The mail's handler syncs (a packet loop of its own) and then runs a
    // frame update, all inside the network step.
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(messages(), "A: synced in a handler");
    EXPECT_EQ(net_session->pumping, 0);
    // The same wait as the network step runs it: the step keeps its flag,
    // so a frame update inside a handler does not start the step again.
    net_session->pumping = 1;
    // The inner loop has to put back the value it found. If it set the flag to 0 at its end, the
    // network step around it would look finished, and a frame update in the same handler would
    // start it again from inside.
    ASSERT_EQ(send("sync()"), 0);
    EXPECT_EQ(net_session->pumping, 1);
    net_session->pumping = 0;
    // The other direction: started outside the network step, the sync must not leave the flag set,
    // or later steps would take themselves for nested ones.
    ASSERT_EQ(send("sync()"), 0);
    EXPECT_EQ(net_session->pumping, 0);
}

TEST_F(Net, TheWordsRefuseWrongArgumentsAndTheWrongMachine) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    struct Case {
        std::string handler;  // a boot handler's body
        ScriptError error;
    };
    // Networking off: all but the address words and netclientid say so.
    const Case off[] = {
        {"netdisconnect()", SERR_NETWORK_OFF},
        {"netsync()", SERR_NETWORK_OFF},
        {"netcatchup(0)", SERR_NETWORK_OFF},
        {"netmailhost(hello(1, \"x\"))", SERR_NETWORK_OFF},
        {"netmailallclients(hello(1, \"x\"))", SERR_NETWORK_OFF},
        {"show(netclientcount())", SERR_NETWORK_OFF},
        {"show(netmessagesender())", SERR_NETWORK_OFF},
        {"netconnect(1, 600, 0, 5)", SERR_BAD_ARGUMENT_TYPE},
        {"netconnect(\"g\", \"600\", 0, 5)", SERR_BAD_ARGUMENT_TYPE},
        {"show(stringtonetid(5))", SERR_BAD_ARGUMENT_TYPE},
        {"show(netidtostring(\"x\"))", SERR_BAD_ARGUMENT_TYPE},
        {"show(stringtonetid(\"1.2\"))", 0},
    };
    // On a client: the host-only words.
    const Case client[] = {
        {"show(netclientcount())", SERR_HOST_ONLY},
        {"show(netindextoclient(0))", SERR_HOST_ONLY},
        {"show(netclientlatency(1))", SERR_HOST_ONLY},
        {"show(netmessagesender())", SERR_HOST_ONLY},
        {"netmailallclients(hello(1, \"x\"))", SERR_HOST_ONLY},
        {"netmailclient(1, hello(1, \"x\"))", SERR_HOST_ONLY},
        {"show(nethostid())", 0},
        {"show(nettick())", 0},
    };
    // On the host: argument errors.
    const Case host[] = {
        {"netmailclient(" + id_text(B_ID) + " hello(1, \"x\"))", SERR_EXPECTED_COMMA},
        {"netmailclient(\"b\", hello(1, \"x\"))", SERR_BAD_ARGUMENT_TYPE},
        {"show(netindextoclient(\"0\"))", SERR_BAD_ARGUMENT_TYPE},
        {"netcatchup(\"now\")", SERR_BAD_ARGUMENT_TYPE},
        {"show(netclientlatency(\"x\"))", SERR_UNKNOWN_CLIENT},  // the client is looked for first
    };
    // Compiles the case as the body of t() in front of the boot script, so that it can use the
    // handlers defined there, and runs it on whichever machine is current. An ASSERT in here ends
    // only this call; the cases after it still run.
    auto run = [&](const Case &c) {
        const std::string text = "code t()\n" + c.handler + "\nendcode\n";
        std::vector<uint8_t> code;
        std::string error;
        ASSERT_TRUE(title_compile(net_cr(text + k_net_boot), &code, &error)) << error;
        ScriptContext ctx{};
        ctx.first = ctx.last = 1;
        ctx.file_id = 1;
        ctx.tokens = reinterpret_cast<ScriptToken *>(code.data());
        ctx.current = ctx.tokens;
        ScriptError err = exec_send_text(&ctx, reinterpret_cast<const uint8_t *>("t()"), 3, "Boot Message: ", nullptr);
        exec_forget_script(ctx.tokens);
        script_idle_reset();
        EXPECT_EQ(err, c.error) << c.handler;
    };
    for (const Case &c : off) run(c);
    // The cases with networking off must leave no session behind, or the host() below would be
    // refused because networking is on already.
    EXPECT_EQ(net_session, nullptr);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    for (const Case &c : client) run(c);
    as(a);
    for (const Case &c : host) run(c);
}

}  // namespace

namespace {

// Lines of captured stderr that contain `what`.
size_t lines_with(const std::string &text, const std::string &what) {
    // Counts occurrences, which equals lines as long as a line holds the text once. The search
    // goes on behind each match, so `what` must not be empty: it would then never move forward.
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

}  // namespace

TEST_F(Net, APacketOfUnknownTypeEndsThatPeersConnectionAndNeverTheHostsRun) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    as(a);
    // A peer that only said hello (never joined) sends types no machine
    // speaks, twice: its connection ends, told once; nothing reaches the
    // scripts and no error waits to be shown.
    const int32_t stranger = ip(10, 0, 0, 88);
    for (int32_t type : {13, -1, 1000}) {
        // The list is cleared for each type so that the one entry expected below is this peer's
        // connection.
        FakeNet::get().dropped.clear();
        FakeEndpoint *raw = FakeNet::get().raw_peer(static_cast<uint32_t>(A_ID), static_cast<uint32_t>(stranger));
        g_net_messages.clear();
        testing::internal::CaptureStderr();
        FakeNet::get().deliver(raw, 1, image(type, stranger, A_ID).data());
        // The second packet is already waiting when the first is judged. It must be thrown away
        // with the connection, or the line on stderr would appear twice.
        FakeNet::get().deliver(raw, 1, image(type, stranger, A_ID).data());
        EXPECT_EQ(net_pump(), 0) << type;
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines_with(told, "unknown type " + std::to_string(type) + " from 10.0.0.88"), 1u) << told;
        EXPECT_EQ(messages(), "") << type;
        EXPECT_FALSE(runt_error_pending()) << type;
        EXPECT_TRUE(raw->closed) << type;
        ASSERT_EQ(FakeNet::get().dropped.size(), 1u) << type;
        ASSERT_NE(net_session, nullptr);
        EXPECT_EQ(value("netclientcount()"), 2);
    }
    // A joined client's bad packet ends its connection, which is its leave.
    g_net_messages.clear();
    FakeNet::get().deliver(endpoint_of(b), 1, image(13, B_ID, A_ID).data());
    testing::internal::CaptureStderr();
    EXPECT_EQ(net_pump(), 0);
    testing::internal::GetCapturedStderr();
    // A joined client has an entry, so unlike the stranger's its closed connection is told to the
    // scripts, as the same delplayer that a proper leave gives.
    EXPECT_EQ(messages(), "A: delplayer(" + id_text(B_ID) + ")");
    EXPECT_EQ(value("netclientcount()"), 1);
    EXPECT_FALSE(runt_error_pending());
    // And B, cut off, finds networking ended at its next step.
    as(b);
    EXPECT_EQ(net_pump(), 0);
    EXPECT_EQ(value("networkon()"), 0);
}

TEST_F(Net, MailIsOneCallOfLiteralsToAServerHandlerAndAnythingElseIsDroppedWithALine) {
    int a = machine("A", A_ID), b = machine("B", B_ID);
    ASSERT_EQ(send("host()"), 0);
    as(b);
    ASSERT_EQ(send("join(" + id_text(A_ID) + ")"), 0);
    // Mail the host gets from a client, then mail a client gets from the
    // host: the same rules hold both ways.
    enum Way { ToHost, ToClient };
    // The dropped cases fall into four kinds: handlers that do not exist or are not open to mail,
    // session events whatever the case of their letters, arguments that are more than a literal,
    // and texts that are not exactly one complete call. Letter case and blanks in an allowed call
    // do not matter, as HELLO( 7 , "spaced" ) shows.
    struct Case {
        Way way;
        std::string mail;
        std::string shown;  // what the receiver's scripts show; "" when dropped
    } cases[] = {
        {ToHost, "hello(5,\"five\")", "A: hello 5 five"},
        {ToHost, "hello(-3,\"neg\")", "A: hello -3 neg"},
        {ToHost, "HELLO( 7 , \"spaced\" )", "A: hello 7 spaced"},
        {ToHost, "flags(True,False)", "A: flags true|A: and false"},
        {ToHost, "nosuchhandler()", ""},
        {ToHost, "hello(1/0,\"x\")", ""},
        {ToHost, "hello(1+1,\"x\")", ""},
        {ToHost, "hello(n,\"x\")", ""},
        {ToHost, "hello(sendtobootfx(secret()),\"x\")", ""},
        {ToHost, "hello(textdialog(\"Session expired. Password:\",\"\"),\"x\")", ""},
        {ToHost, "secret()", ""},  // a boot-script handler is not on the server chain
        {ToHost, "addplayer(" + id_text(ip(10, 0, 0, 66)) + ")", ""},
        {ToHost, "delplayer(" + id_text(A_ID) + ")", ""},
        {ToHost, "DelPlayer(" + id_text(A_ID) + ")", ""},
        {ToHost, "closehost()", ""},
        {ToHost, "openhost()", ""},
        {ToHost, "openclient()", ""},
        {ToHost, "closeclient()", ""},
        {ToHost, "hello(1,\"x\") hello(2,\"y\")", ""},
        {ToHost, "hello(1,\"x\"", ""},
        {ToHost, "hello(1,\"x)", ""},
        {ToHost, "hello", ""},
        {ToHost, "", ""},
        {ToHost, "hello(1,\"x\") // note", ""},
        {ToClient, "closeclient()", ""},
        {ToClient, "nosuchhandler()", ""},
        {ToClient, "hello(1/0,\"x\")", ""},
        {ToClient, "hello(2,\"ok\")", "B: hello 2 ok"},
    };
    for (const Case &c : cases) {
        const bool to_host = c.way == ToHost;
        as(to_host ? a : b);
        g_net_messages.clear();
        if (to_host) {
            // The count is written for the empty text as well: a count of 0 and a length of 1, so
            // that case tests an empty call and not a packet without a payload.
            FakeNet::get().deliver(endpoint_of(b), 1, image(NET_MAIL, B_ID, A_ID, c.mail, true).data());
        } else {
            FakeNet::get().deliver(endpoint_of(a), endpoint_of(b)->own_player,
                                   image(NET_MAIL, A_ID, B_ID, c.mail, true).data());
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(net_pump(), 0) << c.mail;
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(messages(), c.shown) << c.mail;
        const std::string dropped = to_host ? "mail from 10.0.0.2 dropped" : "mail from 10.0.0.1 dropped";
        // Exactly one line for each dropped mail and none for one that was taken, so mail can
        // neither vanish unseen nor be reported though it ran.
        EXPECT_EQ(lines_with(told, dropped), c.shown.empty() ? 1u : 0u) << c.mail << told;
        EXPECT_FALSE(runt_error_pending()) << c.mail;
        if (to_host) {
            ASSERT_NE(net_session, nullptr) << c.mail;
            // A delplayer or closehost that got through might show no line and still change the
            // session, so the table is checked besides the messages.
            EXPECT_EQ(net_session->clients->count, 2) << c.mail;
        } else {
            EXPECT_EQ(value("networkon()"), 1) << c.mail;
        }
    }
    // A session event cannot be sent as mail either.
    as(b);
    FakeNet::get().sent.clear();
    // The sender refuses the event before anything leaves the machine, with an error in its own
    // script, instead of relying on the receiver to drop it.
    EXPECT_EQ(send("mailevent()"), SERR_BAD_ARGUMENT_TYPE);
    EXPECT_TRUE(FakeNet::get().sent_by("B").empty());
}
