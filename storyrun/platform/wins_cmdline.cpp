// The command line (see wins_cmdline.h).
#include "platform/wins_cmdline.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "host/charset.h"
#include "platform/pevt.h"

namespace {

bool names_existing_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A single word that is meant as a boot file even when it cannot be opened:
// a native path (a '/' before any ':') or a name ending in ".boot". The
// engine then says why it cannot open it, rather than taking the word as a
// message or falling back to the default boot file.
bool has_boot_extension(const std::string &word) {
    if (word.size() < 5) return false;
    std::string tail = word.substr(word.size() - 5);
    for (char &c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".boot";
}

bool names_boot_file(const std::string &word) {
    const size_t slash = word.find('/'), colon = word.find(':');
    if (slash != std::string::npos && (colon == std::string::npos || slash < colon)) return true;
    if (colon != std::string::npos) return false;
    return has_boot_extension(word);
}

// A dotted IPv4 address: four decimal parts 0..255, nothing else.
bool is_dotted_address(const std::string &text) {
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t digits = 0;
        unsigned value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    return i == text.size();
}

void set_message(CommandLine *out, const char *roman, size_t len, bool quote) {
    uint8_t *m = out->message;
    size_t n = 0;
    if (quote) {
        std::memcpy(m + 1, "open \"", 6);
        n = 6;
    }
    std::memcpy(m + 1 + n, roman, len);
    n += len;
    if (quote) m[1 + n++] = '"';
    m[0] = static_cast<uint8_t>(n);
    out->has_message = true;
}

} // namespace

void wins_parse_command_line(int argc, char **argv, CommandLine *out) {
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i] ? argv[i] : "";
        if (a.rfind("--", 0) != 0) {
            rest.push_back(a);
            continue;
        }
        if (a == "--register") {
            out->register_types = true;
        } else if (a == "--authoring") {
            out->authoring = true;
        } else if (a == "--event-log" && i + 1 < argc) {
            out->event_log = argv[++i];
        } else if (a.rfind("--event-log=", 0) == 0) {
            out->event_log = a.substr(12);
        } else if (a == "--net-address" && i + 1 < argc) {
            out->net_address = argv[++i];
        } else if (a.rfind("--net-address=", 0) == 0) {
            out->net_address = a.substr(14);
        } else if (out->unknown.empty()) {
            out->unknown = a;
        }
        if ((a == "--net-address" || a.rfind("--net-address=", 0) == 0) && out->net_address.empty() &&
            out->wrong.empty() && out->unknown != a)
            out->wrong = "--net-address needs an IPv4 address A.B.C.D";
    }
    if (!out->net_address.empty() && !is_dotted_address(out->net_address) && out->wrong.empty())
        out->wrong = "--net-address " + out->net_address + ": not an IPv4 address A.B.C.D (each part 0-255)";
    if (rest.empty()) return;
    const bool one_file = rest.size() == 1 && names_existing_file(rest[0]);
    if (one_file || (rest.size() == 1 && names_boot_file(rest[0]))) {
        if (one_file && !has_boot_extension(rest[0])) out->not_boot_file = rest[0];
        if (pevt_open_message_for_path(rest[0].c_str(), out->message))
            out->has_message = true;
        else
            out->refused = true;
        return;
    }
    std::string line;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (i) line += ' ';
        line += rest[i];
    }
    if (line.empty()) return;
    char roman[1024];
    size_t len = 0;
    if (line.size() >= sizeof roman ||
        !host_from_utf8(HOST_CHARSET_MAC_ROMAN, line.c_str(), line.size(), roman, sizeof roman, &len) ||
        len > PSTRING_MAX) {
        pevt_command_line_note(line.c_str());
        out->refused = true;
        return;
    }
    bool quote = false;
    for (size_t i = 0; i < len; ++i) {
        const char c = roman[i];
        if (c == ' ' || c == ',' || c == '/' || c == '\t' || c == '\r' || c == '\n') break;
        if (c == ':') {
            quote = true;
            break;
        }
    }
    if (quote && len + 7 > PSTRING_MAX) {
        pevt_command_line_note(line.c_str());
        out->refused = true;
        return;
    }
    set_message(out, roman, len, quote);
}
