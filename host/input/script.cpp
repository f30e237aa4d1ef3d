// The headless input script (HOST_INPUT): timed input events and scripted
// box answers. The format is described in host/README.md.
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/box.h"
#include "host/dialog.h"
#include "host/clock.h"
#include "host/input.h"
#include "host/window.h"
#include "../core/internal.h"

namespace {

// What a scripted line holds: an event, or a gate at its time ("wait ready",
// "wait busy").
enum class Gate { none, ready, busy };
struct Scripted {
    host_event ev;
    Gate gate;
};

std::mutex g_mutex;
std::deque<Scripted> g_pending;   // due times in ev.time_ms, in order
std::atomic<bool> g_ready{true};  // the program takes input (host_input_set_ready)
// When the program's own work next falls due (host_input_set_due): a gate
// holds from that time until the program has done it and says so again.
std::atomic<uint64_t> g_due{UINT64_MAX};
// Loaded while no window existed: its times count from the first window's
// creation (a program that takes long to open its window loses nothing).
bool g_waits_for_window = false;
uint64_t g_loaded_at = 0;
// When the loaded scripts end: their last command, or the end of the waits
// that follow it (host time; 0 with no script).
uint64_t g_end_at = 0;

bool parse_int(const std::string &s, long long lo, long long hi, long long *out) {
    if (s.empty()) return false;
    char *end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    if (*end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

int button_named(const std::string &s) {
    if (strcasecmp(s.c_str(), "left") == 0) return HOST_BUTTON_LEFT;
    if (strcasecmp(s.c_str(), "right") == 0) return HOST_BUTTON_RIGHT;
    if (strcasecmp(s.c_str(), "middle") == 0) return HOST_BUTTON_MIDDLE;
    return 0;
}

// Parses the script; on success the events (times relative to the start)
// and answers are returned. On failure, err names the line.
struct DialogAnswer {
    bool ok;
    std::string text;
};

bool parse(const char *text, std::vector<Scripted> *events, std::vector<host_box_answer> *answers,
           std::vector<DialogAnswer> *dialogs, std::vector<int> *modeless, std::string *err, std::vector<uint64_t> *holds,
           uint64_t *length) {
    std::istringstream in(text ? text : "");
    std::string line;
    uint64_t at = 0;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line.substr(first));
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;   // only blanks of other kinds (\v, \f)
        const std::string &cmd = w[0];
        auto fail = [&](const char *why) {
            *err = "line " + std::to_string(number) + ": " + why + ": " + line;
            return false;
        };
        host_event ev{};
        ev.time_ms = at;
        long long a = 0, b = 0;
        if (cmd == "wait" && w.size() == 2 && (w[1] == "ready" || w[1] == "busy")) {
            events->push_back({ev, w[1] == "ready" ? Gate::ready : Gate::busy});
            continue;
        }
        if (cmd == "wait") {
            if (w.size() != 2 || !parse_int(w[1], 0, 86400000LL * 365, &a)) return fail("wait takes milliseconds, ready or busy");
            at += static_cast<uint64_t>(a);
            continue;
        } else if (cmd == "key") {
            if (w.size() < 3) return fail("key takes down|up|press and a key name");
            ev.key = host_key_from_name(w[2].c_str());
            if (ev.key == HOST_KEY_NONE) return fail("unknown key");
            for (size_t i = 3; i < w.size(); ++i) {
                int m = host_key_from_name(w[i].c_str());
                if (m == HOST_KEY_SHIFT) ev.mods |= HOST_MOD_SHIFT;
                else if (m == HOST_KEY_CONTROL) ev.mods |= HOST_MOD_CONTROL;
                else if (m == HOST_KEY_ALT) ev.mods |= HOST_MOD_ALT;
                else return fail("modifiers are shift, ctrl, alt");
            }
            if (w[1] == "down" || w[1] == "press") {
                ev.type = HOST_EVENT_KEY_DOWN;
                events->push_back({ev, Gate::none});
            }
            if (w[1] == "up" || w[1] == "press") {
                ev.type = HOST_EVENT_KEY_UP;
                events->push_back({ev, Gate::none});
            }
            if (w[1] != "down" && w[1] != "up" && w[1] != "press") return fail("key takes down|up|press");
            continue;
        } else if (cmd == "type") {
            size_t p = line.find("type", first) + 4;
            if (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            std::string t = line.substr(p);
            if (t.empty() || t.size() >= sizeof ev.text) return fail("type takes a text of 1 to 255 bytes");
            ev.type = HOST_EVENT_TEXT;
            memcpy(ev.text, t.data(), t.size());
        } else if (cmd == "mouse") {
            if (w.size() == 4 && w[1] == "move") {
                if (!parse_int(w[2], -32768, 32767, &a) || !parse_int(w[3], -32768, 32767, &b)) return fail("bad position");
                ev.type = HOST_EVENT_MOUSE_MOVE;
                ev.x = static_cast<int>(a);
                ev.y = static_cast<int>(b);
            } else if (w.size() == 5 && (w[1] == "down" || w[1] == "up" || w[1] == "click")) {
                ev.button = button_named(w[2]);
                if (!ev.button) return fail("buttons are left, right, middle");
                if (!parse_int(w[3], -32768, 32767, &a) || !parse_int(w[4], -32768, 32767, &b)) return fail("bad position");
                ev.x = static_cast<int>(a);
                ev.y = static_cast<int>(b);
                ev.clicks = 1;
                host_event move = ev;
                move.type = HOST_EVENT_MOUSE_MOVE;
                events->push_back({move, Gate::none});
                if (w[1] != "up") {
                    ev.type = HOST_EVENT_MOUSE_DOWN;
                    events->push_back({ev, Gate::none});
                }
                if (w[1] != "down") {
                    ev.type = HOST_EVENT_MOUSE_UP;
                    events->push_back({ev, Gate::none});
                }
                continue;
            } else {
                return fail("mouse takes move X Y or down|up|click BUTTON X Y");
            }
        } else if (cmd == "wheel") {
            if (w.size() != 2 || !parse_int(w[1], -1000, 1000, &a)) return fail("wheel takes steps");
            ev.type = HOST_EVENT_MOUSE_WHEEL;
            ev.y = static_cast<int>(a);
        } else if (cmd == "drop") {
            size_t p = line.find("drop", first) + 4;
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            std::string t = line.substr(p);
            if (t.empty() || t.size() >= sizeof ev.text) return fail("drop takes a path");
            ev.type = HOST_EVENT_DROP_FILE;
            memcpy(ev.text, t.data(), t.size());
        } else if (cmd == "menu") {
            size_t p = line.find("menu", first) + 4;
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            std::string t = line.substr(p);
            if (t.empty() || t.size() >= sizeof ev.text) return fail("menu takes a path of titles, such as File > Open...");
            ev.type = HOST_EVENT_MENU_CHOICE;
            memcpy(ev.text, t.data(), t.size());
        } else if (cmd == "close" && w.size() == 1) {
            ev.type = HOST_EVENT_WINDOW_CLOSE;
        } else if (cmd == "quit" && w.size() == 1) {
            ev.type = HOST_EVENT_QUIT;
        } else if (cmd == "dialog") {
            long long after = 0;
            if (w.size() == 2 && w[1] == "cancel") {
                dialogs->push_back({false, ""});
            } else if (w.size() == 4 && w[1] == "cancel" && w[2] == "after" && parse_int(w[3], 0, 1 << 30, &after)) {
                modeless->push_back(static_cast<int>(after));
            } else if (w.size() >= 2 && w[1] == "ok") {
                // The answer is the rest of the line after "ok " (a path or a text).
                std::string rest = line.substr(first);
                size_t at = rest.find("ok");
                rest = rest.substr(at + 2);
                if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                dialogs->push_back({true, rest});
            } else {
                return fail("dialog takes ok TEXT, cancel, or cancel after N");
            }
            continue;
        } else if (cmd == "hold") {
            if (w.size() != 2 || !parse_int(w[1], 0, 86400000LL, &a)) return fail("hold takes milliseconds");
            holds->push_back(static_cast<uint64_t>(a));
            continue;
        } else if (cmd == "box") {
            host_box_answer ans = w.size() == 2 ? host_box_answer_from_name(w[1].c_str()) : HOST_ANSWER_NONE;
            if (ans == HOST_ANSWER_NONE) return fail("box takes ok|cancel|abort|retry|ignore|yes|no");
            answers->push_back(ans);
            continue;
        } else {
            return fail("unknown command");
        }
        events->push_back({ev, Gate::none});
    }
    *length = at;
    return true;
}

}  // namespace

int host_input_load_script_text(const char *text) {
    std::vector<Scripted> events;
    std::vector<host_box_answer> answers;
    std::vector<DialogAnswer> dialogs;
    std::vector<int> modeless;
    std::vector<uint64_t> holds;
    uint64_t length = 0;
    std::string err;
    if (!parse(text, &events, &answers, &dialogs, &modeless, &err, &holds, &length)) {
        fprintf(stderr, "host: input script, %s\n", err.c_str());
        return -1;
    }
    uint64_t start = host_clock_ms();
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        g_waits_for_window = host_window_count() == 0;
        g_loaded_at = start;
        for (Scripted &s : events) {
            s.ev.time_ms += start;
            g_pending.push_back(s);
        }
        if (start + length > g_end_at) g_end_at = start + length;
    }
    for (host_box_answer a : answers) host_box_script_push(a);
    for (const DialogAnswer &d : dialogs) host_dialog_script_push(d.ok, d.text.c_str());
    for (int n : modeless) host_modeless_script_push(n);
    for (uint64_t ms : holds) host_box_hold_push(ms);
    return 0;
}

