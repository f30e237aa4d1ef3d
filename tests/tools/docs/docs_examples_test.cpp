// The examples of the documentation, built with the real tools: every fenced
// block marked `manifest`, `script` or `hotspots` in docs/*.md and
// tools/README.md. The info string after the fence gives the block's kind,
// then optionally its file name (blocks with names form the files of one
// folder per document, so a manifest finds the scripts written beside it),
// then for a manifest the output's name and the sizes of stand-in pictures
// (NAME.png=WxH), for a script the messages it is run with (send=MESSAGE,
// no blanks; slrun sends each and the handler must end without an error).
// A manifest is built with mktitle, after stand-ins are made
// for the files it names that no block and no picture folder gives (an empty
// script, a short WAV, a PNG); a script block without a name is built as the
// boot script of a title of its own; a hotspot block with hotc. The first
// title of the author's guide is then played headless as its reader would:
// a click on the kid, and the screenshots hold the meadow, the kid, the text
// and, after the wave, its count drawn anew.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Block {
    std::string doc;   // the document, relative to the source tree
    int line = 0;      // the line of its opening fence
    std::string kind;  // manifest, script or hotspots
    std::string name;  // its file name, or empty
    std::string out;   // a manifest's output name, or empty
    std::map<std::string, std::pair<int, int>> sizes;  // stand-in pictures' sizes
    std::vector<std::string> sends;                    // a script's messages to run it with
    std::string text;

    std::string where() const { return doc + ":" + std::to_string(line); }
};

std::string Source(const std::string &rel) { return std::string(std::getenv("STORY_SOURCE_DIR")) + "/" + rel; }

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The marked blocks of a Markdown text, in order. Other fenced blocks
// (commands, formats) are passed over.
std::vector<Block> Extract(const std::string &doc, const std::string &text) {
    std::vector<Block> blocks;
    std::istringstream lines(text);
    std::string line;
    Block *open = nullptr;
    bool in_other = false;
    for (int n = 1; std::getline(lines, line); n++) {
        const bool fence = line.rfind("```", 0) == 0;
        if (open) {
            if (fence) open = nullptr;
            else open->text += line + "\n";
            continue;
        }
        if (!fence) continue;
        if (in_other) {
            in_other = false;
            continue;
        }
        std::istringstream info(line.substr(3));
        std::string kind;
        info >> kind;
        if (kind != "manifest" && kind != "script" && kind != "hotspots") {
            in_other = true;
            continue;
        }
        Block b;
        b.doc = doc;
        b.line = n;
        b.kind = kind;
        for (std::string word; info >> word;) {
            const size_t eq = word.find('='), x = word.find('x', eq == std::string::npos ? 0 : eq);
            if (word.rfind("send=", 0) == 0)
                b.sends.push_back(word.substr(5));
            else if (eq != std::string::npos && x != std::string::npos)
                b.sizes[word.substr(0, eq)] = {std::stoi(word.substr(eq + 1, x - eq - 1)), std::stoi(word.substr(x + 1))};
            else if (b.name.empty())
                b.name = word;
            else
                b.out = word;
        }
        blocks.push_back(b);
        open = &blocks.back();
    }
    EXPECT_EQ(open, nullptr) << doc << ": a marked block is not closed";
    return blocks;
}

struct Result {
    int status = -1;
    std::string err;
};

// Far above any tool's run here, even under sanitizers on a loaded machine.
constexpr unsigned kToolSeconds = 240;

// Runs a program of the build in `dir`, stdin from /dev/null, with extra
// environment entries.
Result RunProgram(const std::string &dir, const std::string &tool, const std::vector<std::string> &args,
           const std::vector<std::string> &env = {}) {
    const std::string program = std::string(std::getenv("STORY_BINARY_DIR")) + "/bin/" + tool;
    const std::string out_path = dir + "/.out", err_path = dir + "/.err";
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::alarm(kToolSeconds);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    Result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.err = ReadFile(err_path);
    return r;
}

// A palette PNG of three colours in 4-pixel squares.
void WritePng(const std::string &path, int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 3;
    const uint8_t colormap[9] = {200, 40, 40, 40, 200, 40, 40, 40, 200};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) pixels.push_back(static_cast<uint8_t>((x / 4 + y / 4) % 3));
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, colormap)) << image.message;
}

// A tenth of a second of an 8-bit square wave at 22050 Hz.
std::string Wav() {
    const uint32_t n = 2205;
    std::string data;
    for (uint32_t i = 0; i < n; i++) data += static_cast<char>((i / 25) % 2 ? 168 : 88);
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    return "RIFF" + u32(36 + n) + "WAVEfmt " + u32(16) + std::string("\x01\0\x01\0", 4) + u32(22050) + u32(22050) +
           std::string("\x01\0\x08\0", 4) + "data" + u32(n) + data;
}

