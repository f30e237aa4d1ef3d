// The tools from the command line, as a Unix user meets them: --help and
// wrong calls answered with the usual statuses and streams, inputs that are
// missing, not regular files or the output itself refused with the system's
// words, and a write that fails half way (the file-size limit of the process
// stands in for a full disk) leaving the old output exactly as it was.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

// Far above any tool's run here, even under sanitizers on a loaded machine.
constexpr unsigned kToolSeconds = 120;

std::string Tool(const std::string &name) { return std::string(std::getenv("STORY_BINARY_DIR")) + "/bin/" + name; }

// Runs a tool with stdin from /dev/null; file_limit > 0 caps the size of any
// file it writes (writes beyond fail with EFBIG, as on a full disk).
Result RunTool(const TempDir &dir, const std::string &tool, const std::vector<std::string> &args, long file_limit = 0) {
    std::string out_path = dir / ".out", err_path = dir / ".err";
    std::string program = Tool(tool);
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        if (file_limit > 0) {
            // The failed write is expected: its box is answered, not a test failure.
            ::unsetenv("HOST_TEST_MODE");
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // A tool that hangs is ended by SIGALRM (the alarm survives exec), so
        // the test fails with a status instead of waiting until ctest kills it
        // and leaves the tool running.
        ::alarm(kToolSeconds);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    Result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    EXPECT_FALSE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGALRM) << tool << " ran over " << kToolSeconds << " s";
    r.out = dir.read(".out");
    r.err = dir.read(".err");
    return r;
}

// An 8 x 8 PNG: palette-indexed with `colours` entries when indexed, else RGB;
// pixel i takes colour i % colours, colour c being (4c, 255 - 4c, tint).
void WritePng(const std::string &path, bool indexed, int colours = 4, int tint = 0) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 8;
    image.height = 8;
    std::vector<uint8_t> colormap(3 * 256, 0), pixels;
    for (int c = 0; c < 256; ++c) {
        colormap[3 * c] = static_cast<uint8_t>(4 * c);
        colormap[3 * c + 1] = static_cast<uint8_t>(255 - 4 * c);
        colormap[3 * c + 2] = static_cast<uint8_t>(tint);
    }
    for (int i = 0; i < 64; ++i) {
        int c = i % colours;
        if (indexed)
            pixels.push_back(static_cast<uint8_t>(c));
        else
            pixels.insert(pixels.end(), colormap.begin() + 3 * c, colormap.begin() + 3 * c + 3);
    }
    image.format = indexed ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGB;
    image.colormap_entries = indexed ? static_cast<png_uint_32>(colours) : 0;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, indexed ? colormap.data() : nullptr))
        << image.message;
}

// A 16-bit mono WAV of n samples at 22050 Hz.
std::string Wav(int n) {
    std::string w = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8) +
                    std::string("\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0", 12) + "data";
    uint32_t bytes = static_cast<uint32_t>(2 * n);
    w += std::string(reinterpret_cast<const char *>(&bytes), 4);
    for (int i = 0; i < n; ++i) w += std::string(1, static_cast<char>(i * 37)) + std::string(1, static_cast<char>(i));
    uint32_t riff = static_cast<uint32_t>(w.size() - 8);
    std::memcpy(&w[4], &riff, 4);
    return w;
}

// The inputs every case below may use, made in dir.
void MakeInputs(const TempDir &dir) {
    dir.write("data.bin", std::string(3000, 'd'));
    dir.write("hot.txt", "hotspot\n  name Door\nvalue 7\npoint 0 0\npoint 100 0\npoint 100 100\npoint 0 100\n"
                         "hotspot\nname  Two blanks\nenabled 0\npoint 1 1\npoint 5 5\npoint 1 5\n");
    dir.write("boot.sls", "code boot()\n  message(\"hi\")\nendcode\n");
    dir.write("title.manifest", "stage 640 480 32\nscript 1 boot.sls\n");
    dir.write("sound.wav", Wav(4000));
    WritePng(dir / "indexed.png", true);
    WritePng(dir / "rgb.png", false);
    dir.write("sq.manifest", "folder World\nsample ynvs5001\n");
}

