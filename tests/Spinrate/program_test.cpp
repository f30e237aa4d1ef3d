// The Spinrate program as a whole, run headless: exit statuses, the report
// file, the boxes and their titles in the host's log, and the window driven
// by an input script.
#include "support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

using namespace spinrate_test;

namespace {

struct Result {
    int status = -1;
    std::string out, err, log;
};

class SpinrateProgram : public ::testing::Test {
protected:
    // Far above any run here, even under sanitizers on a loaded machine.
    static constexpr unsigned kRunSeconds = 120;

    void SetUp() override {
        test_file = dir / "test file.dat";
        MakeFile(test_file, kTimedFileSize, "x");
    }

    // Runs the program headless with the given arguments and extra
    // environment (NAME=value), collecting stdout, stderr and the host's log.
    Result Run(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
        std::string program = std::string(std::getenv("STORY_BINARY_DIR")) + "/bin/Spinrate";
        std::string out_path = dir / "out.txt", err_path = dir / "err.txt", log_path = dir / "log.txt";
        std::filesystem::remove(log_path);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("HOST_VIDEO", "headless", 1);
            ::setenv("HOST_LOG", log_path.c_str(), 1);
            ::unsetenv("HOST_INPUT");
            ::unsetenv("HOST_SCREENSHOT");
            for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
            int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char *> argv{const_cast<char *>(program.c_str())};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            // A run that hangs is ended by SIGALRM (the alarm survives exec),
            // failing the test instead of outliving it.
            ::alarm(kRunSeconds);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        EXPECT_FALSE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGALRM) << "Spinrate ran over " << kRunSeconds << " s";
        Result r;
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        r.out = ReadAll(out_path);
        r.err = ReadAll(err_path);
        r.log = ReadAll(log_path);
        return r;
    }

    // The log line of the fatal box: its title and text, escaped as the log
    // writes them; each LF CR of the box text is one line break on screen.
    static std::string FatalLine(const std::string &message, const std::string &version = "1.01") {
        std::string text = "Fatal error in Spinrate ver " + version + "\\n\\n" + message;
        return "fatal\tError\t" + text;
    }

    ScratchDir dir;
    std::string test_file;
};

TEST_F(SpinrateProgram, ExitStatusesAndBoxes) {
    std::vector<std::string> many;
    for (int i = 0; i < 21; i++) many.push_back(std::string(1, 'p').append(std::to_string(i)));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string fatal;  // the logged box, empty when none
    } cases[] = {
        {{}, 1, FatalLine("Parameter TESTFILE missing\\n")},
        {many, 1, FatalLine("Params:Init_params: Too many informal parameters!\\np20", "?")},
        {{"/TESTFILE=" + dir / "nope"}, 1, FatalLine("Testfile not found\\n" + dir / "nope")},
        {{"/TESTFILE=" + test_file, "/MAXTIME=ten"},
         1, FatalLine("MAXTIME setting must be a whole number of seconds\\nten")},
        {{"/TESTFILE=" + test_file, "/HIDEERRORS"},
         1, FatalLine("Specifying /hideerrors and not specifying a report file makes no sense.")},
        {{"/TESTFILE=" + test_file, "/MAXTIME=1"}, 0, ""},
    };
    for (const Case &c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.fatal.empty()) {
            EXPECT_EQ(r.log, "");
        } else {
            EXPECT_NE(r.log.find(c.fatal), std::string::npos) << r.log;
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(SpinrateProgram, HelpPrintsTheUsage) {
    for (const char *help : {"--help", "-h"}) {
        Result r = Run({help});
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.rfind("usage: Spinrate /TESTFILE=FILE", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.log, "");
    }
}

TEST_F(SpinrateProgram, HeadlessWithoutInputPrintsTheLabels) {
    Result r = Run({"/TESTFILE=" + test_file});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string first = "File tested: File: " + test_file + "\nSpeed: ";
    ASSERT_EQ(r.out.substr(0, first.size()), first);
    std::string rest = r.out.substr(first.size());
    size_t digits = rest.find_first_not_of("0123456789");
    ASSERT_GT(digits, 0u);
    EXPECT_EQ(rest.substr(digits), " Kbps\n");
}

TEST_F(SpinrateProgram, ReportFileRuns) {
    std::string report = dir / "r.ini";
    // A new report file.
    Result r = Run({"/TESTFILE=" + test_file, "/REPORTFILE=" + report});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::string text = ReadAll(report);
    const std::string head = "[Spinrate]\r\nDiscpace=";
    ASSERT_GT(text.size(), head.size() + 2);
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::string speed = text.substr(head.size(), text.size() - head.size() - 2);
    EXPECT_EQ(speed.find_first_not_of("0123456789"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Appended: one more line, no section line.
    r = Run({"/TESTFILE=" + test_file, "/REPORTFILE=" + report, "/APPEND"});
    EXPECT_EQ(r.status, 0);
    std::string appended = ReadAll(report);
    ASSERT_EQ(appended.substr(0, text.size()), text);
    EXPECT_EQ(appended.substr(text.size(), 9), "Discpace=");

    // A hidden error goes into the file, with status 1 and no box.
    r = Run({"/TESTFILE=" + dir / "nope", "/REPORTFILE=" + report, "/HIDEERRORS"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(ReadAll(report), "[Spinrate]\r\nCDError=Testfile not found / " + dir / "nope" + "\r\n");
}

TEST_F(SpinrateProgram, ReportFileProblemsAreBoxesEvenWithHiddenErrors) {
    std::string unwritable = dir / "no folder/r.ini";
    Result r = Run({"/TESTFILE=" + test_file, "/REPORTFILE=" + unwritable, "/HIDEERRORS"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find(FatalLine("Error writing report file.  Check path and write access\\n" + unwritable)),
              std::string::npos)
        << r.log;

    std::string before = ReadAll(test_file);
    r = Run({"/TESTFILE=" + test_file, "/REPORTFILE=" + test_file, "/HIDEERRORS"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find(FatalLine("Report file and test file must differ\\n" + test_file)), std::string::npos)
        << r.log;
    EXPECT_EQ(ReadAll(test_file), before);
}

TEST_F(SpinrateProgram, WindowClosedByScript) {
    struct Case {
        const char *what;
        const char *script;
    } cases[] = {
        {"Esc", "wait 50\nkey press ESCAPE\n"},
        {"Enter on the focused Close", "wait 50\nkey press RETURN\n"},
        {"click on Close", "wait 50\nmouse down left 400 40\nwait 20\nmouse up left 400 40\n"},
        {"close box", "wait 50\nclose\n"},
        {"nothing left to do", "wait 50\nkey press A\n"},
    };
    for (const Case &c : cases) {
        std::string script = dir / "input.txt";
        std::ofstream(script) << c.script;
        std::string shot = dir / "shot.png";
        std::filesystem::remove(shot);
        Result r = Run({"/TESTFILE=" + test_file}, {"HOST_INPUT=" + script, "HOST_SCREENSHOT=" + shot});
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(r.out, "") << c.what;  // the window was shown instead
        EXPECT_TRUE(std::filesystem::exists(shot)) << c.what;
    }
}

}  // namespace
