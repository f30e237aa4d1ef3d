// The line reader every manifest shares.
#include "manifest_lines.h"

std::string manifest_kind(const std::string &text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string w;
        // Extraction skips leading blanks and stops at a CR too, so the kind comes out bare; a
        // blank line leaves w empty.
        words >> w;
        if (w.empty() || w[0] == '#') continue;
        return w;
    }
    return "";
}

std::string manifest_file(const std::string &path, const std::string &name) {
    if (!name.empty() && name[0] == '/') return name;
    const size_t slash = path.rfind('/');
    // For the manifest "a/m.txt", "x.png" becomes "a/x.png"; a manifest path without a slash
    // leaves the name as it is.
    return (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + name;
}

ManifestLines::ManifestLines(const std::string &path, const std::string &text, std::string *error)
    : path_(path), text_(text), error_(error) {}

bool ManifestLines::next() {
    std::string line;
    while (std::getline(text_, line)) {
        number_++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The previous line may have left the stream at its end, and str() does not reset that
        // state; without clear() the next extraction would fail.
        words.clear();
        words.str(line);
        word.clear();
        if (!(words >> word) || word[0] == '#') continue;
        where_ = path_ + ":" + std::to_string(number_) + ": ";
        return true;
    }
    return false;
}

bool ManifestLines::fail(const std::string &why) const {
    *error_ = where_ + why;
    return false;
}
