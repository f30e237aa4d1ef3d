// Volume table and the conversions between volume paths and native paths.
#include "platform/volume.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/fileio.h"
#include "host/settings.h"

namespace {

// Maps label paths to native paths and back over one table of label and folder pairs, filled by
// wins_set_volume either directly or from the settings, with the machine's mounts appended
// whenever a full list is needed. Going to native form, the label is resolved to a folder and the
// rest is appended with its separators swapped; going back, the deepest folder that holds the path
// supplies the label. Cached lookups go through four remembered labels first, and each change to
// the table forgets them.
constexpr size_t LABEL_MAX = 31;  // labels compare on their first 31 characters
const char ROOT_LABEL[] = "Root";

struct Volume {
    std::string label;   // Mac OS Roman
    std::string folder;  // native, no closing '/'
};

std::vector<Volume> g_volumes;

// An empty root marks a free slot, which works because find_root stores only roots it has found.
struct CacheEntry {
    std::string label;
    std::string root;
};
CacheEntry g_cache[4];
// The slot to overwrite next, taken in turn, so the fifth label stored replaces the first.
int g_cache_next = 0;

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Both lengths are cut to 31 before they are compared, so labels of 35 and 40 characters with the
// same first 31 match, while "Disc" and "Disc1" already differ by length.
bool same_label(const std::string &a, const std::string &b) {
    size_t na = a.size() < LABEL_MAX ? a.size() : LABEL_MAX;
    size_t nb = b.size() < LABEL_MAX ? b.size() : LABEL_MAX;
    if (na != nb) return false;
    for (size_t i = 0; i < na; ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The size test keeps a lone "/" whole: "/mnt/cd//" becomes "/mnt/cd", but "/" stays the root
// folder.
std::string strip_slash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Every volume known now: the table first, then the mount points (whose
// labels are native UTF-8 names and are kept only when they have a Mac OS
// Roman form).
std::vector<Volume> all_volumes() {
    std::vector<Volume> out = g_volumes;
    for (const HostFioMount &m : host_fio_mounts()) {
        char label[256];
        size_t n = 0;
        if (host_from_utf8(HOST_CHARSET_MAC_ROMAN, m.label.c_str(), m.label.size(), label, sizeof label, &n))
            out.push_back({std::string(label, n), strip_slash(m.folder)});
    }
    return out;
}

// The reserved label is tested before the table, so a registered volume of that name cannot
// replace it. An empty result means that no volume has the label.
std::string find_root(const std::string &label, bool use_cache) {
    if (use_cache)
        for (const CacheEntry &e : g_cache)
            if (!e.root.empty() && same_label(e.label, label)) return e.root;
    std::string root;
    if (same_label(label, ROOT_LABEL)) {
        root = "/";
    } else {
        // The first match wins, and as the table precedes the mounts, a registered label hides a
        // mount of the same name.
        for (const Volume &v : all_volumes())
            if (same_label(v.label, label)) {
                root = v.folder == "/" ? "/" : v.folder + "/";
                break;
            }
    }
    // Only finds are stored, so an unknown label is searched for anew each time and a volume
    // mounted later turns up. Labels or roots of 64 bytes or more are still returned, just not
    // remembered.
    if (use_cache && !root.empty() && label.size() < 64 && root.size() < 64) {
        g_cache[g_cache_next] = {label, root};
        g_cache_next = (g_cache_next + 1) % 4;
    }
    return root;
}

void copy_out(const std::string &s, char *out) {
    size_t n = s.size() < WINS_NATIVE_PATH_MAX - 1 ? s.size() : WINS_NATIVE_PATH_MAX - 1;
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

// With "Disc" at /mnt/cd, "Disc:Data:File" splits at the first colon into the root "/mnt/cd/" and
// the rest "Data/File". The output is emptied first, so each early return leaves the empty text.
void volume_to_native(const PString *path, char *out, bool use_cache) {
    std::string p(reinterpret_cast<const char *>(path + 1), path[0]);
    out[0] = 0;
    // A network path has no native form on this system.
    if (p.size() > 2 && p[0] == ':' && p[1] == ':') return;
    std::string native;
    size_t colon = p.find(':');
    if (colon == std::string::npos) {
        native = p;
    } else {
        std::string label = p.substr(0, colon);
        if (label.size() > LABEL_MAX) label.resize(LABEL_MAX);
        std::string rest = p.substr(colon + 1);
        for (char &c : rest)
            if (c == ':') c = '/';
        native = find_root(label, use_cache) + rest;
    }
    char utf8[WINS_NATIVE_PATH_MAX];
    size_t need = host_to_utf8(HOST_CHARSET_MAC_ROMAN, native.data(), native.size(), utf8, sizeof utf8);
    if (need >= sizeof utf8) return;  // too long for any file call: not found
    copy_out(utf8, out);
}

}  // namespace

void wins_volume_to_native(const PString *path, char *out) { volume_to_native(path, out, true); }

void wins_volume_to_native_uncached(const PString *path, char *out) { volume_to_native(path, out, false); }

void wins_find_volume_root(const PString *label, char *root, int32_t use_cache) {
    std::string l(reinterpret_cast<const char *>(label + 1), label[0]);
    copy_out(find_root(l, use_cache != 0), root);
}

// With "Disc" at /mnt/cd, "/mnt/cd/Data/File" gives "Disc:Data:File". The length byte is written
// only at the end, so each refusal leaves the empty path.
void wins_native_to_volume(const char *native, PString *out) {
    out[0] = 0;
    if (!native || native[0] != '/') return;
    std::string path = native;
    // The volume whose folder holds the path most closely names it.
    const Volume *best = nullptr;
    std::vector<Volume> volumes = all_volumes();
    for (const Volume &v : volumes) {
        const std::string &f = v.folder;
        // The character after the folder must be '/' or the end of the path; otherwise /mnt/cd
        // would also claim /mnt/cdrom.
        bool inside = f == "/" || (path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/'));
        // The strict comparison keeps the earlier of two volumes on the same folder, so a table
        // entry goes before a mount point.
        if (inside && (!best || f.size() > best->folder.size())) best = &v;
    }
    std::string label = best ? best->label : ROOT_LABEL;
    std::string rest = best ? path.substr(best->folder == "/" ? 1 : best->folder.size()) : path.substr(1);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::string joined;
    for (char c : rest) {
        if (c == ':') return;  // a native name with ':' has no volume-path form
        joined += c == '/' ? ':' : c;
    }
    while (!joined.empty() && joined.back() == ':') joined.pop_back();
    char roman[512];
    size_t n = 0;
    if (!host_from_utf8(HOST_CHARSET_MAC_ROMAN, joined.data(), joined.size(), roman, sizeof roman, &n)) return;
    std::string result = label + ":" + std::string(roman, n);
    if (result.size() > PSTRING_MAX) return;
    out[0] = static_cast<uint8_t>(result.size());
    std::memcpy(out + 1, result.data(), result.size());
}

// A label that is already known is erased and appended again, so it moves to the end of the table.
// A null or empty folder does the erasing only.
void wins_set_volume(const char *label, const char *folder) {
    std::string l(label);
    for (size_t i = 0; i < g_volumes.size(); ++i)
        if (same_label(g_volumes[i].label, l)) {
            g_volumes.erase(g_volumes.begin() + static_cast<long>(i));
            break;
        }
    if (folder && *folder) g_volumes.push_back({l, strip_slash(folder)});
    // A remembered root may come from the entry just replaced or removed.
    wins_flush_volume_cache();
}

void wins_clear_volumes(void) {
    g_volumes.clear();
    wins_flush_volume_cache();
}

void wins_flush_volume_cache(void) {
    for (CacheEntry &e : g_cache) e = CacheEntry{};
    g_cache_next = 0;
}

void wins_load_volume_settings(const char *key) {
    host_settings *s = host_settings_open(nullptr);
    size_t len = 0;
    std::string text;
    // A first call with no buffer obtains the length only; a result of 0 means success.
    if (!host_settings_get_string(s, key, "volumes", nullptr, 0, &len) && len > 0) {
        // The extra byte leaves room for a terminator, which the later resize to len cuts off
        // again.
        text.resize(len + 1);
        if (!host_settings_get_string(s, key, "volumes", text.data(), text.size(), &len)) text.clear();
        text.resize(len);
    }
    host_settings_close(s);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t tab = line.find('\t');
        // Lines without a tab, or with an empty label or folder, are skipped. An empty folder must
        // not get through, as wins_set_volume would take it as a removal.
        if (tab != std::string::npos && tab > 0 && tab + 1 < line.size())
            wins_set_volume(line.substr(0, tab).c_str(), line.substr(tab + 1).c_str());
        start = end + 1;
    }
}
