/*
 * Makes a uniquely named folder under the system's temporary path, offers ways to fill it and
 * build paths into it, and deletes it with the object.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hostfiles-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so it needs a writable string.
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }
    void write(const std::string &rel, const std::string &bytes) const {
        std::filesystem::path p = path_ + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void mkdir(const std::string &rel) const { std::filesystem::create_directories(path_ + "/" + rel); }

private:
    std::string path_;
};
