/*
 * The constructor has mkdtemp pick a unique name and the destructor deletes that path, while the
 * helpers put relative names under it. Pass it by reference, since a copy would delete the same
 * folder when it ends.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "storytest-XXXXXX").string();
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
    std::string read(const std::string &rel) const {
        // A file that does not exist reads as an empty string, the same as an empty file.
        std::ifstream in(path_ + "/" + rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void mkdir(const std::string &rel) const { std::filesystem::create_directories(path_ + "/" + rel); }

private:
    std::string path_;
};
