// File dialogs, the text question and message boxes (see puti_dialogs.h).
#include "platform/puti_dialogs.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "host/box.h"
#include "host/charset.h"
#include "host/dialog.h"
#include "host/files.h"
#include "host/strtab.h"
#include "platform/err.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/puti_prefs.h"
#include "platform/seams.h"
#include "platform/wins.h"

namespace {

// The running title's folder (native), where the dialogs open until a
// folder has been chosen for their type.
std::string g_title_folder;

// Turns "/a/b.txt" into "Root:a:b.txt" by swapping each slash for a colon. A path that is not
// absolute, or is too long, gives the empty string.
void root_volume_path(const char *native, PString *out) {
    std::string v = "Root";
    for (const char *p = native; *p; ++p) v += *p == '/' ? ':' : *p;
    if (native[0] != '/' || v.size() > PSTRING_MAX) v.clear();
    char roman[512];
    size_t len = 0;
    // A name that cannot be converted, or is still over 255 bytes, becomes empty rather than cut,
    // since a shortened path would name a different file.
    if (!host_from_utf8(HOST_CHARSET_MAC_ROMAN, v.c_str(), v.size(), roman, sizeof roman, &len) || len > 255) len = 0;
    out[0] = static_cast<uint8_t>(len);
    std::memcpy(out + 1, roman, len);
}

// Read-only is judged by the owner's write bit alone. When stat fails, *read_only is not touched,
// so callers set it beforehand. This default does not report status 2.
int own_status(const char *native, bool *read_only) {
    struct stat st;
    if (stat(native, &st) != 0) return 1;
    *read_only = !(st.st_mode & S_IWUSR);
    return 0;
}

bool own_make_writable(const char *native) {
    struct stat st;
    return stat(native, &st) == 0 && chmod(native, st.st_mode | S_IWUSR) == 0;
}

std::string four_chars(FourCharCode t) {
    std::string s;
    // The highest byte comes first, so 0x21212149 gives "!!!I".
    for (int i = 3; i >= 0; --i) s += static_cast<char>((t >> (8 * i)) & 0xFF);
    return s;
}

std::string text_of(const PString *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

void set_pstring(PString *out, const std::string &s) {
    // Text past 255 bytes is cut, because the count has to fit in one byte.
    const size_t n = s.size() > 255 ? 255 : s.size();
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, s.data(), n);
}

std::string trim(const std::string &s, bool leading) {
    size_t b = 0, e = s.size();
    if (leading)
        while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

bool same_ignoring_case(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string folder_pref_name(FourCharCode t) { return "filepath." + four_chars(t); }

// Wraps the text and brackets the box as a system dialog. answer may be null when the box has just
// an OK button and the reply does not matter.
void box_text(const char *text, host_box_buttons buttons, host_box_icon icon, host_box_answer *answer) {
    char wrapped[2048];
    wins_wrap_text(text, wrapped, sizeof wrapped);
    platform_seams.begin_system_dialog();
    host_box_spec spec{host_strtab_caption(), wrapped, buttons, icon, 0, platform_seams.frame_window()};
    host_box_answer a = host_box_show(&spec);
    platform_seams.end_system_dialog();
    if (answer) *answer = a;
}

// Shows a dialog on the event thread, which owns the windows (at once when
// no event thread runs).
bool show_dialog(const host_dialog_spec *spec, std::string *answer) {
    // The request lives on this stack frame and its ok field is read right after the call, so the
    // callback has to finish before pevt_run_on_event_thread returns.
    struct Call {
        const host_dialog_spec *spec;
        std::string *answer;
        bool ok;
    } call{spec, answer, false};
    pevt_run_on_event_thread(
        [](void *data) -> int32_t {
            Call *c = static_cast<Call *>(data);
            c->ok = host_dialog_run(c->spec, c->answer);
            return 0;
        },
        &call);
    return call.ok;
}

// Shows a file dialog for the type; the chosen native path, or false.
bool run_file_dialog(host_dialog_kind kind, FourCharCode t, const std::string &proposed, std::string *native) {
    // The initial folder: the one last chosen for this type.
    uint8_t folder[256] = {};
    // size goes in as the buffer's capacity. Afterwards both it and the first byte are tested, so
    // an empty stored folder falls through to the title's folder.
    int32_t size = sizeof folder;
    PStringBuffer name;
    set_pstring(name, folder_pref_name(t));
    puti_get_pref_data(nullptr, name, folder, &size);
    std::string initial;
    if (size > 0 && folder[0]) {
        initial.assign(reinterpret_cast<const char *>(folder), strnlen(reinterpret_cast<const char *>(folder), sizeof folder));
    } else if (!g_title_folder.empty()) {
        // No folder chosen for this type yet: the running title's.
        initial = g_title_folder;
    } else {
        // No title yet either: the program's own.
        char program[1024];
        wins_program_folder(sizeof program, program);
        initial = program;
    }
    if (!proposed.empty()) initial += (initial.empty() ? "" : "/") + proposed;
    std::string filter = puti_file_filter(t);
    // Just the display part before the first '!' is shown, such as "Sound files (*.wav)". shown
    // and initial must outlive the dialog because spec holds pointers into them.
    const std::string shown = filter.substr(0, filter.find('!'));
    host_dialog_spec spec{kind, host_strtab_caption(), shown.c_str(), initial.c_str(), nullptr, platform_seams.frame_window()};
    platform_seams.begin_system_dialog();
    std::string answer;
    bool ok = show_dialog(&spec, &answer);
    platform_seams.end_system_dialog();
    if (!ok) return false;
    std::string normal;
    // A name that cannot be normalised returns false just as Cancel does, so callers cannot tell
    // the two apart.
    if (!puti_normalize_chosen_name(answer, puti_expected_extension(t), &normal)) return false;
    *native = normal;
    return true;
}

// Remembers the chosen file's folder for its type and fills out and name.
// A chosen path relative to the working folder is made absolute first:
// volume paths name files from a volume's root.
void finish(FourCharCode t, const std::string &chosen, PString *out, PString *name) {
    std::string native = chosen;
    if (!native.empty() && native[0] != '/') host_path_absolute(chosen.c_str(), native);
    const size_t slash = native.rfind('/');
    // The buffer starts zeroed and at most 255 bytes are copied, so the stored folder is always
    // terminated. For a file directly under "/" the folder is empty, and the next dialog falls
    // back to the title's folder.
    uint8_t folder[256] = {};
    std::memcpy(folder, native.data(), slash < 255 ? slash : 255);
    PStringBuffer pref;
    set_pstring(pref, folder_pref_name(t));
    puti_set_pref_data(nullptr, pref, folder, sizeof folder);
    puti_dialog_native_to_volume(native.c_str(), out);
    std::string leaf = native.substr(slash + 1);
    char roman[512];
    size_t len = 0;
    host_from_utf8(HOST_CHARSET_MAC_ROMAN, leaf.c_str(), leaf.size(), roman, sizeof roman, &len);
    set_pstring(name, std::string(roman, len));
}

} // namespace

// These three hooks start with the file-system defaults above and can be pointed elsewhere; the
// dialogs call through them each time.
void (*puti_dialog_native_to_volume)(const char *native, PString *out) = root_volume_path;
int (*puti_dialog_file_status)(const char *native, bool *read_only) = own_status;
bool (*puti_dialog_make_writable)(const char *native) = own_make_writable;

// Null clears the folder. Trailing slashes are dropped because run_file_dialog adds its own before
// a proposed name, but a lone "/" is kept.
void puti_set_dialog_title_folder(const char *native) {
    g_title_folder = native ? native : "";
    while (g_title_folder.size() > 1 && g_title_folder.back() == '/') g_title_folder.pop_back();
}

std::string puti_file_filter(FourCharCode t) {
    switch (t) {
    case 0: return "All files (*.*)!*.*!!";
    case 0x21212149: return "Image files (*.bmp;*.psd)!*.bmp;*.psd!!";   // '!!!I'
    case 0x21212150: return "Photoshop files (*.psd)!*.psd!!";            // '!!!P'
    case 0x21212153: return "Sound files (*.wav)!*.wav!!";                // '!!!S'
    case 0x21212154: return "Text files (*.txt)!*.txt!!";                 // '!!!T'
    default: break;
    }
    // Other types build their filter from the code itself: 'TEXT' gives "'text' files
    // (*.text)!*.text!!". Trailing blanks go, so a three-letter code padded with a space gives a
    // three-letter extension.
    std::string e;
    for (char c : four_chars(t)) e += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    e = trim(e, false);
    return "'" + e + "' files (*." + e + ")!*." + e + "!!";
}

std::string puti_expected_extension(FourCharCode t) {
    const std::string f = puti_file_filter(t);
    const size_t a = f.find('!');
    // Takes the text between the first and second '!'. From "Sound files (*.wav)!*.wav!!" that is
    // "*.wav", and skipping the first two characters leaves "wav".
    const std::string pattern = f.substr(a + 1, f.find('!', a + 1) - a - 1);
    std::string ext = pattern.size() > 2 ? pattern.substr(2) : "";
    // A list of patterns or "*.*" gives no single extension; the empty result tells
    // puti_normalize_chosen_name to keep whatever the user typed.
    if (ext.find(';') != std::string::npos || ext == "*") return "";
    return ext;
}

bool puti_normalize_chosen_name(const std::string &chosen, const std::string &expected, std::string *out) {
    if (chosen.find('?') != std::string::npos) return false;
    const size_t slash = chosen.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string folder = chosen.substr(0, slash + 1);
    std::string leaf = chosen.substr(slash + 1);
    std::string base = leaf, ext;
    const size_t dot = leaf.rfind('.');
    // A dot at the very end does not start an extension; it stays part of the base.
    if (dot != std::string::npos && dot + 1 < leaf.size()) {
        base = leaf.substr(0, dot);
        ext = leaf.substr(dot + 1);
    }
    base = trim(base, true);
    ext = trim(ext, false);
    // With "wav" expected, "song.mp3" becomes "song.mp3.wav" and "song" becomes "song.wav", while
    // "song.WAV" matches and keeps its capitals.
    if (!expected.empty() && !same_ignoring_case(ext, expected)) {
        if (!ext.empty()) base += "." + ext;
        ext = expected;
    }
    *out = folder + base + (ext.empty() ? "" : "." + ext);
    return true;
}

bool wins_ask_save_file(PString *out, PString *name, FourCharCode t) {
    std::string proposed = text_of(name);
    // Type 0 and codes beginning with '!!!' are filters, not file types. puti_type_to_extension
    // stops the program on the known filter codes, so no extension is proposed for them here.
    const bool filter_type = t == 0 || (t >> 8) == 0x212121;
    if (!filter_type) {
        PStringBuffer ext;
        puti_type_to_extension(t, ext);
        // Checked before joining, since the proposed name must still fit a counted string.
        if (proposed.size() + ext[0] > 255) err_fatal(ERR_LOGIC, 0, "puti", __LINE__);
        proposed += text_of(ext);
    }
    char utf8[1024];
    host_to_utf8(HOST_CHARSET_MAC_ROMAN, proposed.c_str(), proposed.size(), utf8, sizeof utf8);
    std::string native;
    if (!run_file_dialog(HOST_DIALOG_SAVE_FILE, t, utf8, &native)) return false;
    finish(t, native, out, name);
    return true;
}

bool wins_ask_open_file(PString *out, PString *name, FourCharCode t, bool offer_writable) {
    for (;;) {
        std::string native;
        if (!run_file_dialog(HOST_DIALOG_OPEN_FILE, t, "", &native)) return false;
        // Runs before the file is checked, so even a refused file fills out and name and has its
        // folder remembered; the dialog then reopens in that folder.
        finish(t, native, out, name);
        bool read_only = false;
        const int status = puti_dialog_file_status(native.c_str(), &read_only);
        if (status == 1) {
            box_text("That file does not have the correct extension.", HOST_BOX_OK, HOST_BOX_ICON_INFO, nullptr);
            continue;
        }
        if (status == 2) {
            box_text("That file is in use.", HOST_BOX_OK, HOST_BOX_ICON_INFO, nullptr);
            continue;
        }
        // A read-only file is still a valid choice. Without offer_writable, or when the user
        // answers No, it is returned as it is; if making it writable fails, the loop shows the
        // dialog again.
        if (!offer_writable || !read_only) return true;
        host_box_answer a;
        box_text("That file marked as read-only.  Try to make writeable?", HOST_BOX_YES_NO, HOST_BOX_ICON_QUESTION, &a);
        if (a != HOST_ANSWER_YES) return true;
        if (puti_dialog_make_writable(native.c_str())) return true;
        box_text("Unable to make file writeable.", HOST_BOX_OK, HOST_BOX_ICON_INFO, nullptr);
    }
}

// answer is both input and output: its present text is offered for editing, and Cancel returns
// before anything is written to it.
bool puti_ask_text(const PString *prompt, PString *answer) {
    const std::string p = text_of(prompt);
    char initial[1024];
    host_to_utf8(HOST_CHARSET_MAC_ROMAN, reinterpret_cast<const char *>(answer + 1), answer[0], initial, sizeof initial);
    host_dialog_spec spec{HOST_DIALOG_TEXT, host_strtab_caption(), p.c_str(), initial, nullptr, platform_seams.frame_window()};
    platform_seams.begin_system_dialog();
    std::string typed;
    const bool ok = show_dialog(&spec, &typed);
    platform_seams.end_system_dialog();
    if (!ok) return false;
    // Typed text that has no Mac OS Roman form gives the empty text.
    char roman[1024];
    size_t len = 0;
    if (!host_from_utf8(HOST_CHARSET_MAC_ROMAN, typed.c_str(), typed.size(), roman, sizeof roman, &len)) len = 0;
    // Longer text is cut to what the count byte can hold.
    if (len > 255) len = 255;
    answer[0] = static_cast<uint8_t>(len);
    std::memcpy(answer + 1, roman, len);
    // Choosing OK with empty or unconvertible text also returns false, but by then answer has been
    // emptied, unlike after Cancel.
    return len > 0;
}

bool puti_ask_yes_no(const PString *text) {
    host_box_answer a;
    box_text(text_of(text).c_str(), HOST_BOX_YES_NO, HOST_BOX_ICON_QUESTION, &a);
    // Anything other than an explicit Yes counts as no.
    return a == HOST_ANSWER_YES;
}

void puti_show_note(const PString *text) { box_text(text_of(text).c_str(), HOST_BOX_OK, HOST_BOX_ICON_INFO, nullptr); }