// Stand-ins for the files a manifest names that are not in its folder.
void MakeStandIns(const std::string &dir, const Block &b) {
    std::istringstream words(b.text);
    for (std::string w; words >> w;) {
        const std::string path = dir + "/" + w;
        if (w[0] == '#' || fs::exists(path)) continue;
        auto ends = [&](const char *ext) { return w.size() > 4 && w.compare(w.size() - 4, 4, ext) == 0; };
        if (ends(".sls")) {
            std::ofstream(path) << "";
        } else if (ends(".wav")) {
            std::ofstream(path, std::ios::binary) << Wav();
        } else if (ends(".png")) {
            auto size = b.sizes.count(w) ? b.sizes.at(w) : std::make_pair(16, 16);
            WritePng(path, size.first, size.second);
        }
    }
}

// The documents with marked blocks, and the picture folders their examples
// use.
struct Doc {
    std::string path;
    std::vector<std::string> pictures;
};
const Doc kDocs[] = {
    {"docs/authoring.md", {"docs/first-title"}},
    {"tools/README.md", {}},
};

// Builds every block of one document in `dir`; gives the faults, one line
// each, empty when all built.
std::string BuildAll(const std::string &dir, const Doc &doc, const std::vector<Block> &blocks) {
    for (const std::string &folder : doc.pictures)
        for (const auto &e : fs::directory_iterator(Source(folder))) fs::copy_file(e.path(), dir + "/" + e.path().filename().string());
    for (const Block &b : blocks)
        if (!b.name.empty()) std::ofstream(dir + "/" + b.name, std::ios::binary) << b.text;
    std::string faults;
    int unnamed = 0;
    for (const Block &b : blocks) {
        Result r;
        if (b.kind == "manifest") {
            MakeStandIns(dir, b);
            r = RunProgram(dir, "mktitle", {b.name, b.out.empty() ? b.name + ".built" : b.out});
        } else if (b.kind == "script") {
            const std::string n = "snippet" + std::to_string(++unnamed);
            const std::string source = b.name.empty() ? n + ".sls" : b.name;
            if (b.name.empty()) std::ofstream(dir + "/" + source, std::ios::binary) << b.text;
            std::ofstream(dir + "/" + n + ".txt") << "stage 64 48\nscript 1 " << source << "\n";
            r = RunProgram(dir, "mktitle", {n + ".txt", n + ".boot"});
            // Run as slrun sends a message: the handler must end without an
            // error ("error 0: none", status 0).
            for (const std::string &message : b.sends) {
                if (r.status != 0) break;
                r = RunProgram(dir, "slrun", {source, "--send", message});
                if (r.status != 0) r.err = message + ": " + ReadFile(dir + "/.out") + r.err;
            }
        } else {
            const std::string n = b.name.empty() ? "hotspots" + std::to_string(++unnamed) + ".txt" : b.name;
            if (b.name.empty()) std::ofstream(dir + "/" + n, std::ios::binary) << b.text;
            r = RunProgram(dir, "hotc", {n, n + ".hot"});
        }
        if (r.status != 0) faults += b.where() + " (" + b.kind + "): status " + std::to_string(r.status) + ": " + r.err;
    }
    return faults;
}

std::vector<Block> DocBlocks(const Doc &doc) { return Extract(doc.path, ReadFile(Source(doc.path))); }

int Count(const std::vector<Block> &blocks, const std::string &kind) {
    int n = 0;
    for (const Block &b : blocks) n += b.kind == kind;
    return n;
}

TEST(DocsExamples, EveryMarkedBlockBuildsWithTheRealTools) {
    for (const Doc &doc : kDocs) {
        SCOPED_TRACE(doc.path);
        TempDir dir;
        const std::vector<Block> blocks = DocBlocks(doc);
        EXPECT_EQ(BuildAll(dir.path(), doc, blocks), "");
    }
}

// The documents keep their examples marked: the guide's first title (three
// manifests and two named scripts), its snippets and hotspot file, and a
// manifest of each kind in tools/README.md.
TEST(DocsExamples, TheExamplesAreFound) {
    const std::vector<Block> guide = DocBlocks(kDocs[0]), tools = DocBlocks(kDocs[1]);
    EXPECT_GE(Count(guide, "manifest"), 3);
    EXPECT_GE(Count(guide, "script"), 5);
    EXPECT_GE(Count(guide, "hotspots"), 1);
    std::string kinds;
    for (const Block &b : tools) {
        std::istringstream words(b.text);
        std::string w;
        while (words >> w && w[0] == '#') std::getline(words, w);
        if (b.kind == "manifest") kinds += w + " ";
    }
    for (const char *k : {"stage", "cast", "set", "stagefile", "puppetfile", "trackfile"})
        EXPECT_NE((" " + kinds).find(std::string(" ") + k + " "), std::string::npos) << k << " in: " << kinds;
}

