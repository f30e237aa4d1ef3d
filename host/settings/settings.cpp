// The settings store: one escaped text file per program, saved atomically.
#include "host/settings.h"
#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "../core/internal.h"

// Holds typed values under key and name in memory, one store per program, and rewrites that
// program's whole file on a change. host_settings_open loads a store or shares the one already
// open; setters go through put to save, getters through find. g_mutex covers the folder, the table
// of stores and the open counts, while a store's own mutex covers its values. Values survive the
// round trip because save escapes what load treats as syntax.
struct host_setting_value {
    host_setting_kind kind;
    std::string data;   // text, bytes, or the number in decimal
};

// Shared by all who opened the same program; opens is guarded by g_mutex, keys by mutex. program
// is the exact name that indexes the table.
struct host_settings {
    std::string program;
    std::string file;
    int opens = 0;
    std::mutex mutex;
    // key -> name -> value, in a stable order for the file.
    std::map<std::string, std::map<std::string, host_setting_value>> keys;
};

namespace {

std::mutex g_mutex;   // guards the folder and the table of stores
std::string g_folder;
std::map<std::string, std::unique_ptr<host_settings>> g_stores;

// Covers everything outside printable ASCII plus characters with a meaning in the file, so a name
// can hold '=' or a newline without ending early. ':' needs no escape, as load takes the first one
// after '='.
bool needs_escape(unsigned char c) {
    return c < 0x20 || c >= 0x7f || c == '\\' || c == '=' || c == '[' || c == ']' || c == '#' || c == '%';
}

std::string escape(const std::string &s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (needs_escape(c)) {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// False when the text holds a byte that should have been escaped or a broken escape.
bool unescape(const std::string &s, std::string *out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            // Both digits must exist: in "%4" i + 2 equals the size, so the text is refused.
            if (i + 2 >= s.size()) return false;
            int a = hex_digit(s[i + 1]), b = hex_digit(s[i + 2]);
            if (a < 0 || b < 0) return false;
            *out += static_cast<char>(a * 16 + b);
            i += 2;
        } else if (needs_escape(c)) {
            return false;
        } else {
            *out += static_cast<char>(c);
        }
    }
    return true;
}

std::string hex_bytes(const std::string &s) {
    static const char hex[] = "0123456789abcdef";
    std::string r;
    for (unsigned char c : s) {
        r += hex[c >> 4];
        r += hex[c & 15];
    }
    return r;
}

bool unhex_bytes(const std::string &s, std::string *out) {
    if (s.size() % 2) return false;
    out->clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int a = hex_digit(s[i]), b = hex_digit(s[i + 1]);
        if (a < 0 || b < 0) return false;
        *out += static_cast<char>(a * 16 + b);
    }
    return true;
}

bool parse_number(const std::string &s, int64_t *out) {
    // 20 characters is the longest int64_t, the minimum with its sign.
    if (s.empty() || s.size() > 20) return false;
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    if (errno || *end) return false;
    *out = v;
    return true;
}

