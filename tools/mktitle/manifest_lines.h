#pragma once
// What the manifest readers share: the kind word a manifest starts with, the
// folder its file names are relative to, and its lines as numbered words.
#include <sstream>
#include <string>

// The first word of the first line that is neither blank nor a comment
// ("#..."); empty when there is none.
std::string manifest_kind(const std::string &text);

// A file named in the manifest at `path`: as written when absolute, else
// relative to the manifest's folder.
std::string manifest_file(const std::string &path, const std::string &name);

// The lines of a manifest that have words, numbered from 1 as the file
// counts them: blank lines and comments passed over, a CR before the
// newline dropped.
class ManifestLines {
public:
    ManifestLines(const std::string &path, const std::string &text, std::string *error);

    // Moves to the next line with words: `word` is its first, `words` the
    // rest. False at the end.
    bool next();
    std::string word;
    std::istringstream words;

    // "path:N: ", the place of the current line in an error.
    const std::string &where() const { return where_; }
    // Sets the error to the current line's place and `why`; false, so that a
    // reader can `return lines.fail(...)`.
    bool fail(const std::string &why) const;
    std::string file(const std::string &name) const { return manifest_file(path_, name); }

private:
    std::string path_, where_;
    std::istringstream text_;
    std::string *error_;
    int number_ = 0;
};
