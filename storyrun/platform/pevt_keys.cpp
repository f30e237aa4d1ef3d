// Key translation: host keys become the virtual-key codes the engine names,
// key events carry a name or the typed character, Ctrl+letter reaches the
// menu shortcuts, and scripts ask whether a key is down.
#include <atomic>
#include <cstring>

#include "host/input.h"
#include "platform/pevt.h"
#include "platform/puti.h"

// Routes keys through one number, the virtual-key code: a table turns a host key into that code
// and back, and the code yields either a name from this array or a character of the US layout. A
// key event prefers the name; a null entry here sends it to the character path, whose text can
// then match a menu shortcut. A key-state query runs the other way, from name or character to code
// to host key. Frame accelerators stand apart, with their own table and switch.
const char *const pevt_key_names[256] = {
    nullptr, "button", "rbutton", "break", "mbutton", nullptr, nullptr, nullptr,           // 0
    "backspace", "tab", nullptr, nullptr, "clear", "return", nullptr, nullptr,              // 8
    "shift", "control", "menu", "pause", "capslock", nullptr, nullptr, nullptr,             // 16
    nullptr, nullptr, nullptr, "escape", nullptr, nullptr, nullptr, nullptr,                // 24
    "space", "pgup", "pgdn", "end", "home", "left", "up", "right",                          // 32
    "down", "select", "print", "execute", "snapshot", "insert", "delete", "help",            // 40
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 48
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 56
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 64
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 72
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 80
    nullptr, nullptr, nullptr, "lwin", "rwin", "apps", nullptr, nullptr,                    // 88
    "numpad0", "numpad1", "numpad2", "numpad3", "numpad4", "numpad5", "numpad6", "numpad7",  // 96
    "numpad8", "numpad9", "multiply", "add", "separator", "subtract", "decimal", "divide",    // 104
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8",                                          // 112
    "f9", "f10", "f11", "f12", "f13", "f14", "f15", "f16",                                   // 120
    "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24",                                  // 128
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 136
    "numlock", "scroll", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,              // 144
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 152
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 160
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 168
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 176
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 184
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 192
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 200
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 208
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 216
    nullptr, nullptr, nullptr, nullptr, nullptr, "processkey", nullptr, nullptr,            // 224
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                 // 232
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "attn", "crsel",                  // 240
    "exsel", "ereof", "play", "zoom", "noname", "pa1", "oem_clear", "",                     // 248
};

void (*pevt_deliver_menu_command)(int32_t command_id) = nullptr;