int host_input_load_script(const char *path) {
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        fprintf(stderr, "host: cannot read the input script %s\n", path ? path : "(none)");
        return -1;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return host_input_load_script_text(text.c_str());
}

void host_input_start_from_env(void) {
    const char *path = getenv("HOST_INPUT");
    if (path && *path) host_input_load_script(path);
}

namespace {

// Passes the due gates at the front whose condition holds: "wait ready" once
// the program takes input, waits for more, has taken everything queued and
// has nothing of its own due (on a starved machine a timer that fell due
// while the program was not running is handled before the script acts
// again); "wait busy" once the program does not take input. The commands
// after a gate move on by the time it held them. False while a gate holds.
// g_mutex is held.
bool pass_ready_gates(uint64_t now) {
    while (!g_pending.empty() && g_pending.front().gate != Gate::none && g_pending.front().ev.time_ms <= now) {
        if (g_pending.front().gate == Gate::busy ? g_ready.load()
                                                 : !g_ready.load() || !host_input_program_waits() ||
                                                       !host_input_queue_is_empty() || now >= g_due.load())
            return false;
        const uint64_t held = now - g_pending.front().ev.time_ms;
        g_pending.pop_front();
        for (Scripted &s : g_pending) s.ev.time_ms += held;
        if (g_end_at) g_end_at += held;
    }
    return true;
}

// The next scripted event when it is due. g_mutex is held.
bool take_due(uint64_t now, host_event *out) {
    if (!pass_ready_gates(now)) return false;
    if (g_pending.empty() || g_pending.front().ev.time_ms > now) return false;
    *out = g_pending.front().ev;
    g_pending.pop_front();
    return true;
}

}  // namespace

