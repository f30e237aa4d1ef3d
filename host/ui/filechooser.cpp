// The file chooser's folder listing and choices (see host/filechooser.h).
#include "host/filechooser.h"
#include "host/files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Holds the state behind a file dialog: the current folder, its sorted listing, the filter
// patterns and the name typed or picked. Creating a chooser settles the start folder and lists it;
// later folder changes go through enter, which rebuilds the listing, as a newly typed pattern does
// too. Opening an entry or accepting the name either stays in the dialog with a new listing or
// ends in check, which turns the full path into the caller's next step. Entry indexes hold only
// until the next rebuild.
struct Entry {
    std::string name;
    bool folder;
};

// stat follows symbolic links, so a link to a folder counts as a folder; a path that can't be read
// counts as none.
bool is_folder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string current_folder() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// Joins and tidies a path: "." and empty parts dropped, ".." goes up.
std::string normal(const std::string &base, const std::string &rel) {
    // A rel that starts with '/' replaces base. With base "/a/b", "../c" gives "/a/b/../c": b is
    // pushed, then popped by "..", leaving "/a/c".
    std::string all = !rel.empty() && rel[0] == '/' ? rel : base + "/" + rel;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= all.size()) {
        size_t j = all.find('/', i);
        if (j == std::string::npos) j = all.size();
        std::string p = all.substr(i, j - i);
        if (p == "..") {
            // Going up from the root stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!p.empty() && p != ".") {
            parts.push_back(p);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string join(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Folds ASCII letters only; bytes of other characters pass unchanged.
std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// The patterns inside the last parentheses of the filter text.
std::vector<std::string> patterns_of(const std::string &text) {
    std::vector<std::string> out;
    const size_t open = text.rfind('(');
    const size_t close = text.rfind(')');
    // "Saves (*.sav; *.bak)" yields "*.sav" and "*.bak"; text without a closed pair of parentheses
    // shows all files.
    std::string inner = open != std::string::npos && close != std::string::npos && close > open
                            ? text.substr(open + 1, close - open - 1)
                            : "*.*";
    size_t i = 0;
    while (i <= inner.size()) {
        size_t j = inner.find(';', i);
        if (j == std::string::npos) j = inner.size();
        std::string p = inner.substr(i, j - i);
        p.erase(0, p.find_first_not_of(' '));
        // For a part that is empty by now, find_last_not_of gives npos, and npos + 1 wraps to 0,
        // so the erase stays in range.
        p.erase(p.find_last_not_of(' ') + 1);
        if (!p.empty()) out.push_back(p);
        i = j + 1;
    }
    if (out.empty()) out.push_back("*.*");
    return out;
}

bool matches(const std::vector<std::string> &patterns, const std::string &name) {
    for (const std::string &p : patterns) {
        // Taken before fnmatch, which would demand a real dot for "*.*" and so drop names such as
        // "README".
        if (p == "*.*" || p == "*") return true;
        if (fnmatch(lower(p).c_str(), lower(name).c_str(), FNM_PERIOD) == 0) return true;
    }
    return false;
}

bool less_folded(const Entry &a, const Entry &b) {
    const std::string x = lower(a.name), y = lower(b.name);
    // Names equal but for case fall back to byte order, so "A" and "a" still have a fixed order.
    return x != y ? x < y : a.name < b.name;
}

} // namespace

struct host_file_chooser {
    bool save;
    std::vector<std::string> patterns;
    std::string folder;
    std::string name;
    std::vector<Entry> entries;
};

namespace {

// Rebuilds entries from the folder on disk: "..", then folders, then matching files. A folder that
// can't be opened gives no more than "..", which still leaves a way out.
void list(host_file_chooser *fc) {
    fc->entries.clear();
    std::vector<Entry> folders, files;
    if (DIR *d = opendir(fc->folder.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            // Skips "." and ".." along with hidden names; the ".." row is added by hand below,
            // except at the root.
            if (n.empty() || n[0] == '.') continue;
            // Folders are listed whatever the patterns say, so the user can still move through
            // them.
            if (is_folder(join(fc->folder, n))) folders.push_back({n, true});
            else if (matches(fc->patterns, n)) files.push_back({n, false});
        }
        closedir(d);
    }
    std::sort(folders.begin(), folders.end(), less_folded);
    std::sort(files.begin(), files.end(), less_folded);
    if (fc->folder != "/") fc->entries.push_back({"..", true});
    fc->entries.insert(fc->entries.end(), folders.begin(), folders.end());
    fc->entries.insert(fc->entries.end(), files.begin(), files.end());
}

void enter(host_file_chooser *fc, const std::string &folder) {
    fc->folder = folder;
    list(fc);
}

// The checks on a chosen path.
host_file_chooser_step check(host_file_chooser *fc, const std::string &path, std::string *out) {
    // The slash at position 0 is kept: "/a" has the folder "/", while "/a/b" has "/a".
    const std::string folder = path.substr(0, path.rfind('/') == 0 ? 1 : path.rfind('/'));
    if (!is_folder(folder)) return HOST_CHOOSER_NO_FOLDER;
    // The path is handed out for each result below, so the caller has it when asking about a
    // replacement or reporting a missing file.
    if (out) *out = path;
    if (!fc->save) return exists(path) ? HOST_CHOOSER_CHOSEN : HOST_CHOOSER_NOT_FOUND;
    return exists(path) ? HOST_CHOOSER_ASK_REPLACE : HOST_CHOOSER_CHOSEN;
}

} // namespace

host_file_chooser *host_file_chooser_create(bool save, const char *filter_text, const char *initial) {
    auto *fc = new host_file_chooser;
    fc->save = save;
    fc->patterns = patterns_of(filter_text ? filter_text : "");
    std::string start = initial ? initial : "";
    std::string folder = current_folder();
    if (!start.empty()) {
        const std::string full = normal(folder, start);
        if (is_folder(full)) {
            folder = full;
        } else {
            // The last part is taken as a file name: "/a/b.txt" gives the folder "/a" and the name
            // "b.txt". If "/a" is no folder, the listing stays at the current folder but the name
            // is kept.
            const size_t slash = full.rfind('/');
            const std::string parent = slash == 0 ? "/" : full.substr(0, slash);
            if (is_folder(parent)) folder = parent;
            fc->name = full.substr(slash + 1);
        }
    }
    enter(fc, folder);
    return fc;
}

void host_file_chooser_destroy(host_file_chooser *fc) { delete fc; }

// The pointer is into the chooser's own string, so it doesn't outlast a folder change or the
// chooser.
const char *host_file_chooser_folder(const host_file_chooser *fc) { return fc->folder.c_str(); }
int host_file_chooser_count(const host_file_chooser *fc) { return static_cast<int>(fc->entries.size()); }

// Returns null for an index out of range, leaving *folder untouched. The name belongs to the entry
// and goes with the next listing.
const char *host_file_chooser_entry(const host_file_chooser *fc, int i, bool *folder) {
    if (i < 0 || i >= static_cast<int>(fc->entries.size())) return nullptr;
    if (folder) *folder = fc->entries[static_cast<size_t>(i)].folder;
    return fc->entries[static_cast<size_t>(i)].name.c_str();
}

// One row per entry in index order, folders in brackets, with no newline after the last: "[..]",
// "[Docs]", "a.txt".
std::string host_file_chooser_rows(const host_file_chooser *fc) {
    std::string rows;
    for (size_t i = 0; i < fc->entries.size(); ++i) {
        if (i) rows += '\n';
        const Entry &e = fc->entries[i];
        rows += e.folder ? "[" + e.name + "]" : e.name;
    }
    return rows;
}

void host_file_chooser_select(host_file_chooser *fc, int i) {
    // Picking a folder or a bad index leaves the typed name as it was.
    if (i >= 0 && i < static_cast<int>(fc->entries.size()) && !fc->entries[static_cast<size_t>(i)].folder)
        fc->name = fc->entries[static_cast<size_t>(i)].name;
}

void host_file_chooser_set_name(host_file_chooser *fc, const char *name) { fc->name = name ? name : ""; }
const char *host_file_chooser_name(const host_file_chooser *fc) { return fc->name.c_str(); }

host_file_chooser_step host_file_chooser_open_entry(host_file_chooser *fc, int i, std::string *path) {
    if (i < 0 || i >= static_cast<int>(fc->entries.size())) return HOST_CHOOSER_STAY;
    // A copy, since entering a folder clears the entries this would otherwise refer to.
    const Entry e = fc->entries[static_cast<size_t>(i)];
    if (e.folder) {
        enter(fc, normal(fc->folder, e.name));
        return HOST_CHOOSER_STAY;
    }
    fc->name = e.name;
    return check(fc, join(fc->folder, e.name), path);
}

host_file_chooser_step host_file_chooser_accept(host_file_chooser *fc, std::string *path) {
    std::string typed = fc->name;
    typed.erase(0, typed.find_first_not_of(' '));
    typed.erase(typed.find_last_not_of(' ') + 1);
    if (typed.empty()) return HOST_CHOOSER_STAY;
    // A wildcard without a slash is a new filter, not a name: "*.txt;*.md" relists the folder with
    // both patterns, which then stay in force in other folders.
    if (typed.find_first_of("*?") != std::string::npos && typed.find('/') == std::string::npos) {
        fc->patterns = patterns_of("(" + typed + ")");
        list(fc);
        return HOST_CHOOSER_STAY;
    }
    std::string full = normal(fc->folder, typed);
    // Names match in any case, as on the system the games were made for
    // ("GAME.SAVE" is game.save, "docs" the folder Docs): the entry's real
    // name is what is chosen or entered.
    std::string real;
    // The lookup for creation runs only when the plain one fails; if both fail, the path stays as
    // typed.
    if (host_path_resolve(full.c_str(), real) || host_path_resolve_for_create(full.c_str(), real)) full = real;
    if (is_folder(full)) {
        enter(fc, full);
        // The typed text named the folder now entered, so it must not linger as a file name.
        fc->name.clear();
        return HOST_CHOOSER_STAY;
    }
    return check(fc, full, path);
}

void host_file_chooser_up(host_file_chooser *fc) {
    if (fc->folder != "/") enter(fc, normal(fc->folder, ".."));
}