struct ToolCase {
    const char *tool;
    std::vector<std::string> missing;  // a call whose input "missing.dat" does not exist
};

const ToolCase kTools[] = {
    {"startool", {"list", "missing.dat"}},
    {"podtool", {"list", "missing.dat"}},
    {"smktool", {"encode", "--fps", "10", "missing.dat", "out.smk"}},
    {"slrun", {"missing.dat"}},
    {"mktitle", {"missing.dat", "out.boot"}},
    {"hotc", {"missing.dat", "out.hot"}},
    {"celc", {"out.cel", "missing.dat"}},
    {"rasterc", {"sprite", "missing.dat", "out.spri"}},
    {"sqpack", {"pack", "missing.dat"}},
    {"savetool", {"dump", "missing.dat"}},
};

TEST(ToolsCli, HelpWrongCallsAndMissingInputs) {
    TempDir dir;
    for (const ToolCase &c : kTools) {
        SCOPED_TRACE(c.tool);
        for (const char *help : {"--help", "-h"}) {
            Result r = RunTool(dir, c.tool, {help});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.rfind("usage: " + std::string(c.tool), 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
        Result r = RunTool(dir, c.tool, {"--frobnicate", "x"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string(c.tool) + ": unknown option '--frobnicate'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;

        r = RunTool(dir, c.tool, c.missing);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string(c.tool) + ": missing.dat: No such file or directory"), std::string::npos)
            << r.err;
    }
}

// Inputs that are not regular files are refused at once: a FIFO with no
// writer (which a plain open or read would wait on forever), a device that
// never ends, and a folder.
TEST(ToolsCli, NonRegularInputsAreRefused) {
    TempDir dir;
    MakeInputs(dir);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    dir.mkdir("folder");
    ASSERT_EQ(RunTool(dir, "startool", {"create", "s.star"}).status, 0);
    struct Case {
        const char *tool;
        std::vector<std::string> args;  // "IN" stands for the input
    } cases[] = {
        {"startool", {"add", "s.star", "IN"}},
        {"startool", {"sound", "s.star", "IN", "--coding", "run"}},
        {"startool", {"check", "IN"}},
        {"podtool", {"create", "out.pod", "IN"}},
        {"podtool", {"list", "IN"}},
        {"smktool", {"encode", "--fps", "10", "IN", "out.smk"}},
        {"smktool", {"encode", "--fps", "10", "--audio", "IN", "indexed.png", "out.smk"}},
        {"smktool", {"decode", "IN", "frames"}},
        {"slrun", {"IN"}},
        {"mktitle", {"IN", "out.boot"}},
        {"hotc", {"IN", "out.hot"}},
        {"celc", {"out.cel", "IN"}},
        {"celc", {"--palette", "IN", "out.cel", "rgb.png"}},
        {"rasterc", {"sprite", "IN", "out.spri"}},
        {"rasterc", {"step", "rgb.png", "out.step", "--against", "IN"}},
        {"rasterc", {"show", "IN", "out.png"}},
        {"sqpack", {"pack", "IN"}},
        {"savetool", {"dump", "IN"}},
        {"savetool", {"patch", "IN", "0", "0", "00"}},
    };
    for (const Case &c : cases) {
        for (const std::string &in : {dir / "fifo", std::string("/dev/zero"), dir / "folder"}) {
            std::vector<std::string> args = c.args;
            for (std::string &a : args)
                if (a == "IN") a = in;
            SCOPED_TRACE(std::string(c.tool) + " " + args[0] + " " + in);
            Result r = RunTool(dir, c.tool, args);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(in + ": "), std::string::npos) << r.err;
            EXPECT_TRUE(r.err.find("not a regular file") != std::string::npos ||
                        r.err.find("is a folder") != std::string::npos)
                << r.err;
        }
    }
    // A mktitle script that is a folder names the manifest line too.
    dir.write("folder.manifest", "# a title\nscript 1 folder\n");
    Result r = RunTool(dir, "mktitle", {"folder.manifest", "out.boot"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("mktitle: folder.manifest:2: folder: is a folder"), std::string::npos) << r.err;
}

// Each tool over an existing output, made to fail while writing: the old file
// is left byte for byte, no temporary file stays behind, and the status is 1.
// The same call without the fault replaces the file.
TEST(ToolsCli, AFailedWriteLeavesTheOldOutput) {
    TempDir dir;
    MakeInputs(dir);
    ASSERT_EQ(RunTool(dir, "startool", {"create", "s.star"}).status, 0);
    ASSERT_EQ(RunTool(dir, "startool", {"add", "s.star", "data.bin"}).status, 0);
    ASSERT_EQ(RunTool(dir, "podtool", {"create", "in.pod", "data.bin", "hot.txt"}).status, 0);
    ASSERT_EQ(RunTool(dir, "smktool", {"encode", "--fps", "10", "indexed.png", "rgb.png", "in.smk"}).status, 0);
    ASSERT_EQ(RunTool(dir, "rasterc", {"sprite", "rgb.png", "in.spri"}).status, 0);
    dir.mkdir("frames");
    struct Case {
        const char *tool;
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {"startool", {"create", "--force", "out.star", "--capacity", "1000"}, "out.star"},
        {"startool", {"get", "s.star", "0", "out.bin"}, "out.bin"},
        {"podtool", {"create", "out.pod", "data.bin", "hot.txt"}, "out.pod"},
        {"podtool", {"create", "--old", "out.pod", "data.bin", "hot.txt"}, "out.pod"},
        {"podtool", {"extract", "in.pod", "data.bin", "out.bin"}, "out.bin"},
        {"smktool", {"encode", "--fps", "10", "--audio", "sound.wav", "indexed.png", "rgb.png", "out.smk"}, "out.smk"},
        {"smktool", {"decode", "in.smk", "frames"}, "frames/frame_0000.png"},
        {"mktitle", {"title.manifest", "out.boot"}, "out.boot"},
        {"hotc", {"hot.txt", "out.hot"}, "out.hot"},
        {"celc", {"out.cel", "indexed.png"}, "out.cel"},
        {"celc", {"out.pod", "indexed.png", "indexed.png"}, "out.pod"},
        {"rasterc", {"sprite", "indexed.png", "out.spri"}, "out.spri"},
        {"rasterc", {"step", "rgb.png", "out.step"}, "out.step"},
        {"rasterc", {"show", "in.spri", "out.png"}, "out.png"},
        // sqpack's output is a folder, built beside it and renamed over it.
        {"sqpack", {"pack", "sq.manifest"}, "pack/config/storyloom/sumquest.settings"},
    };
    const std::string old(4096, 'o');
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args[0] + " " + c.args[1]);
        dir.write(c.output, old);
        auto before = std::filesystem::directory_iterator(dir.path());
        size_t entries = std::distance(before, std::filesystem::directory_iterator());
        Result r = RunTool(dir, c.tool, c.args, 40);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string(c.tool) + ": "), std::string::npos) << r.err;
        EXPECT_TRUE(dir.read(c.output) == old);
        auto after = std::filesystem::directory_iterator(dir.path());
        EXPECT_EQ(std::distance(after, std::filesystem::directory_iterator()), static_cast<long>(entries));

        r = RunTool(dir, c.tool, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(dir.read(c.output) != old);
    }
}

