/*
 * Gives each test its own temporary folder, reached through the volume name "Test", and removes it
 * afterwards. SetUp also clears the box script and the injected file faults, so nothing armed by
 * one test reaches the next; TearDown fails a test that leaves a scripted box answer unused. A
 * file can be reached two ways: path gives the counted volume path for the code under test, native
 * the host path with which read_file and write_file get at the bytes directly.
 */
#pragma once
// A private folder mounted as the volume "Test" for each test, counted
// strings for volume paths, and file helpers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/box.h"
#include "host/fileio.h"
#include "host/host.h"
#include "platform/mem.h"
#include "platform/types.h"
#include "platform/volume.h"

// A VolumePath or other counted string built from text.
struct VP {
    PStringBuffer b{};
    VP() = default;
    VP(const std::string &s) {  // NOLINT: implicit on purpose
        b[0] = static_cast<uint8_t>(s.size());
        std::memcpy(b + 1, s.data(), s.size());
    }
    operator PString *() { return b; }
    operator const PString *() const { return b; }
    std::string str() const { return std::string(reinterpret_cast<const char *>(b + 1), b[0]); }
};

inline std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes depend on n and seed alone, so a test can rebuild the expected data instead of keeping
// it. A shorter n gives the start of the longer pattern with the same seed.
inline std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

class StorageTest : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        // The zones are set up once per process and shared by all later tests.
        static bool zones = false;
        if (!zones) {
            mem_init_zones();
            zones = true;
        }
        char tmpl[] = "/tmp/storyrun-storage-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        wins_clear_volumes();
        wins_set_volume("Test", dir.c_str());
        host_box_script_clear();
        host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
    }

    void TearDown() override {
        host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
        EXPECT_EQ(host_box_script_left(), 0u) << "scripted box answers left over";
        host_box_script_clear();
        std::error_code ec;
        // Tests may take write permission away; a folder without it would keep its entries from
        // being removed.
        for (auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
            chmod(e.path().c_str(), 0755);
        std::filesystem::remove_all(dir, ec);
    }

    std::string native(const std::string &name) const { return dir + "/" + name; }
    static VP path(const std::string &name) { return VP("Test:" + name); }
};
