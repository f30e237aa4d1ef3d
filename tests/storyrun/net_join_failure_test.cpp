// A join that fails, as a user meets it in the storyrun binary, headless on
// a small title built with mktitle: nothing listens at the address, a
// "host" accepts the connection and never answers, or the user quits
// (SIGTERM) while the join waits. The title's own failure path runs with
// networking off, the box says why with the address, port and code, and
// no script error follows. Each test has 127.48.x.y addresses of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "../support/child_run.h"
#include "../support/temp_dir.h"

namespace {

std::string bin(const char *name) { return std::string(getenv("STORY_BINARY_DIR")) + "/bin/" + name; }

// Builds a title whose boot joins the game at `address` with that wait
// limit, then tells networkon() and quits.
std::string make_title(TempDir &dir, const std::string &address, int limit) {
    std::ofstream(dir / "title.txt") << "stage 320 240 16\nscript 1 boot.sls\nscript 2 post.sls\nscript 3 server.sls\n";
    std::ofstream(dir / "boot.sls") << "code boot()\n  notedialog(\"joining\")\n  netconnect(\"t\", " << limit
                                    << ", 0, stringtonetid(\"" << address << "\"))\n"
                                    << "  if networkon() = 1\n    notedialog(\"joined\")\n  else\n"
                                    << "    notedialog(\"no game: networkon=0\")\n  endif\n  quit()\nendcode\n";
    std::ofstream(dir / "post.sls") << "code dummy()\nendcode\n";
    std::ofstream(dir / "server.sls") << "code openclient()\n  notedialog(\"openclient\")\nendcode\n";
    ChildResult made = run_child({bin("mktitle"), dir / "title.txt", dir / "t.boot"}, {}, std::chrono::seconds(60));
    EXPECT_EQ(made.status, 0) << made.output;
    return dir / "t.boot";
}

// Box texts are wrapped at 40 characters; stderr shows the breaks as \n.
std::string unwrapped(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += ' ';
            i++;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A listener at address:24610 (the default port: the children have
// settings of their own) that accepts and never answers.
int silent_listener(const char *address) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(24610);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// As a user runs it: the boxes are answered by their defaults (the test
// reads them on stderr), not test failures.
std::vector<std::string> env_for(TempDir &dir, const char *clock) {
    return {"HOST_TEST_MODE=0", "HOST_VIDEO=headless", std::string("HOST_CLOCK=") + clock, "HOST_AUDIO=capture",
            "XDG_CONFIG_HOME=" + (dir / "cfg")};
}

TEST(NetJoinFailure, NothingListensTheBoxSaysSoAndTheTitlesFailurePathRuns) {
    TempDir dir;
    const std::string title = make_title(dir, "127.48.6.1", 1800);
    ChildResult r = run_child({bin("storyrun"), "--net-address", "127.48.6.2", title}, env_for(dir, "virtual"),
                              std::chrono::seconds(120));
    const std::string out = unwrapped(r.output);
    EXPECT_TRUE(r.finished && r.status == 0) << out;
    EXPECT_NE(out.find("Could not join session: no one answered at 127.48.6.1:24610 (error 0x8007006F)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("no game: networkon=0"), std::string::npos) << out;
    EXPECT_EQ(out.find("scripting error"), std::string::npos) << out;
}

TEST(NetJoinFailure, AHostThatNeverAnswersIsWaitedOutAndReadsAsAFailedJoin) {
    TempDir dir;
    const int listener = silent_listener("127.48.8.1");
    ASSERT_GE(listener, 0);
    const std::string title = make_title(dir, "127.48.8.1", 600);
    // On the virtual clock the ten seconds of the wait pass at once.
    ChildResult r = run_child({bin("storyrun"), "--net-address", "127.48.8.2", title}, env_for(dir, "virtual"),
                              std::chrono::seconds(120));
    ::close(listener);
    const std::string out = unwrapped(r.output);
    EXPECT_TRUE(r.finished && r.status == 0) << out;
    EXPECT_NE(out.find("Could not join session: no one answered at 127.48.8.1:24610 (error 0x80004005)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("no game: networkon=0"), std::string::npos) << out;
    EXPECT_EQ(out.find("scripting error"), std::string::npos) << out;
}

TEST(NetJoinFailure, SigtermWhileTheJoinWaitsEndsTheRun) {
    TempDir dir;
    const int listener = silent_listener("127.48.7.1");
    ASSERT_GE(listener, 0);
    // The title would wait 60 s; the join looks for at most 30 s.
    const std::string title = make_title(dir, "127.48.7.1", 3600);
    std::atomic<int> pid{0};
    ChildResult r;
    std::thread run([&] {
        r = run_child({bin("storyrun"), "--net-address", "127.48.7.2", title}, env_for(dir, "real"),
                      std::chrono::seconds(120), "", &pid);
    });
    // Once the joiner is connected it waits for the welcome.
    pollfd p{listener, POLLIN, 0};
    const bool connected = ::poll(&p, 1, 60000) == 1;
    int conn = connected ? ::accept(listener, nullptr, nullptr) : -1;
    const auto signalled = std::chrono::steady_clock::now();
    if (pid.load() > 0) kill(pid.load(), SIGTERM);
    run.join();
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    if (conn >= 0) ::close(conn);
    ::close(listener);
    ASSERT_TRUE(connected) << r.output;
    EXPECT_TRUE(r.finished) << r.output;
    // Well before the 30 s the join would have waited.
    EXPECT_LT(after, 20.0) << r.output;
    EXPECT_EQ(r.output.find("scripting error"), std::string::npos) << r.output;
}

}  // namespace
