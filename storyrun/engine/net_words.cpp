// The network statements and functions, the statements' packet loop, and
// putting the session in its places in the engine.
#include <cstring>
#include <string>

#include "coma_args.h"
#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "mess_value.h"
#include "net.h"
#include "runt.h"
#include "world/world_hooks.h"

namespace {

// Codes of the script words: net_install binds the S_ ones to statement handlers and the F_ ones
// to function handlers, so a new word needs both an entry here and a registration there.
enum : int16_t {
    S_NETCONNECT = 12095,
    S_NETDISCONNECT = 12096,
    S_NETMAILALLCLIENTS = 12097,
    S_NETMAILHOST = 12098,
    S_NETMAILCLIENT = 12099,
    S_NETCATCHUP = 12137,
    S_NETSYNC = 12138,
    F_NETWORKON = 20110,
    F_NETCLIENTCOUNT = 20111,
    F_NETINDEXTOCLIENT = 20112,
    F_NETCLIENTID = 20113,
    F_NETMESSAGESENDER = 20114,
    F_NETHOSTID = 20115,
    F_NETCLIENTLATENCY = 20176,
    F_NETRANDOM = 20177,
    F_NETTICK = 20178,
    F_NETIDTOSTRING = 20179,
    F_STRINGTONETID = 20180,
};

// For words without arguments: tells the caller that no tokens after the word were consumed.
ScriptError none(int32_t *used) {
    *used = 0;
    return 0;
}

// Fits only functions without arguments, since it sets *used to 0. The functions that read
// arguments store their value themselves, because the argument reader has already filled *used.
ScriptError number(ScriptValue *out, int32_t n, int32_t *used) {
    val_set(out, VAL_NUMBER, n);
    return none(used);
}

// Networking must be on; for the host-only words this machine must host.
ScriptError need_on() { return net_session ? 0 : SERR_NETWORK_OFF; }
// A 0 from here holds only until script code runs. Evaluating an argument can end networking, so
// the words that take arguments test net_session again before they use it.
ScriptError need_host() {
    if (!net_session) return SERR_NETWORK_OFF;
    return net_session->is_host ? 0 : SERR_HOST_ONLY;
}

// The statements' packet loop: until a packet of `type` was handled or the
// wait limit passed, take and handle what arrives and run a frame update
// after each; after a pass that handled nothing it blocks until something
// arrives or the next tick. The frame update's own network step stays out
// meanwhile. Menus and the quit signals are answered while it waits: a
// quit asked for ends the wait as a time-out, with *quit set.
ScriptError wait_for(int32_t type, bool *quit = nullptr) {
    // Kept for comparison: the packet handlers and the frame update run scripts that can end
    // networking. Once net_session differs from s, s must not be touched, not even to restore
    // pumping.
    NetSession *s = net_session;
    if (!s) return 0;
    // The limit is counted in ticks: a wait begun at tick 1000 with a limit of 300 gives up at the
    // end of the first pass that reaches tick 1300.
    const Ticks end = pnut_ticks() + s->wait_limit;
    // A wait inside a handler that the network step runs leaves the step's
    // pumping as it found it.
    const int32_t was_pumping = s->pumping;
    // net_pump returns at once while this is set. Otherwise the frame update below could take the
    // awaited packet out of the ring, and this loop would run into its time limit.
    s->pumping = 1;
    bool found = false;
    for (;;) {
        pnut_receive_all();
        // A session that ended gives 0 and not a time-out, so callers that go on to use the
        // session must look at net_session themselves.
        if (net_session != s) return 0;
        NetPacket p;
        const bool took = pnut_ring_take(&s->ring, &p);
        if (took) {
            bool taken = false;
            ScriptError err = net_dispatch_checked(&p, &taken);
            // The error still counts when the session is gone: a NET_REFUSED packet closes
            // networking and returns SERR_NETWORK_CONNECT, which reaches the script through here.
            if (net_session != s) return err;
            if (err) {
                s->pumping = was_pumping;
                return err;
            }
            // The type alone is not enough. A sync reply whose generator position reads 60 is
            // dropped with taken false, and the wait goes on. NET_CATCHUP_GO has no effect in the
            // dispatcher, so this test is what gives it its meaning.
            found = taken && p.type == type;
        }
        if (coma_world.frame_update) coma_world.frame_update();
        if (net_session != s) return 0;
        // Tested at the end of the pass, so even a limit of 0 handles one waiting packet. It comes
        // before the quit test, so a packet found in the same pass still counts as success.
        if (found || pnut_ticks() - end >= 0) break;
        if (pnut_quit_requested()) {
            if (quit) *quit = true;
            break;
        }
        if (!took) pnut_wait_next_tick();
    }
    s->pumping = was_pumping;
    return found ? 0 : SERR_NETWORK_TIMEOUT;
}

// Takes a text, the wait limit in ticks, a number to keep and the host's id. The machine whose own
// id is the host's opens the game first; then host and client alike send a join and wait for the
// acceptance.
ScriptError st_netconnect(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (net_session) return SERR_NETWORK_OFF;
    ScriptValue v[4] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 4, used);
    if (err) return err;
    PStringBuffer unused;
    // The text is only checked for its type; nothing below uses its contents.
    if (exec_take_text_value(&v[0], unused) || val_type(&v[1]) != VAL_NUMBER || val_type(&v[2]) != VAL_NUMBER ||
        val_type(&v[3]) != VAL_NUMBER)
        return SERR_BAD_ARGUMENT_TYPE;
    const int32_t host_id = val_int(&v[3]);
    // The join looks for the game as long as the title would wait for the
    // acceptance (within bounds a user waits).
    pnut_connect(host_id, val_int(&v[1]));
    NetSession *s = net_session;
    // Without a session after the connect the statement still returns 0; the script learns of it
    // from networkon().
    if (!s) return 0;
    s->host_id = host_id;
    // Must be set before wait_for, which reads its limit from the session.
    s->wait_limit = val_int(&v[1]);
    s->kept_number = val_int(&v[2]);
    // Has to come before the join is sent: the dispatcher ignores NET_JOIN until is_host is set,
    // and handle_join needs the client table.
    if (host_id == s->own_id) net_open_host();
    // The Server Script's "openhost()" handler has run by now and may have ended networking.
    if (!net_session) return 0;
    net_send_packet(host_id, NET_JOIN, 0, nullptr);
    if (!net_session) return 0;
    bool quit = false;
    err = wait_for(NET_ACCEPTED, &quit);
    // Only a client's session is closed here. A host whose wait timed out keeps its session, and
    // the script gets the time-out error.
    if (err == SERR_NETWORK_TIMEOUT && net_session == s && !s->is_host) {
        // A join the game never accepted leaves no session: the title's own
        // failure path runs (networkon() is 0), after the box unless the
        // program is quitting.
        if (!quit) pnut_show_join_unanswered(host_id);
        pnut_close();
        return 0;
    }
    return err;
}

