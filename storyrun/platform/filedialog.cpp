// The file-dialog seam with its scripted default.
#include "platform/filedialog.h"

#include <deque>
#include <string>

#include "host/host.h"
#include "platform/puti.h"

namespace {

// Answers both dialogs from one queue, oldest answer first, as long as the scripted hooks are
// installed; the two ask functions only pass their arguments on to the hooks.
std::deque<std::string> g_answers;

// On false, whether the queue is empty or the answer is, out and name are left untouched. An empty
// answer is still used up.
bool take_answer(PString *out, PString *name) {
    if (g_answers.empty()) {
        if (host_test_mode()) host_test_failure("file dialog shown with no scripted answer left");
        return false;
    }
    std::string a = g_answers.front();
    g_answers.pop_front();
    if (a.empty()) return false;
    out[0] = static_cast<uint8_t>(a.size());
    a.copy(reinterpret_cast<char *>(out + 1), a.size());
    // The name is what follows the last colon, or the whole answer without one: "Disk:Saves:One"
    // gives "One".
    size_t last = a.find_last_of(':');
    std::string leaf = last == std::string::npos ? a : a.substr(last + 1);
    name[0] = static_cast<uint8_t>(leaf.size());
    leaf.copy(reinterpret_cast<char *>(name + 1), leaf.size());
    return true;
}

bool scripted_save(PString *out, PString *name, FourCharCode) { return take_answer(out, name); }
bool scripted_open(PString *out, PString *name, FourCharCode, bool) { return take_answer(out, name); }

}  // namespace

PutiFileDialogHooks puti_file_dialog_hooks = {scripted_save, scripted_open};

bool puti_ask_save_file(PString *out, PString *name, FourCharCode type) {
    return puti_file_dialog_hooks.ask_save(out, name, type);
}

bool puti_ask_open_file(PString *out, PString *name, FourCharCode type, bool offer_writable) {
    return puti_file_dialog_hooks.ask_open(out, name, type, offer_writable);
}

// Copies by the length byte in answer[0], so the caller may reuse its buffer.
void puti_file_dialog_script_push(const PString *answer) {
    g_answers.emplace_back(reinterpret_cast<const char *>(answer + 1), answer[0]);
}

void puti_file_dialog_script_clear(void) { g_answers.clear(); }

int puti_file_dialog_script_left(void) { return static_cast<int>(g_answers.size()); }
