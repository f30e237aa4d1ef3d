// Shell registration (see wins_register.h).
#include "platform/wins_register.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes two files into the user's data folder so that the desktop knows the engine's document
// types. Registration picks the base folder from the environment, makes both target folders,
// builds the XML and the desktop entry in memory, and then writes them one after the other. Folder
// making walks the path from the left and takes an existing name as success, so a repeated run
// passes.
bool make_folders(const std::string &path) {
    // Starting at 1 skips the leading slash, which would give an empty name: /a/b makes /a, then
    // /a/b.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// Writes the file through a temporary sibling, so an old copy survives a
// failed write.
bool write_file(const std::string &path, const std::string &text) {
    const std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Each call stands left of && ok so that it runs even after an earlier failure; fclose must
    // still release the file. The order matters: fflush empties the stdio buffer, fsync pushes the
    // data to disk, and only then may rename replace the old file.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::string program_path() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "storyrun";
    buf[n] = 0;
    return buf;
}

// A path inside a desktop entry's Exec line: reserved characters escaped.
std::string exec_quoted(const std::string &path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string xml_escaped(const std::string &s) {
    std::string out;
    // A single pass, so the ampersand of an added entity is not escaped a second time.
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string wins_user_data_folder(void) {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored. With HOME=/home/u the result is then
    // /home/u/.local/share; with HOME unset or empty it is /tmp/.local/share.
    if (xdg && *xdg == '/') return xdg;
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

int wins_register_document_types(void) {
    const std::string data = wins_user_data_folder();
    const std::string apps = data + "/applications";
    const std::string mime = data + "/mime/packages";
    if (!make_folders(apps) || !make_folders(mime)) {
        std::fprintf(stderr, "storyrun: cannot make the folders under %s\n", data.c_str());
        return -1;
    }
    struct Type {
        const char *mime, *comment, *glob;
    };
    // A row added here reaches the MIME package only; the desktop entry below names its type
    // separately, and that is the boot file alone.
    static const Type k_types[] = {
        {"application/x-storyloom-boot", "Storyloom 5.0 Boot File", "*.boot"},
        {"application/x-storyloom-save", "Storyloom 5.0 Saved Game", "*.save"},
        {"application/x-storyloom-plug", "Storyloom 5.0 Plug-in", "*.plug"},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const Type &t : k_types) {
        xml += std::string("  <mime-type type=\"") + t.mime + "\">\n    <comment>" + xml_escaped(t.comment) +
               "</comment>\n    <glob pattern=\"" + t.glob + "\"/>\n  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    // The shell starts the program with the open message's file, which the
    // command line turns into open "<path>".
    std::string desktop = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Storyloom 5.0\n"
                          "Comment=Launch with Storyloom5...\n"
                          "Exec=" + exec_quoted(program_path()) + " %f\n"
                          "MimeType=application/x-storyloom-boot;\n"
                          "NoDisplay=true\n";
    // If the first write fails the second is not tried; if the second fails, the new MIME package
    // stays in place.
    if (!write_file(mime + "/storyloom-storyrun.xml", xml) ||
        !write_file(apps + "/storyloom-storyrun.desktop", desktop)) {
        std::fprintf(stderr, "storyrun: cannot write the registration files under %s\n", data.c_str());
        return -1;
    }
    return 0;
}
