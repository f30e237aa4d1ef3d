#pragma once
// Shared by the framework's tests: a private folder, the host started headless
// with fatal stops turned into exceptions, and the log of boxes shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/temp_dir.h"
#include "host/box.h"
#include "host/fatal.h"
#include "host/host.h"
#include "host/log.h"

using QorTempDir = TempDir;

// Starts the host for a test binary named program and makes fatal stops throw.
class QorHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_init_options options = {"qorcore_tests", "QorCore tests", HOST_CHARSET_WINDOWS_1252};
        host_init(&options);
        host_fatal_throw(true);
        host_box_script_clear();
        host_log_clear();
    }
    void TearDown() override {
        host_box_script_clear();
        EXPECT_EQ(host_take_test_failures(nullptr, 0), 0u) << "a box went unanswered";
    }

    // The logged boxes, each split into {title, text, buttons, answer, how}.
    static std::vector<std::vector<std::string>> Boxes() {
        std::vector<std::vector<std::string>> out;
        for (size_t i = 0; i < host_log_count(); ++i) {
            char line[8192];
            host_log_entry(i, line, sizeof line);
            std::vector<std::string> fields;
            std::stringstream s(line);
            std::string f;
            while (std::getline(s, f, '\t')) fields.push_back(Unescape(f));
            if (!fields.empty() && fields[0] == "box") out.emplace_back(fields.begin() + 1, fields.end());
        }
        return out;
    }

    static std::string Unescape(const std::string &f) {
        std::string out;
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] != '\\' || i + 1 == f.size()) {
                out += f[i];
                continue;
            }
            char c = f[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        return out;
    }
};

// Runs statement and answers the fatal stop's {title, text}; fails when the
// statement returns.
#define EXPECT_FATAL_STOP(statement, title_out, text_out)      \
    do {                                                        \
        bool stopped_ = false;                                  \
        try {                                                   \
            statement;                                          \
        } catch (const host_fatal_error &e_) {                  \
            stopped_ = true;                                    \
            title_out = e_.title;                               \
            text_out = e_.what();                               \
        }                                                       \
        EXPECT_TRUE(stopped_) << "no fatal stop: " #statement; \
    } while (0)