// An output that is one of the inputs, by any path, is refused and left as
// it was.
TEST(ToolsCli, AnOutputThatIsAnInputIsRefused) {
    TempDir dir;
    MakeInputs(dir);
    ASSERT_EQ(RunTool(dir, "podtool", {"create", "in.pod", "data.bin"}).status, 0);
    ASSERT_EQ(::symlink((dir / "hot.txt").c_str(), (dir / "link.hot").c_str()), 0);
    ASSERT_EQ(RunTool(dir, "rasterc", {"sprite", "rgb.png", "in.spri"}).status, 0);
    dir.write("sub/m.manifest", "sample ynvs5001\n");
    struct Case {
        const char *tool;
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {"podtool", {"extract", "in.pod", "data.bin", "in.pod"}, "in.pod"},
        {"podtool", {"create", "data.bin", "data.bin"}, "data.bin"},
        {"hotc", {"hot.txt", "link.hot"}, "hot.txt"},
        {"hotc", {"hot.txt", "./hot.txt"}, "hot.txt"},
        {"celc", {"indexed.png", "indexed.png"}, "indexed.png"},
        {"smktool", {"encode", "--fps", "10", "indexed.png", "rgb.png", "rgb.png"}, "rgb.png"},
        {"mktitle", {"title.manifest", "boot.sls"}, "boot.sls"},
        {"rasterc", {"sprite", "indexed.png", "./indexed.png"}, "indexed.png"},
        {"rasterc", {"step", "rgb.png", "link.hot", "--against", "hot.txt"}, "hot.txt"},
        {"rasterc", {"show", "in.spri", "in.spri"}, "in.spri"},
        // sqpack replaces its output folder whole: one that holds a manifest is refused.
        {"sqpack", {"sub", "sub/m.manifest"}, "sub/m.manifest"},
        {"sqpack", {"./sub/m.manifest", "sub/m.manifest"}, "sub/m.manifest"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        std::string before = dir.read(c.input);
        Result r = RunTool(dir, c.tool, c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("is also an input"), std::string::npos) << r.err;
        EXPECT_EQ(dir.read(c.input), before);
    }
}

TEST(ToolsCli, StartoolKeepsDataAndSaysWhatItMeans) {
    TempDir dir;
    MakeInputs(dir);
    ASSERT_EQ(RunTool(dir, "startool", {"create", "s.star"}).status, 0);
    ASSERT_EQ(RunTool(dir, "startool", {"add", "s.star", "data.bin"}).out, "0\n");
    ASSERT_EQ(RunTool(dir, "startool", {"add", "s.star", "hot.txt"}).out, "1\n");
    const std::string before = dir.read("s.star");

    // create over an existing file leaves it alone unless --force is given.
    Result r = RunTool(dir, "startool", {"create", "s.star"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("s.star: exists; give --force"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("s.star"), before);
    EXPECT_EQ(RunTool(dir, "startool", {"list", "s.star"}).out, "number offset length\n0 1536 3000\n1 4544 141\n");

    r = RunTool(dir, "startool", {"check", "s.star"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("ok: 2 records", 0), 0u) << r.out;

    for (const char *cmd : {"get", "put", "delete"}) {
        std::vector<std::string> args{cmd, "s.star", "42"};
        if (std::string(cmd) != "delete") args.push_back(std::string(cmd) == "get" ? "out.bin" : "data.bin");
        r = RunTool(dir, "startool", args);
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_EQ(r.err, "startool: s.star: no such record 42\n") << cmd;
    }
    EXPECT_EQ(dir.read("s.star"), before);

    r = RunTool(dir, "startool", {"create", "t.star", "--capacity", "-5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--capacity takes a number of records from 1 to 16777216: -5"), std::string::npos) << r.err;

    // --force replaces the file with an empty one.
    ASSERT_EQ(RunTool(dir, "startool", {"create", "--force", "s.star"}).status, 0);
    EXPECT_EQ(RunTool(dir, "startool", {"check", "s.star"}).out.rfind("ok: 0 records", 0), 0u);
}

TEST(ToolsCli, PodtoolListOfSomethingElseIsAnError) {
    TempDir dir;
    dir.write("empty.pod", "");
    dir.write("garbage.pod", std::string(100, 'x'));
    dir.write("cut.pod", std::string("Pod2\0\0\0\0\0\0\0\0\x05\0\0\0\x18\0\0\0", 20));
    for (const char *name : {"empty.pod", "garbage.pod", "cut.pod"}) {
        Result r = RunTool(dir, "podtool", {"list", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("podtool: ") + name + ": "), std::string::npos) << r.err;
    }
}

// hotc keeps a name as written after its command, and takes only 0 or 1 for
// enabled; each fault names its line.
TEST(ToolsCli, HotcNamesAndChecks) {
    TempDir dir;
    MakeInputs(dir);
    ASSERT_EQ(RunTool(dir, "hotc", {"hot.txt", "out.hot"}).status, 0);
    std::string hot = dir.read("out.hot");
    // Each NAME chunk (its tag reversed in a little-endian file) then its length.
    std::vector<std::string> names;
    for (size_t at = hot.find("EMAN"); at != std::string::npos; at = hot.find("EMAN", at + 4)) {
        uint32_t n = 0;
        std::memcpy(&n, hot.data() + at + 4, 4);
        names.push_back(hot.substr(at + 8, n));
    }
    EXPECT_EQ(names, std::vector<std::string>({"Door", " Two blanks"}));

    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"hotspot\nenabled 7\n", "hotc: bad.txt:2: enabled takes 0 or 1"},
        {"hotspot\nenabled 1 2\n", "hotc: bad.txt:2: enabled takes 0 or 1"},
        {"hotspot\nvalue 7x\n", "hotc: bad.txt:2: value needs one whole number"},
        {"hotspot\n\npoint 1\n", "hotc: bad.txt:3: point needs x and y"},
        {"name Door\n", "hotc: bad.txt:1: no hotspot started"},
        {"hotspot\nshape round\n", "hotc: bad.txt:2: unknown command 'shape'"},
    };
    for (const Case &c : cases) {
        dir.write("bad.txt", c.text);
        Result r = RunTool(dir, "hotc", {"bad.txt", "bad.hot"});
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.hot"));
    }
}

// slrun reads CR, LF and CR LF line ends alike, and its status follows the
// last line of its output.
TEST(ToolsCli, SlrunLineEndsAndStatus) {
    TempDir dir;
    const std::string lines[] = {"code boot()", "  message(\"one\")", "  message(2 + 3)", "endcode"};
    std::string outputs[3];
    const char *ends[] = {"\r", "\n", "\r\n"};
    for (int i = 0; i < 3; ++i) {
        std::string text;
        for (const std::string &l : lines) text += l + ends[i];
        dir.write("s" + std::to_string(i) + ".sl", text);
        Result r = RunTool(dir, "slrun", {"s" + std::to_string(i) + ".sl", "--send", "boot()"});
        EXPECT_EQ(r.status, 0) << r.err;
        outputs[i] = r.out;
    }
    EXPECT_EQ(outputs[0], "message: one\nmessage: 5\nerror 0: none\n");
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);

    dir.write("bad.sl", "code boot()\n  y = 1\nendcode\n");
    Result r = RunTool(dir, "slrun", {"bad.sl", "--send", "boot()"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("error ", 0), 0u) << r.out;
    dir.write("unclosed.sl", "code boot()\n  message(\"open\n");
    r = RunTool(dir, "slrun", {"unclosed.sl", "--send", "boot()"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("error 38"), std::string::npos) << r.out;
}

// mktitle names the manifest line of each problem and refuses what the
// engine would refuse.
TEST(ToolsCli, MktitleNamesTheManifestLine) {
    TempDir dir;
    MakeInputs(dir);
    // A script of many lines compiles beyond what the engine's script cache holds.
    std::string huge = "code boot()\n";
    for (int i = 0; i < 40000; ++i) huge += "  message(\"line " + std::to_string(i) + "\")\n";
    dir.write("huge.sls", huge + "endcode\n");
    dir.write("broken.sls", "code boot()\n  message(\"open\nendcode\n");
    struct Case {
        const char *manifest;
        const char *error;
    } cases[] = {
        {"stage 640 480 x\n", "mktitle: m.txt:1: the depth is 16 or 32, not x"},
        {"stage 640 480 8\n", "mktitle: m.txt:1: the depth is 16 or 32, not 8"},
        {"stage 640\n", "mktitle: m.txt:1: stage WIDTH HEIGHT [DEPTH]"},
        {"# a title\n\nscript 1 nope.sls\n", "mktitle: m.txt:3: nope.sls: No such file or directory"},
        {"script 2 boot.sls\nscript 1 broken.sls\n", "mktitle: m.txt:2: broken.sls: line 2: the script does not compile"},
        {"script 1 huge.sls\n", "mktitle: m.txt:1: huge.sls: compiled, the script has"},
        {"scrip 1 boot.sls\n", "mktitle: m.txt:1: unknown line 'scrip'"},
    };
    for (const Case &c : cases) {
        dir.write("m.txt", c.manifest);
        Result r = RunTool(dir, "mktitle", {"m.txt", "out.boot"});
        EXPECT_EQ(r.status, 1) << c.manifest;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.boot"));
    }
    ASSERT_EQ(RunTool(dir, "mktitle", {"title.manifest", "out.boot"}).status, 0);
    Result r = RunTool(dir, "startool", {"check", "out.boot"});
    EXPECT_EQ(r.out.rfind("ok: 5 records", 0), 0u) << r.out << r.err;
}

// smktool: a PNG that claims a huge size is refused from its header, before
// its pixels are allocated; a frame of too many colours is named with its
// count.
TEST(ToolsCli, SmktoolRefusesHugeAndManyColouredFrames) {
    TempDir dir;
    // A valid header of 60000 x 60000 pixels, and nothing after it.
    unsigned char ihdr[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                            0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 2, 0, 0, 0, 0, 0, 0, 0};
    uLong crc = crc32(0, ihdr + 12, 17);
    for (int i = 0; i < 4; ++i) ihdr[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    // Then an empty IDAT chunk, where the reading of the header stops.
    unsigned char idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
    crc = crc32(0, idat + 4, 4);
    for (int i = 0; i < 4; ++i) idat[8 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    dir.write("huge.png", std::string(reinterpret_cast<const char *>(ihdr), sizeof ihdr) +
                              std::string(reinterpret_cast<const char *>(idat), sizeof idat));
    Result r = RunTool(dir, "smktool", {"encode", "--fps", "10", "huge.png", "out.smk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("huge.png: picture of 60000x60000 is empty or larger than 4096x4096"), std::string::npos)
        << r.err;

    // 300 colours in one 20 x 15 frame.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 20;
    image.height = 15;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 300; ++i) rgb.insert(rgb.end(), {uint8_t(4 * (i % 64)), uint8_t(4 * (i / 64)), 0});
    ASSERT_TRUE(png_image_write_to_file(&image, (dir / "many.png").c_str(), 0, rgb.data(), 0, nullptr));
    r = RunTool(dir, "smktool", {"encode", "--fps", "10", "many.png", "out.smk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("many.png: 300 colours"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tools/README.md"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.smk"));
}

// sqpack tells its progress on stderr: off a terminal, one line for each
// folder once its last asset is made (assets of a folder may come apart in
// the manifest) and, for pods, one for each pod; stdout stays empty.
TEST(ToolsCli, SqpackTellsItsProgressPerFolderAndPod) {
    TempDir dir;
    dir.write("m.txt", "folder Rain\nfolder Sun\nsample ya in Rain\nsample yb in Sun\nsample yc in Rain\n");
    Result r = RunTool(dir, "sqpack", {"--layout", "pods", "out", "m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "sqpack: Sun done (1 of 2 folders, 2 of 3 assets)\n"
              "sqpack: Rain done (2 of 2 folders, 3 of 3 assets)\n"
              "sqpack: Rain.pod made (1 of 2 pods)\n"
              "sqpack: Sun.pod made (2 of 2 pods)\n");
    r = RunTool(dir, "sqpack", {"--layout", "folders", "out", "m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(".pod"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sqpack: Rain done (2 of 2 folders, 3 of 3 assets)\n"), std::string::npos) << r.err;
}

// A batch list as the pack tools read it: each run its argument count and
// its arguments, each ended by a NUL byte.
std::string BatchList(const std::vector<std::vector<std::string>> &runs) {
    std::string list;
    for (const std::vector<std::string> &run : runs) {
        list += std::to_string(run.size()) + '\0';
        for (const std::string &a : run) list += a + '\0';
    }
    return list;
}

// "TOOL --batch FILE" does every run FILE lists in one process, each exactly
// as if called alone (an option of one run, such as hotc's --big-endian,
// does not carry into the next), and stops at the first that fails, with its
// message and status, writing nothing after it.
TEST(ToolsCli, BatchRunsAreEachAsIfAlone) {
    TempDir dir;
    MakeInputs(dir);
    dir.write("bad.txt", "hotspot\npoint 1\n");
    ASSERT_EQ(RunTool(dir, "hotc", {"hot.txt", "alone-le.hot"}).status, 0);
    ASSERT_EQ(RunTool(dir, "hotc", {"--big-endian", "hot.txt", "alone-be.hot"}).status, 0);
    dir.write("ok.batch", BatchList({{"--big-endian", "hot.txt", "b1.hot"}, {"hot.txt", "b2.hot"}, {"hot.txt", "b3.hot"}}));
    Result r = RunTool(dir, "hotc", {"--batch", "ok.batch"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("b1.hot"), dir.read("alone-be.hot"));
    EXPECT_EQ(dir.read("b2.hot"), dir.read("alone-le.hot"));
    EXPECT_EQ(dir.read("b3.hot"), dir.read("alone-le.hot"));

    dir.write("fails.batch", BatchList({{"hot.txt", "f1.hot"}, {"bad.txt", "f2.hot"}, {"hot.txt", "f3.hot"}}));
    r = RunTool(dir, "hotc", {"--batch", "fails.batch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hotc: bad.txt:2: point needs x and y, whole numbers\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "f1.hot"));
    EXPECT_FALSE(std::filesystem::exists(dir / "f2.hot"));
    EXPECT_FALSE(std::filesystem::exists(dir / "f3.hot"));

    // A wrong call in a run answers as it would alone.
    dir.write("wrong.batch", BatchList({{"--no-such-option", "hot.txt", "w.hot"}}));
    r = RunTool(dir, "hotc", {"--batch", "wrong.batch"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: hotc"), std::string::npos) << r.err;
}

// A list that is damaged runs nothing at all; a missing one is named.
TEST(ToolsCli, ADamagedBatchListRunsNothing) {
    TempDir dir;
    MakeInputs(dir);
    const std::string good = BatchList({{"hot.txt", "d1.hot"}, {"hot.txt", "d2.hot"}});
    struct Case {
        const char *what;
        std::string list;
        const char *says;
    } cases[] = {
        {"cut inside the last run", good.substr(0, good.size() - 3), "run 2 is cut short"},
        {"a count that is no number", std::string("two\0hot.txt\0d1.hot\0", 19), "run 1 has no argument count"},
        {"no NUL after the count", good + "2", "run 3 has no argument count"},
    };
    for (const Case &c : cases) {
        dir.write("damaged.batch", c.list);
        Result r = RunTool(dir, "hotc", {"--batch", "damaged.batch"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "d1.hot")) << c.what;
    }
    Result r = RunTool(dir, "celc", {"--batch", "missing.batch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "celc: missing.batch: No such file or directory\n");
    r = RunTool(dir, "podtool", {"--batch", "a.batch", "b.batch"});
    EXPECT_EQ(r.status, 2);
}

}  // namespace