namespace {

// The key names as counted strings, made once (the key events point at them).
struct NameTable {
    // Byte 0 is the length and the characters follow without a terminator: "tab" is 3, t, a, b. A
    // null name also gets length 0, so callers test pevt_key_names, not this copy, to learn
    // whether a key has a name.
    PStringBuffer names[256];
    NameTable() {
        for (int i = 0; i < 256; ++i) {
            const char *n = pevt_key_names[i];
            size_t len = n ? std::strlen(n) : 0;
            names[i][0] = static_cast<uint8_t>(len);
            if (len) std::memcpy(names[i] + 1, n, len);
        }
    }
};
// Built on the first call and kept until the program ends, so a queued event can point into it.
const NameTable &name_table() {
    static const NameTable t;
    return t;
}

// The ring of one-character texts for keys without a name: a queued key
// event keeps its text until 256 more unnamed keys have been typed.
uint8_t g_typed[256][4];
// The next slot to overwrite. Nothing locks it or the ring, so pevt_key_event must not run on two
// threads at once.
int g_typed_next = 0;

struct HostVk {
    int host;
    int32_t vk;
};
// Read in both directions with the first match winning, so a host key or code listed twice would
// break the round trip. Alt is code 18, named "menu" above, while the host's Menu key is 93, named
// "apps".
const HostVk k_host_vk[] = {
    {HOST_KEY_BACKSPACE, 8}, {HOST_KEY_TAB, 9},     {HOST_KEY_RETURN, 13},    {HOST_KEY_ESCAPE, 27},
    {HOST_KEY_SPACE, 32},    {HOST_KEY_PAGE_UP, 33}, {HOST_KEY_PAGE_DOWN, 34}, {HOST_KEY_END, 35},
    {HOST_KEY_HOME, 36},     {HOST_KEY_LEFT, 37},   {HOST_KEY_UP, 38},        {HOST_KEY_RIGHT, 39},
    {HOST_KEY_DOWN, 40},     {HOST_KEY_INSERT, 45}, {HOST_KEY_DELETE, 46},    {HOST_KEY_SHIFT, 16},
    {HOST_KEY_CONTROL, 17},  {HOST_KEY_ALT, 18},    {HOST_KEY_PAUSE, 19},     {HOST_KEY_CAPS_LOCK, 20},
    {HOST_KEY_CLEAR, 12},    {HOST_KEY_SELECT, 41}, {HOST_KEY_EXECUTE, 43},   {HOST_KEY_PRINT_SCREEN, 44},
    {HOST_KEY_HELP, 47},     {HOST_KEY_LEFT_WIN, 91}, {HOST_KEY_RIGHT_WIN, 92}, {HOST_KEY_MENU, 93},
    {HOST_KEY_KP_MULTIPLY, 106}, {HOST_KEY_KP_ADD, 107}, {HOST_KEY_KP_SEPARATOR, 108},
    {HOST_KEY_KP_SUBTRACT, 109}, {HOST_KEY_KP_DECIMAL, 110}, {HOST_KEY_KP_DIVIDE, 111},
    {HOST_KEY_NUM_LOCK, 144}, {HOST_KEY_SCROLL_LOCK, 145},
    // The punctuation keys of the US layout.
    {';', 0xBA}, {'=', 0xBB}, {',', 0xBC}, {'-', 0xBD}, {'.', 0xBE}, {'/', 0xBF}, {'`', 0xC0},
    {'[', 0xDB}, {'\\', 0xDC}, {']', 0xDD}, {'\'', 0xDE},
};

// The US layout: the unshifted and shifted character of each punctuation
// and digit key.
struct Layout {
    int32_t vk;
    uint8_t plain, shifted;
};
// Order matters to pevt_vk_of_char, which takes the first row holding the character: '*' is found
// as shifted 8 before the row for 106, so it means the digit key and not the numpad's.
const Layout k_layout[] = {
    {'0', '0', ')'}, {'1', '1', '!'}, {'2', '2', '@'}, {'3', '3', '#'}, {'4', '4', '$'},
    {'5', '5', '%'}, {'6', '6', '^'}, {'7', '7', '&'}, {'8', '8', '*'}, {'9', '9', '('},
    {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'}, {0xBE, '.', '>'},
    {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'}, {0xDD, ']', '}'},
    {0xDE, '\'', '"'}, {32, ' ', ' '}, {106, '*', '*'}, {107, '+', '+'}, {109, '-', '-'},
    {110, '.', '.'}, {111, '/', '/'},
};

// Unequal lengths fail first, so b is not read past its end. Letters a to z are then folded on
// both sides, so "Return" matches "return".
bool same_name(const PString *a, const PString *b) {
    if (a[0] != b[0]) return false;
    for (int i = 1; i <= a[0]; ++i) {
        uint8_t x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<uint8_t>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<uint8_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

int32_t pevt_vk_from_host_key(int host_key) {
    if ((host_key >= 'A' && host_key <= 'Z') || (host_key >= '0' && host_key <= '9')) return host_key;
    // F11 gives 112 + 10 = 122, the code in the accelerator table. F13 has its own line, so its
    // host code need not follow F12's, but each run must be consecutive.
    if (host_key >= HOST_KEY_F1 && host_key <= HOST_KEY_F12) return 112 + (host_key - HOST_KEY_F1);
    if (host_key >= HOST_KEY_F13 && host_key <= HOST_KEY_F24) return 124 + (host_key - HOST_KEY_F13);
    if (host_key >= HOST_KEY_KP_0 && host_key <= HOST_KEY_KP_9) return 96 + (host_key - HOST_KEY_KP_0);
    for (const HostVk &m : k_host_vk)
        if (m.host == host_key) return m.vk;
    return 0;
}

// The ranges must mirror those of pevt_vk_from_host_key: 135 gives HOST_KEY_F13 + 11, which is
// F24, while 136 has no row and ends as HOST_KEY_NONE.
int pevt_host_key_from_vk(int32_t vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    if (vk >= 112 && vk <= 123) return HOST_KEY_F1 + (vk - 112);
    if (vk >= 124 && vk <= 135) return HOST_KEY_F13 + (vk - 124);
    if (vk >= 96 && vk <= 105) return HOST_KEY_KP_0 + (vk - 96);
    for (const HostVk &m : k_host_vk)
        if (m.vk == vk) return m.host;
    return HOST_KEY_NONE;
}

// Code 65 without shift gives 65 + 32 = 97, 'a'. Numpad digits ignore shift: 103 is '7' either
// way. 0 means the key has no character.
uint8_t pevt_char_of_vk(int32_t vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<uint8_t>(shift ? vk : vk + 32);
    if (vk >= 96 && vk <= 105) return static_cast<uint8_t>('0' + (vk - 96));
    for (const Layout &l : k_layout)
        if (l.vk == vk) return shift ? l.shifted : l.plain;
    return 0;
}

// The shift state is lost: '!' and '1' both give the code of the 1 key.
int32_t pevt_vk_of_char(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return ch - 32;
    if (ch >= 'A' && ch <= 'Z') return ch;
    for (const Layout &l : k_layout)
        if (l.plain == ch || l.shifted == ch) return l.vk;
    return 0;
}

// The posted record stores only the address of the text, so the text must lie in the name table or
// the ring and not on the stack.
void pevt_key_event(DrawPort *port, int32_t up, int32_t vk, int32_t repeat, int32_t mods) {
    const PString *text;
    // The range test must come first, as vk indexes a 256-entry array. Space has a name, so its
    // event carries "space" and not ' '.
    if (vk >= 0 && vk < 256 && pevt_key_names[vk]) {
        text = name_table().names[vk];
    } else {
        // Ctrl is left out of the translation, so Ctrl+letter gives the letter.
        uint8_t *slot = g_typed[g_typed_next];
        uint8_t ch = pevt_char_of_vk(vk, (mods & EVT_MOD_SHIFT) != 0);
        // Length 0 marks a key without a character; the shortcut test below wants length 1 and so
        // passes it by.
        slot[0] = ch ? 1 : 0;
        slot[1] = ch;
        slot[2] = 0;
        text = slot;
        g_typed_next = (g_typed_next + 1) & 255;
    }
    // A release wins over the repeat flag. Repeats have their own kind, so a held shortcut gives
    // its command once.
    const int32_t kind = up ? EVT_KEY_UP : repeat ? EVT_KEY_REPEAT : EVT_KEY_DOWN;
    // Without a port no event is queued, but the shortcut is still looked up.
    if (port) {
        EventRecord e;
        pevt_init_event(&e, port);
        e.kind = kind;
        e.data[0] = reinterpret_cast<intptr_t>(text);
        e.data[1] = mods;
        pevt_post_event(&e);
    }
    // Every menu item whose shortcut is this key gets the command, in slot
    // order; each delivery waits for the engine's next idle turn.
    if (kind == EVT_KEY_DOWN && (mods & EVT_MOD_CONTROL) && text[0] == 1 && pevt_deliver_menu_command) {
        // The matches are copied out before the first delivery, so a command that changes the
        // menus cannot disturb the loop.
        int32_t commands[PUTI_SHORTCUT_SLOTS];
        const int32_t n = puti_find_shortcuts(text[1], commands);
        for (int32_t i = 0; i < n; i++) pevt_deliver_menu_command(commands[i]);
    }
}

// Key names are tried before single characters. A name whose code has no host key, such as
// "button", answers 0 at once.
int16_t pevt_key_is_down(const PString *name) {
    const NameTable &t = name_table();
    for (int vk = 0; vk < 256; ++vk) {
        if (pevt_key_names[vk] && same_name(t.names[vk], name)) {
            int hk = pevt_host_key_from_vk(vk);
            return hk != HOST_KEY_NONE && host_key_down(hk) ? 1 : 0;
        }
    }
    // "a" gives code 65 and "!" gives 49, the 1 key, whether or not shift is held.
    if (name[0] != 1) return 0;
    int32_t vk = pevt_vk_of_char(name[1]);
    if (!vk) return 0;
    int hk = pevt_host_key_from_vk(vk);
    return hk != HOST_KEY_NONE && host_key_down(hk) ? 1 : 0;
}

namespace {

// Keys that give a frame command at any time, also while a script runs.
struct Accelerator {
    int32_t vk;
    // Must be 0 or 1, since the lookup reduces the caller's flag to these before comparing.
    int32_t alt;
    // Must not be 0, which the lookup returns for no match. pevt_frame_command hands 65534 to the
    // console command when one is set.
    int32_t command;
};
constexpr Accelerator k_accelerators_100[] = {
    {122, 1, 65534},  // Alt+F11: the message console
};
std::atomic<bool> accelerators_on{false};

}  // namespace

void pevt_set_accelerators(bool on) { accelerators_on.store(on); }

int32_t pevt_accelerator_command(int32_t vk, int32_t alt) {
    if (!accelerators_on.load()) return 0;
    for (const Accelerator &a : k_accelerators_100)
        if (a.vk == vk && a.alt == (alt ? 1 : 0)) return a.command;
    return 0;
}
