// Case-insensitive, component-by-component lookup of paths written with
// either separator.
#include "host/files.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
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
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (struct dirent *e = readdir(d)) {
        if (!same_folded(name, e->d_name)) continue;
        if (!any || std::strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
        any = true;
    }
    closedir(d);
    if (!any) errno = ENOENT;
    return any;
}

// Resolves the first count components of parts.
bool resolve_prefix(const std::vector<std::string> &parts, size_t count, bool absolute, std::string &out) {
    std::string cur = absolute ? "/" : "";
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
