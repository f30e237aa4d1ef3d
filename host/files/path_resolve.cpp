// Case-insensitive, component-by-component lookup of paths written with
// either separator.
#include "host/files.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "files_internal.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_folded(const std::string &a, const char *b) {
    size_t n = a.size();
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Splits into components, dropping empty ones; tells whether it was absolute.
std::vector<std::string> split(const char *path, bool &absolute) {
    std::vector<std::string> parts;
    absolute = is_separator(path[0]);
    std::string cur;
    for (const char *p = path; *p; ++p) {
        if (is_separator(*p)) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

bool exists(const std::string &native) {
    struct stat st;
    return lstat(native.c_str(), &st) == 0 || stat(native.c_str(), &st) == 0;
}

std::string join(const std::string &dir, const std::string &name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir);
    if (!dir.empty() && dir.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// What a folder held when it was last read, for a name not found as
// written: listing a folder on every such look-up was most of the cost of
// starting an animation or a sound in the game. A listing is used only
// while the folder is the same one (device, inode) with the same change
// time as when it was read, and only if that change time was already two
// seconds old then: a change to the folder's names sets its change time
// to the time of the change, which a clock step coarser than the file
// system's could leave equal to a change time taken just before.
struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec changed{};
    std::vector<std::string> names;
};
std::mutex g_listings_lock;
std::unordered_map<std::string, Listing> g_listings;
constexpr size_t kMaxListings = 256;
constexpr time_t kSettledSeconds = 2;

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Reads the names in folder; false (errno set) when it cannot be opened.
bool read_names(const std::string &folder, std::vector<std::string> &names) {
    DIR *d = opendir(folder.c_str());
    if (!d) return false;
    while (struct dirent *e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    return true;
}

// The folded match of name among names that sorts first, into found.
bool match_folded(const std::vector<std::string> &names, const std::string &name, std::string &found) {
    bool any = false;
    for (const std::string &entry : names) {
        if (!same_folded(name, entry.c_str())) continue;
        if (!any || entry < found) found = entry;
        any = true;
    }
    return any;
}

bool find_folded(const std::string &folder, const std::string &name, std::string &found) {
    struct stat st;
    timespec now{};
    const bool settled = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                         clock_gettime(CLOCK_REALTIME, &now) == 0 && st.st_mtim.tv_sec + kSettledSeconds < now.tv_sec;
    if (settled) {
        std::lock_guard<std::mutex> hold(g_listings_lock);
        auto it = g_listings.find(folder);
        if (it != g_listings.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
            same_time(it->second.changed, st.st_mtim)) {
            if (match_folded(it->second.names, name, found)) return true;
            errno = ENOENT;
            return false;
        }
    }
    std::vector<std::string> names;
    if (!read_names(folder, names)) return false;
    const bool any = match_folded(names, name, found);
    if (!any) errno = ENOENT;
    if (settled) {
        std::lock_guard<std::mutex> hold(g_listings_lock);
        if (g_listings.size() >= kMaxListings) g_listings.clear();
        g_listings[folder] = Listing{st.st_dev, st.st_ino, st.st_mtim, std::move(names)};
    }
    return any;
}

// Finds name inside the native folder dir: exact first, then folded; the
// folded match that sorts first wins. Fills found with the entry's real name.
bool find_in(const std::string &dir, const std::string &name, std::string &found) {
    if (name == "." || name == "..") {
        found = name;
        return exists(join(dir.empty() ? "." : dir, name));
    }
    std::string exact = join(dir, name);
    if (exists(exact)) {
        found = name;
        return true;
    }
    // A folder that cannot be read keeps the system's reason (errno).
    return find_folded(dir.empty() ? "." : dir, name, found);
}

// Resolves the first count components of parts.
bool resolve_prefix(const std::vector<std::string> &parts, size_t count, bool absolute, std::string &out) {
    std::string cur = absolute ? "/" : "";
    for (size_t i = 0; i < count; ++i) cur = join(cur, parts[i]);
    // Most paths are written as they are on disk. When the whole path exists
    // as written, so does each of its leading parts (the system walked
    // through them), which is what the walk below would find one by one,
    // asking the system once for each part.
    if (count > 0 && exists(cur)) {
        out.swap(cur);
        return true;
    }
    cur = absolute ? "/" : "";
    for (size_t i = 0; i < count; ++i) {
        std::string real;
        if (!find_in(cur, parts[i], real)) {
            errno = ENOENT;
            return false;
        }
        cur = join(cur, real);
    }
    if (cur.empty())
        out.assign(1, '.');
    else
        out.swap(cur);
    return true;
}

}  // namespace

bool host_path_resolve(const char *path, std::string &native) {
    if (!path || !*path) {
        host_files_set_error(ENOENT);
        return false;
    }
    bool absolute;
    std::vector<std::string> parts = split(path, absolute);
    std::string out;
    if (!resolve_prefix(parts, parts.size(), absolute, out)) {
        host_files_set_error(ENOENT);
        return false;
    }
    native = out;
    return true;
}

bool host_path_resolve_for_create(const char *path, std::string &native) {
    if (!path || !*path) {
        host_files_set_error(ENOENT);
        return false;
    }
    bool absolute;
    std::vector<std::string> parts = split(path, absolute);
    if (parts.empty() || is_separator(path[std::strlen(path) - 1])) {
        host_files_set_error(EISDIR);
        return false;
    }
    const std::string &last = parts.back();
    if (last == "." || last == "..") {
        host_files_set_error(EISDIR);
        return false;
    }
    std::string dir;
    if (!resolve_prefix(parts, parts.size() - 1, absolute, dir)) {
        host_files_set_error(ENOENT);
        return false;
    }
    std::string real;
    if (parts.size() == 1 && !absolute) dir.clear();
    if (find_in(dir, last, real))
        native = join(dir, real);
    else
        native = join(dir, last);
    return true;
}

HostPathKind host_path_kind(const char *path) {
    std::string native;
    if (!host_path_resolve(path, native)) return HOST_PATH_MISSING;
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        host_files_set_error(errno);
        return HOST_PATH_MISSING;
    }
    return S_ISDIR(st.st_mode) ? HOST_PATH_DIRECTORY : HOST_PATH_FILE;
}

bool host_path_absolute(const char *path, std::string &native) {
    if (!path) return false;
    if (path[0] == '/') {
        native = path;
        return true;
    }
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE || cwd.size() >= (1u << 20)) return false;
        cwd.resize(cwd.size() * 2);
    }
    std::string joined = cwd.data();
    if (joined.empty() || joined.back() != '/') joined += '/';
    // "./name" names what "name" does.
    while (path[0] == '.' && path[1] == '/') path += 2;
    joined += path;
    native = joined;
    return true;
}