void host_input_set_ready(bool ready) { g_ready.store(ready); }

void host_input_set_due(uint64_t when) { g_due.store(when); }

void host_input_feed_script(void) {
    uint64_t now = host_clock_ms();
    for (;;) {
        host_event ev;
        {
            std::lock_guard<std::mutex> lk(g_mutex);
            if (!take_due(now, &ev)) return;
        }
        if (!ev.window) ev.window = host_input_script_window();
        host_input_queue_system_event(&ev);
    }
}

host_window *host_input_script_window(void) {
    for (int i = 0; i < host_window_count(); ++i) {
        host_window *w = host_window_at(i);
        if (w && !(host_window_flags(w) & HOST_WINDOW_BACKDROP)) return w;
    }
    return host_window_at(0);
}

void host_input_first_window_created(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_waits_for_window) return;
    g_waits_for_window = false;
    uint64_t now = host_clock_ms();
    uint64_t shift = now > g_loaded_at ? now - g_loaded_at : 0;
    for (Scripted &s : g_pending) s.ev.time_ms += shift;
    if (g_end_at) g_end_at += shift;
}

bool host_input_take_due_script(host_event *out) {
    uint64_t now = host_clock_ms();
    std::lock_guard<std::mutex> lk(g_mutex);
    return take_due(now, out);
}

uint64_t host_input_next_script_time(void) {
    uint64_t now = host_clock_ms();
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_pending.empty()) return 0;
    const Scripted &next = g_pending.front();
    // A due gate that holds has no time: the program's readiness moves it.
    if (next.gate != Gate::none && next.ev.time_ms <= now) return UINT64_MAX;
    return next.ev.time_ms;
}

uint64_t host_input_script_end_time(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_end_at;
}

void host_input_clear_script(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_pending.clear();
    g_waits_for_window = false;
    g_ready.store(true);
    g_due.store(UINT64_MAX);
    g_end_at = 0;
}