// The leave packet goes first because sending needs the session, then the Server Script hears
// "closeclient()", and only then does networking end. On a host, net_close_host also tells the
// clients and runs "closehost()".
ScriptError st_netdisconnect(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    none(used);
    if (ScriptError err = need_on()) return err;
    net_send_packet(net_session->host_id, NET_LEAVE, 0, nullptr);
    PStringBuffer text;
    // 0x0D is the count byte for the 13 characters of the call, 14 bytes in all without the
    // terminating zero. The literal is split because the c of "closeclient" is a hex digit and
    // would be read as part of the escape.
    std::memcpy(text, "\x0D" "closeclient()", 14);
    runt_send_text_to_server(text);
    if (net_session) net_close_host();
    return 0;
}

// The dispatcher stores the reply's clock, seed and generator position while wait_for runs, so
// nettick() and netrandom() follow the host afterwards. On a time-out without a reply the old
// values stay.
ScriptError st_netsync(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    none(used);
    if (ScriptError err = need_on()) return err;
    net_send_packet(net_session->host_id, NET_SYNC_REQUEST, 0, nullptr);
    if (!net_session) return 0;
    return wait_for(NET_SYNC_REPLY);
}

// A meeting point for all clients: the host marks each sender of NET_CATCHUP_READY and broadcasts
// NET_CATCHUP_GO once no entry is unmarked. With three clients, two wait until the third is ready.
// The argument is evaluated but its value is not used.
ScriptError st_netcatchup(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_on()) return err;
    int32_t unused = 0;
    if (ScriptError err = coma_number_arg(ctx, args, locals, &unused, used)) return err;
    net_send_packet(net_session->host_id, NET_CATCHUP_READY, 0, nullptr);
    if (!net_session) return 0;
    ScriptError err = wait_for(NET_CATCHUP_GO);
    // Takes back the ready mark on the host; left standing, it would let a later round start
    // without this machine.
    if (err == SERR_NETWORK_TIMEOUT && net_session)
        net_send_packet(net_session->host_id, NET_CATCHUP_CANCEL, 0, nullptr);
    return err;
}

ScriptError mail_text(ScriptContext *ctx, ScriptToken *call, VarTable *locals, PString *text, int32_t *used) {
    return net_build_mail_text(ctx, call, locals, text, used);
}

