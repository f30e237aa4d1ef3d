// Message boxes: shown by the back end on screen, answered by script headless,
// logged either way.
#include "host/box.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "host/clock.h"
#include "host/log.h"
#include "../core/internal.h"

namespace {

std::mutex g_mutex;
std::deque<host_box_answer> g_script;
std::deque<uint64_t> g_holds;

struct ButtonSet {
    host_box_buttons set;
    const char *name;
    host_box_answer answers[3];
    int count;
};

const ButtonSet kSets[] = {
    {HOST_BOX_OK, "ok", {HOST_ANSWER_OK}, 1},
    {HOST_BOX_OK_CANCEL, "ok-cancel", {HOST_ANSWER_OK, HOST_ANSWER_CANCEL}, 2},
    {HOST_BOX_ABORT_RETRY_IGNORE, "abort-retry-ignore", {HOST_ANSWER_ABORT, HOST_ANSWER_RETRY, HOST_ANSWER_IGNORE}, 3},
    {HOST_BOX_YES_NO_CANCEL, "yes-no-cancel", {HOST_ANSWER_YES, HOST_ANSWER_NO, HOST_ANSWER_CANCEL}, 3},
    {HOST_BOX_YES_NO, "yes-no", {HOST_ANSWER_YES, HOST_ANSWER_NO}, 2},
    {HOST_BOX_RETRY_CANCEL, "retry-cancel", {HOST_ANSWER_RETRY, HOST_ANSWER_CANCEL}, 2},
};

const ButtonSet &set_of(host_box_buttons b) {
    for (const ButtonSet &s : kSets)
        if (s.set == b) return s;
    return kSets[0];
}

const char *const kAnswerNames[] = {"none", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};

}  // namespace

host_box_answer host_box_ending_answer(host_box_buttons buttons) {
    for (host_box_answer a : {HOST_ANSWER_ABORT, HOST_ANSWER_CANCEL, HOST_ANSWER_NO})
        if (host_box_has_answer(buttons, a)) return a;
    return HOST_ANSWER_OK;
}

bool host_box_has_answer(host_box_buttons buttons, host_box_answer answer) {
    const ButtonSet &s = set_of(buttons);
    for (int i = 0; i < s.count; ++i)
        if (s.answers[i] == answer) return true;
    return false;
}

const char *host_box_answer_name(host_box_answer answer) {
    int a = static_cast<int>(answer);
    return a >= 0 && a < 8 ? kAnswerNames[a] : "none";
}

host_box_answer host_box_answer_from_name(const char *name) {
    if (!name) return HOST_ANSWER_NONE;
    for (int a = 1; a < 8; ++a)
        if (strcmp(kAnswerNames[a], name) == 0) return static_cast<host_box_answer>(a);
    return HOST_ANSWER_NONE;
}

const char *host_box_buttons_name(host_box_buttons buttons) { return set_of(buttons).name; }

void host_box_script_push(host_box_answer answer) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_script.push_back(answer);
}

void host_box_hold_push(uint64_t ms) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_holds.push_back(ms);
}

uint64_t host_box_hold_take(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_holds.empty()) return 0;
    const uint64_t ms = g_holds.front();
    g_holds.pop_front();
    return ms;
}

size_t host_box_script_left(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_script.size();
}

void host_box_script_clear(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_script.clear();
}

// The answer button's index and its list, for the back ends.
int host_box_button_count(host_box_buttons buttons) { return set_of(buttons).count; }
host_box_answer host_box_button_at(host_box_buttons buttons, int i) {
    const ButtonSet &s = set_of(buttons);
    return i >= 0 && i < s.count ? s.answers[i] : HOST_ANSWER_NONE;
}

host_box_answer host_box_show(const host_box_spec *spec) {
    host_ensure_started();
    host_box_spec sp = *spec;
    if (!sp.title) sp.title = "";
    if (!sp.text) sp.text = "";
    host_box_answer answer = HOST_ANSWER_NONE;
    const char *how = "user";

    std::string t = host_utf8(sp.title), x = host_utf8(sp.text);
    std::string et(host_log_escape(t.c_str(), nullptr, 0), '\0'), ex(host_log_escape(x.c_str(), nullptr, 0), '\0');
    host_log_escape(t.c_str(), et.data(), et.size() + 1);
    host_log_escape(x.c_str(), ex.data(), ex.size() + 1);

    // On screen the box is drawn by our window system (the system's box only
    // where ours cannot show), unless an answer was scripted for it; a test
    // (HOST_TEST_MODE) has no user to answer one. A quit asked by a signal
    // ends a drawn box; none is shown after it.
    if (!host_quit_signal() && !host_is_headless() && host_box_script_left() == 0 && !host_test_mode()) {
        answer = host_box_run_drawn(&sp);
        if (answer == HOST_ANSWER_NONE && !host_quit_signal())
            answer = host_video_driver_current()->show_box(&sp);
        if (answer != HOST_ANSWER_NONE && host_quit_signal()) how = "quit";   // ended by the quit
    }
    if (answer == HOST_ANSWER_NONE && !host_quit_signal()) {
        // Headless, a scripted hold keeps the box up for a while, as a user
        // who takes time to answer would.
        if (const uint64_t hold = host_box_hold_take()) {
            if (host_is_headless())
                fprintf(stderr, "%s: box \"%s\": \"%s\" held (%llu ms)\n", host_program_name(), et.c_str(), ex.c_str(),
                        static_cast<unsigned long long>(hold));
            host_quit_wait_until(host_clock_ms() + hold);
        }
    }
    if (answer == HOST_ANSWER_NONE && host_quit_signal()) {
        answer = host_box_ending_answer(sp.buttons);
        how = "quit";
    }

    if (answer == HOST_ANSWER_NONE) {
        bool scripted = false;
        host_box_answer wanted = HOST_ANSWER_NONE;
        {
            std::lock_guard<std::mutex> lk(g_mutex);
            if (!g_script.empty()) {
                wanted = g_script.front();
                g_script.pop_front();
                scripted = true;
            }
        }
        if (scripted && host_box_has_answer(sp.buttons, wanted)) {
            answer = wanted;
            how = "scripted";
        } else {
            // Nothing (fitting) left to answer with: end the operation rather
            // than take the default, so that nothing loops or hangs.
            answer = host_box_ending_answer(sp.buttons);
            how = "unanswered";
            if (host_test_mode()) {
                std::string what = std::string("box with no ") + (scripted ? "fitting " : "") +
                                   "scripted answer: \"" + host_utf8(sp.title) + "\": " + host_utf8(sp.text);
                if (scripted) what += std::string(" (scripted ") + host_box_answer_name(wanted) + ")";
                host_test_failure(what.c_str());
            }
        }
    }

    std::string line = "box\t" + et + "\t" + ex + "\t" + host_box_buttons_name(sp.buttons) + "\t" +
                       host_box_answer_name(answer) + "\t" + how;
    host_log_write(line.c_str());
    // Headless, nobody sees the box: it is told on stderr, so that a run
    // that ends on one says why.
    if (host_is_headless())
        fprintf(stderr, "%s: box \"%s\": \"%s\" -> %s (%s)\n", host_program_name(), et.c_str(), ex.c_str(),
                host_box_answer_name(answer),
                strcmp(how, "scripted") == 0 ? "scripted" : strcmp(how, "quit") == 0 ? "quit" : "defaulted");
    return answer;
}

host_box_answer host_box(const char *title, const char *text, host_box_buttons buttons, host_box_icon icon) {
    host_box_spec spec = {title, text, buttons, icon, 0, nullptr};
    return host_box_show(&spec);
}