// Makes each prefix in turn, so "/a/b" tries "/a" and then "/a/b". Starting at 1 skips the bare
// root; on failure errno is left for the caller's message.
bool make_folders(const std::string &path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// A program name as a file name: letters, digits, '.', '-', '_' only.
std::string file_name_of(const std::string &program) {
    std::string r;
    // A dot is kept only after the first character, so ".." becomes "_." and the name cannot climb
    // out of the folder.
    for (unsigned char c : program) r += (isalnum(c) || c == '-' || c == '_' || (c == '.' && !r.empty())) ? static_cast<char>(c) : '_';
    return r.empty() ? std::string("host") : r;
}

// Replaces keys with the file's contents; a file that cannot be opened leaves them empty. The
// caller must hold s->mutex or, as in host_settings_open, be the only one to know the store. Lines
// that do not parse are skipped, and so vanish from the file at the next save.
void load(host_settings *s) {
    s->keys.clear();
    int fd = host_open_regular(s->file.c_str(), O_RDONLY);
    FILE *f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return;
    }
    std::string line, key;
    bool have_key = false;
    int c;
    auto take_line = [&]() {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') return;
        if (line[0] == '[') {
            // A bad header clears have_key, so the lines under it are dropped instead of landing
            // under the previous key.
            have_key = line.back() == ']' && unescape(line.substr(1, line.size() - 2), &key);
            return;
        }
        size_t eq = line.find('=');
        // Splits at the first '=' and the first ':' after it: "a=string:x:y" has kind "string" and
        // text "x:y".
        size_t colon = eq == std::string::npos ? eq : line.find(':', eq);
        if (!have_key || colon == std::string::npos) return;
        std::string name, kind = line.substr(eq + 1, colon - eq - 1), raw = line.substr(colon + 1), data;
        if (!unescape(line.substr(0, eq), &name)) return;
        host_setting_value v;
        if (kind == "string" && unescape(raw, &data)) {
            v = {HOST_SETTING_STRING, data};
        } else if (kind == "number") {
            int64_t n;
            if (!parse_number(raw, &n)) return;
            v = {HOST_SETTING_NUMBER, std::to_string(n)};
        } else if (kind == "bytes" && unhex_bytes(raw, &data)) {
            v = {HOST_SETTING_BYTES, data};
        } else {
            return;
        }
        s->keys[key][name] = v;
    };
    while ((c = fgetc(f)) != EOF) {
        if (c == '\n') {
            take_line();
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    take_line();
    fclose(f);
}

int save(host_settings *s) {
    std::string text = "# Settings of " + s->program + ". Names and texts are %XX-escaped.\n";
    for (auto &[key, names] : s->keys) {
        // host_settings_remove can leave a key without names; it gets no header.
        if (names.empty()) continue;
        text += "[" + escape(key) + "]\n";
        for (auto &[name, v] : names) {
            text += escape(name) + "=";
            if (v.kind == HOST_SETTING_STRING) text += "string:" + escape(v.data);
            else if (v.kind == HOST_SETTING_NUMBER) text += "number:" + v.data;
            else text += "bytes:" + hex_bytes(v.data);
            text += "\n";
        }
    }
    size_t slash = s->file.rfind('/');
    if (slash != std::string::npos && !make_folders(s->file.substr(0, slash))) {
        fprintf(stderr, "host: cannot make the settings folder for %s: %s\n", s->file.c_str(), strerror(errno));
        return -1;
    }
    // The new copy is complete on disk before it replaces the old one.
    std::string tmp = s->file + ".tmp" + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, and close can still report a write error, so
    // both results count.
    if (ok && fsync(fd) != 0) ok = false;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), s->file.c_str()) != 0) ok = false;
    if (!ok) {
        fprintf(stderr, "host: cannot save the settings file %s: %s\n", s->file.c_str(), strerror(errno));
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

// A null key or name counts as empty. The pointer leads into the map, so use it only while
// s->mutex is held.
host_setting_value *find(host_settings *s, const char *key, const char *name) {
    auto k = s->keys.find(key ? key : "");
    if (k == s->keys.end()) return nullptr;
    auto n = k->second.find(name ? name : "");
    return n == k->second.end() ? nullptr : &n->second;
}

// The store changes first and the file after it, so a failed save returns -1 while the new value
// stays readable in memory.
int put(host_settings *s, const char *key, const char *name, host_setting_value v) {
    if (!s) return -1;
    std::lock_guard<std::mutex> lk(s->mutex);
    s->keys[key ? key : ""][name ? name : ""] = std::move(v);
    return save(s);
}

}  // namespace

void host_settings_start(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_folder.empty()) return;
    const char *xdg = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    // Only an absolute path counts; it is taken first, in a headless run too.
    if (xdg && *xdg == '/') {
        g_folder = std::string(xdg) + "/storyloom";
    } else if (host_is_headless()) {
        // A headless run never touches the user's own settings.
        char tmpl[] = "/tmp/storyloom-settings-XXXXXX";
        g_folder = mkdtemp(tmpl) ? std::string(tmpl) : std::string("/tmp");
    } else if (home && *home) {
        g_folder = std::string(home) + "/.config/storyloom";
    } else {
        g_folder = "/tmp/storyloom";
    }
}

const char *host_settings_folder(void) {
    // Called before locking: std::mutex is not recursive, and host_settings_start takes g_mutex
    // too.
    host_ensure_started();
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_folder.c_str();
}