ScriptError st_netmailallclients(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_host()) return err;
    PStringBuffer text;
    if (ScriptError err = mail_text(ctx, args, locals, text, used)) return err;
    if (!net_session) return SERR_NETWORK_OFF;
    // Filled by hand because pnut_send_all takes a whole packet, while net_send_packet addresses a
    // single destination.
    NetPacket p{};
    p.one = 1;
    p.sender = net_session->own_id;
    p.send_time = pnut_ticks() + net_session->clock_offset;
    p.type = NET_MAIL;
    // The payload is the count byte and then the characters, so a mail of 10 characters has length
    // 11. deliver_mail reads the count back from the first byte.
    p.length = text[0] + 1;
    std::memcpy(p.payload, text, static_cast<size_t>(text[0]) + 1);
    pnut_send_all(&p);
    return 0;
}

// Reads an id expression, a comma and a handler call. *used covers all three: an id of 1 token and
// a call of 4 give 1 + 1 + 4 = 6. The id is not looked up in the client table here.
ScriptError st_netmailclient(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_host()) return err;
    ScriptValue id;
    int32_t n = 0;
    ScriptError err = exec_eval_expression(ctx, args, locals, &id, &n);
    if (err) return err;
    if (val_type(&id) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    // ctx->current is moved to the token found in place of the comma, so the error points there.
    if (tok_code(args + n) != KW_COMMA) {
        ctx->current = args + n;
        return SERR_EXPECTED_COMMA;
    }
    PStringBuffer text;
    int32_t m = 0;
    if ((err = mail_text(ctx, args + n + 1, locals, text, &m))) return err;
    *used = n + 1 + m;
    if (!net_session) return SERR_NETWORK_OFF;
    net_send_packet(val_int(&id), NET_MAIL, text[0] + 1, text);
    return 0;
}

ScriptError st_netmailhost(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_on()) return err;
    PStringBuffer text;
    if (ScriptError err = mail_text(ctx, args, locals, text, used)) return err;
    // The mail's arguments were evaluated just above and may have ended networking.
    if (!net_session) return SERR_NETWORK_OFF;
    net_send_packet(net_session->host_id, NET_MAIL, text[0] + 1, text);
    return 0;
}

ScriptError fn_networkon(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, net_session ? 1 : 0, used);
}

ScriptError fn_netclientcount(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_host()) return err;
    return number(out, net_session->clients->count, used);
}

// Indexes run from 0 and do not stay with a client: handle_leave moves the last entry into the
// freed place. Of three clients, when index 0 leaves, the one at index 2 becomes index 0.
ScriptError fn_netindextoclient(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                int32_t *used) {
    if (ScriptError err = need_host()) return err;
    int32_t i = 0;
    if (ScriptError err = coma_number_arg(ctx, args, locals, &i, used)) return err;
    if (!net_session || !net_session->clients) return SERR_NETWORK_OFF;
    // An index that names no client is an object that does not exist.
    if (i < 0 || i >= net_session->clients->count) return SERR_NO_OBJECT;
    val_set(out, VAL_NUMBER, net_session->clients->entries[i].net_id);
    return 0;
}

// Works without a session too, by falling back to the machine's local address.
ScriptError fn_netclientid(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, net_session ? net_session->own_id : pnut_local_address(), used);
}

// The dispatcher sets this for every packet it does not refuse, not just for mail. A handler that
// waits in netsync or netcatchup may therefore find another sender afterwards.
ScriptError fn_netmessagesender(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_host()) return err;
    return number(out, net_session->message_sender, used);
}

// This is the id given to netconnect until the acceptance replaces it with the one the host sent.
ScriptError fn_nethostid(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_on()) return err;
    return number(out, net_session->host_id, used);
}

ScriptError fn_netclientlatency(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                int32_t *used) {
    if (ScriptError err = need_host()) return err;
    ScriptValue v;
    if (ScriptError err = exec_eval_expression(ctx, args, locals, &v, used)) return err;
    if (!net_session || !net_session->clients) return SERR_NETWORK_OFF;
    // The client is looked for before the type is checked.
    const int32_t i = pnut_client_index(val_int(&v));
    // A value that is not a number therefore usually ends here, as an unknown client, and not at
    // the type check below.
    if (i < 0) return SERR_UNKNOWN_CLIENT;
    if (val_type(&v) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    val_set(out, VAL_NUMBER, net_session->clients->entries[i].latency);
    return 0;
}

// Draws from the session's generator, which acceptance and sync set to the host's seed and
// position. Machines stay in step only while they make the same draws.
ScriptError fn_netrandom(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_on()) return err;
    int32_t n = 0;
    if (ScriptError err = coma_number_arg(ctx, args, locals, &n, used)) return err;
    if (!net_session) return SERR_NETWORK_OFF;
    // Avoids a division by zero, and leaves the generator where it was: such a call does not count
    // as a draw.
    if (n <= 0) {
        val_set(out, VAL_NUMBER, 0);
        return 0;
    }
    const uint32_t r = puti_next_random(&net_session->random);
    // The result lies in 1..n: with n = 6, a draw of 17 gives 1 + 5 = 6 and a draw of 18 gives 1.
    val_set(out, VAL_NUMBER, static_cast<int32_t>(1 + r % static_cast<uint32_t>(n)));
    return 0;
}