// A documented example that is broken makes the build fail, with the
// place of the block: one wrong line in a manifest, a script that does not
// compile, a hotspot line hotc refuses, a script that stops with an error
// when run.
TEST(DocsExamples, ABrokenExampleIsReportedWithItsPlace) {
    struct Case {
        const char *kind;
        const char *text;
    } cases[] = {
        {"manifest", "stage 640 480 16        stage width and height\n"},
        {"script", "code boot()\n  x = \"no end quote\nendcode\n"},
        {"hotspots", "hotspot\npoint 1\n"},
        {"script send=f()", "code f()\n  undeclared = 1\nendcode\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::string md = std::string("Text.\n\n```") + c.kind + "\n" + c.text + "```\n";
        const std::vector<Block> blocks = Extract("doc.md", md);
        ASSERT_EQ(blocks.size(), 1u) << c.kind;
        std::vector<Block> named = blocks;
        if (blocks[0].kind == "manifest") named[0].name = "broken.txt";
        const std::string faults = BuildAll(dir.path(), Doc{"doc.md", {}}, named);
        EXPECT_NE(faults.find("doc.md:3 ("), std::string::npos) << c.kind << ": " << faults;
    }
}

// The screenshot as RGB rows.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t *p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

Picture ReadPng(const std::string &path) {
    Picture pic;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return Picture{};
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    return pic;
}

// The first title as the guide tells it: built, then played with a click
// on the kid. Screenshots before it and after the wave: the kid's script
// counted the wave's end and the count was drawn again on a redrawn stage.
TEST(DocsExamples, TheFirstTitlePlaysAsTheGuideSays) {
    TempDir dir;
    const Doc &doc = kDocs[0];
    ASSERT_EQ(BuildAll(dir.path(), doc, DocBlocks(doc)), "");
    for (const char *f : {"first.boot", "meadow.stag", "friends.cast"}) ASSERT_TRUE(fs::exists(dir / f)) << f;
    // The stage (320 x 240) is centred in the Runtime window; its top left
    // is found as the first pixel of the meadow's sky.
    const uint32_t sky = 0xBFE3FF, shirt = 0xD9463B;
    auto play = [&](const std::string &input, const std::string &shot) {
        dir.write(shot + ".txt", input);
        Result r = RunProgram(dir.path(), "storyrun", {"first.boot"},
                       {"HOST_INPUT=" + shot + ".txt", "HOST_LOG=" + shot + ".log", "HOST_SCREENSHOT=" + dir / shot});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read(shot + ".log"), "") << "a box was shown";
        return ReadPng(dir / shot);
    };
    const Picture before = play("wait 1500\nmouse move 5 5\n", "before.png");
    ASSERT_GT(before.width, 0);
    int left = -1, top = -1;
    for (int y = 0; y < before.height && top < 0; y++)
        for (int x = 0; x < before.width; x++)
            if (before.at(x, y) == sky) {
                left = x;
                top = y;
                break;
            }
    ASSERT_GE(left, 0) << "no meadow in the screenshot";
    // The kid stands with its feet at (160, 200): its shirt at (160, 190),
    // its raised arm's place (hand at column 20 of 24, row 5 of 40) is sky.
    EXPECT_EQ(before.at(left + 160, top + 190), shirt);
    const int arm_x = left + 160 - 12 + 20, arm_y = top + 200 - 39 + 5;
    EXPECT_EQ(before.at(arm_x, arm_y), sky);
    // Text: black pixels on the first line, at the top left of the sky.
    auto dark_in = [&](const Picture &p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const uint32_t c = p.at(x, y);
                n += (c >> 16) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80;
            }
        return n;
    };
    EXPECT_GT(dark_in(before, left + 12, top + 12, left + 200, top + 48), 100) << "no text drawn";
    // A click on the kid, in window pixels (the screenshot is the frame's).
    const std::string click = "mouse click left " + std::to_string(left + 160) + " " + std::to_string(top + 185) + "\n";
    const Picture after = play("wait 1000\n" + click + "wait 2000\nmouse move 5 5\n", "after.png");
    ASSERT_GT(after.width, 0);
    // The wave played to its end: the arm is down again, and the kid's
    // script counted the end of the animation (below).
    EXPECT_EQ(after.at(arm_x, arm_y), sky) << "the wave did not end";
    // "Waves so far: 1" replaced "Waves so far: 0" on a redrawn stage: at
    // the place of the count (the last columns with ink on the second line)
    // lies less ink than the "0" had, where a "1" drawn over the "0" would
    // have more.
    int right = -1;
    for (int x = left + 12; x < left + 240; x++)
        if (dark_in(before, x, top + 30, x + 1, top + 48) > 0) right = x;
    ASSERT_GT(right, left + 60) << "no second line";
    const int zero = dark_in(before, right - 11, top + 30, right + 4, top + 48),
              one = dark_in(after, right - 11, top + 30, right + 4, top + 48);
    EXPECT_GT(one, 0) << "no count after the wave";
    EXPECT_LT(one, zero) << "the count was not drawn anew on a clean stage";
}

}  // namespace