host_settings *host_settings_open(const char *program) {
    host_ensure_started();
    std::string p = program && *program ? program : host_program_name();
    std::lock_guard<std::mutex> lk(g_mutex);
    // Makes an empty slot on first use; loading happens with g_mutex still held, so a second
    // opener cannot get a half-read store.
    std::unique_ptr<host_settings> &slot = g_stores[p];
    if (!slot) {
        slot = std::make_unique<host_settings>();
        slot->program = p;
        slot->file = g_folder + "/" + file_name_of(p) + ".settings";
        load(slot.get());
    }
    ++slot->opens;
    return slot.get();
}

void host_settings_close(host_settings *s) {
    if (!s) return;
    std::lock_guard<std::mutex> lk(g_mutex);
    // The last close frees the store and ends every pointer to it, including the text from
    // host_settings_file. Nothing is saved here, as each setter already tried to.
    if (--s->opens > 0) return;
    g_stores.erase(s->program);
}

const char *host_settings_file(const host_settings *s) { return s ? s->file.c_str() : ""; }

void host_settings_reload(host_settings *s) {
    if (!s) return;
    std::lock_guard<std::mutex> lk(s->mutex);
    load(s);
}

host_setting_kind host_settings_kind(host_settings *s, const char *key, const char *name) {
    if (!s) return HOST_SETTING_MISSING;
    std::lock_guard<std::mutex> lk(s->mutex);
    host_setting_value *v = find(s, key, name);
    return v ? v->kind : HOST_SETTING_MISSING;
}

int host_settings_set_string(host_settings *s, const char *key, const char *name, const char *text, size_t len) {
    // A null text gives an empty string whatever len says. Zero bytes inside the text are kept and
    // written as %00.
    return put(s, key, name, {HOST_SETTING_STRING, std::string(text ? text : "", text ? len : 0)});
}

int host_settings_set_number(host_settings *s, const char *key, const char *name, int64_t value) {
    return put(s, key, name, {HOST_SETTING_NUMBER, std::to_string(value)});
}

int host_settings_set_bytes(host_settings *s, const char *key, const char *name, const void *data, size_t size) {
    return put(s, key, name, {HOST_SETTING_BYTES, std::string(static_cast<const char *>(data), data ? size : 0)});
}

int host_settings_remove(host_settings *s, const char *key, const char *name) {
    if (!s) return -1;
    std::lock_guard<std::mutex> lk(s->mutex);
    auto k = s->keys.find(key ? key : "");
    // Removing something absent succeeds without writing the file.
    if (k == s->keys.end() || k->second.erase(name ? name : "") == 0) return 0;
    return save(s);
}

bool host_settings_get_number(host_settings *s, const char *key, const char *name, int64_t *out) {
    if (!s) return false;
    std::lock_guard<std::mutex> lk(s->mutex);
    host_setting_value *v = find(s, key, name);
    if (!v || v->kind != HOST_SETTING_NUMBER) return false;
    return parse_number(v->data, out);
}

bool host_settings_get_string(host_settings *s, const char *key, const char *name, char *out, size_t cap, size_t *len) {
    if (!s) return false;
    std::lock_guard<std::mutex> lk(s->mutex);
    host_setting_value *v = find(s, key, name);
    if (!v || v->kind != HOST_SETTING_STRING) return false;
    // The length is set before the size check, so a caller can pass a null out, get false and the
    // length, and return with room for the final zero: "abc" reports 3 and needs cap 4.
    if (len) *len = v->data.size();
    if (!out || v->data.size() + 1 > cap) return false;
    memcpy(out, v->data.data(), v->data.size());
    out[v->data.size()] = 0;
    return true;
}

bool host_settings_get_bytes(host_settings *s, const char *key, const char *name, void *out, size_t cap, size_t *len) {
    if (!s) return false;
    std::lock_guard<std::mutex> lk(s->mutex);
    host_setting_value *v = find(s, key, name);
    if (!v || v->kind != HOST_SETTING_BYTES) return false;
    if (len) *len = v->data.size();
    // No terminator is added, so cap may equal the size; an empty value succeeds even with a null
    // out.
    if (v->data.size() > cap || (!out && !v->data.empty())) return false;
    if (!v->data.empty()) memcpy(out, v->data.data(), v->data.size());
    return true;
}