// The host's clock as last heard. If the host's text said 5000 when the local clock stood at 1200,
// the offset is 3800, and at local tick 1260 this returns 5060.
ScriptError fn_nettick(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_on()) return err;
    return number(out, pnut_ticks() + net_session->clock_offset, used);
}

ScriptError fn_netidtostring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                             int32_t *used) {
    int32_t id = 0;
    if (ScriptError err = coma_number_arg(ctx, args, locals, &id, used)) return err;
    PStringBuffer text;
    pnut_format_address(id, text);
    return exec_new_text_value(text, out);
}

ScriptError fn_stringtonetid(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                             int32_t *used) {
    PStringBuffer text;
    if (ScriptError err = coma_text_arg(ctx, args, locals, text, used)) return err;
    val_set(out, VAL_NUMBER, pnut_parse_address(text));
    return 0;
}

}  // namespace

// Arguments are evaluated here on the sender, because the receiver runs only literal ones:
// hit(2+3,x) with x = 7 goes out as "hit(5,7)". out needs room for 216 bytes; out and *count are
// written only on success.
ScriptError net_build_mail_text(ScriptContext *ctx, ScriptToken *call, VarTable *locals, PString *out,
                                 int32_t *count) {
    PStringBuffer name;
    if (tok_code(call) != TOK_IDENT) return SERR_BAD_ARGUMENT_TYPE;
    if (tok_code(call + 1) != KW_LPAREN) {
        ctx->current = call + 1;
        return SERR_EXPECTED_PAREN;
    }
    exec_token_name(call, name);
    // The session's own events are never mail: the receivers drop them.
    if (net_is_session_event(name + 1, name[0])) return SERR_BAD_ARGUMENT_TYPE;
    std::string text(reinterpret_cast<const char *>(name + 1), name[0]);
    text += '(';
    // Skips the name and the opening parenthesis; from here on, at is the offset of the next
    // unread token.
    int32_t at = 2;
    // An empty argument list holds no expression to evaluate, so the loop is passed over.
    if (tok_code(call + at) != KW_RPAREN) {
        for (;;) {
            ScriptValue v;
            int32_t n = 0;
            if (ScriptError err = exec_eval_expression(ctx, call + at, locals, &v, &n)) return err;
            at += n;
            PStringBuffer shown;
            mess_value_to_text(&v, shown);
            text.append(reinterpret_cast<const char *>(shown + 1), shown[0]);
            if (tok_code(call + at) == KW_COMMA) {
                text += ',';
                at++;
                continue;
            }
            if (tok_code(call + at) == KW_RPAREN) break;
            ctx->current = call + at;
            return SERR_EXPECTED_COMMA;
        }
    }
    text += ')';
    at++;
    // The text and its count byte must fit the packet's payload.
    if (text.size() > NET_MAIL_MAX) return SERR_STRING_TOO_LONG;
    out[0] = static_cast<uint8_t>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
    *count = at;
    return 0;
}

void net_install() {
    // Guards the registrations only; the hook below is set again on each call.
    static bool done;
    if (!done) {
        done = true;
        coma_register_statement(S_NETCONNECT, st_netconnect);
        coma_register_statement(S_NETDISCONNECT, st_netdisconnect);
        coma_register_statement(S_NETMAILALLCLIENTS, st_netmailallclients);
        coma_register_statement(S_NETMAILHOST, st_netmailhost);
        coma_register_statement(S_NETMAILCLIENT, st_netmailclient);
        coma_register_statement(S_NETCATCHUP, st_netcatchup);
        coma_register_statement(S_NETSYNC, st_netsync);
        funx_register_function(F_NETWORKON, fn_networkon);
        funx_register_function(F_NETCLIENTCOUNT, fn_netclientcount);
        funx_register_function(F_NETINDEXTOCLIENT, fn_netindextoclient);
        funx_register_function(F_NETCLIENTID, fn_netclientid);
        funx_register_function(F_NETMESSAGESENDER, fn_netmessagesender);
        funx_register_function(F_NETHOSTID, fn_nethostid);
        funx_register_function(F_NETCLIENTLATENCY, fn_netclientlatency);
        funx_register_function(F_NETRANDOM, fn_netrandom);
        funx_register_function(F_NETTICK, fn_nettick);
        funx_register_function(F_NETIDTOSTRING, fn_netidtostring);
        funx_register_function(F_STRINGTONETID, fn_stringtonetid);
    }
    idle_net_pump = net_pump;
}
