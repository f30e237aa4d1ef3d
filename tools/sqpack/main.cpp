// sqpack: makes sumquest's placeholder asset pack.
//
//   sqpack [--layout folders|pods] [--tools DIR] [--save DIR] [--print DIR] OUT MANIFEST...
//
// Reads the manifests (see pack_manifest.h), refuses a pack that could not
// start (every reason on stderr, status 1), and writes OUT:
//   - every asset: pictures as cel pods (celc, the pack's one palette),
//     played samples as AIFF, tracks and movies as Smacker files (smktool),
//     hotspot files (hotc), tables as CR LF text;
//   - "folders": each folder line a folder of OUT; "pods": each folder line a
//     pod OUT/NAME.pod (podtool); area lines are loose folders in both;
//   - OUT/config/storyloom/sumquest.settings: the game's settings (asset
//     folder OUT, save folder --save or OUT/save, a window with a caption,
//     the print folder when --print is given). Run the game with
//     XDG_CONFIG_HOME=OUT/config.
// The pack is built beside OUT and renamed over it at the end, so a failed
// run never leaves half a pack; the same manifests give the same bytes.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "pack_art.h"
#include "pack_manifest.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: sqpack [--layout folders|pods] [--tools DIR] [--save DIR] [--print DIR] OUT MANIFEST...\n");
    return 2;
}

struct Context {
    std::string tools;
    fs::path stage, work;
    std::string why;
};

// Runs a tool with its arguments; false with its name when it fails.
bool Run(Context &c, const std::string &tool, const std::vector<std::string> &args) {
    std::string path = c.tools + "/" + tool;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return c.why = "cannot run " + path + ": " + std::strerror(errno), false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line = tool;
        for (const std::string &a : args) line += " " + a;
        return c.why = "failed: " + line, false;
    }
    return true;
}

bool MakeDir(Context &c, const fs::path &dir) {
    std::error_code e;
    fs::create_directories(dir, e);
    if (e) return c.why = dir.string() + ": " + e.message(), false;
    return true;
}

std::string Escape(const std::string &s) {
    std::string out;
    for (unsigned char ch : s) {
        if (ch < 0x20 || ch >= 0x7f || std::strchr("\\=[]#%", ch)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

bool WriteText(Context &c, const fs::path &path, const std::string &text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return WriteBytes(path.string(), bytes, c.why);
}

bool BuildAsset(Context &c, const PackAsset &a, const PackManifest &m) {
    fs::path dest = c.stage / a.folder;
    if (!MakeDir(c, dest)) return false;
    fs::path work = c.work / a.name;
    if (!MakeDir(c, work)) return false;
    if (a.kind == "picture") {
        std::vector<PackHotspot> spots;
        for (const PackAsset &h : m.assets)
            if (h.kind == "hotspots" && h.name == a.hotspots) spots = ParseHotspots(h.lines);
        std::vector<std::string> args = {"--palette", (c.work / "pack.pal").string(), (dest / (a.name + ".pod")).string()};
        for (int k = 1; k <= a.frames; ++k) {
            std::string png = (work / ("frame" + std::to_string(k) + ".png")).string();
            if (!WritePicturePng(a, k, spots, png, c.why)) return false;
            args.push_back(png);
        }
        return Run(c, "celc", args);
    }
    if (a.kind == "sample") return WriteBytes((dest / (a.name + ".aif")).string(), AiffBytes(ToneFor(a)), c.why);
    if (a.kind == "track" || a.kind == "movie") {
        std::vector<int16_t> tone = ToneFor(a);
        std::string wav = (work / "sound.wav").string();
        if (!WriteBytes(wav, WavBytes(tone), c.why)) return false;
        // The pack's palette, so that playing the movie never changes the
        // colours of the scene around it.
        std::vector<std::string> args = {"encode", "--fps", "10", "--palette", (c.work / "pack.pal").string(),
                                         "--audio", wav};
        if (a.kind == "track") {
            // A blank 4 x 4 frame for as long as the sound lasts.
            std::string png = (work / "blank.png").string();
            if (!WriteBlankPng(4, 4, png, c.why)) return false;
            int frames = std::max(1, static_cast<int>(std::ceil(tone.size() / 22050.0 * 10)));
            for (int k = 0; k < frames; ++k) args.push_back(png);
        } else {
            PackAsset frame = a;
            frame.width = 320;
            frame.height = 240;
            for (int k = 1; k <= a.frames; ++k) {
                std::string png = (work / ("frame" + std::to_string(k) + ".png")).string();
                if (!WritePicturePng(frame, k, {}, png, c.why)) return false;
                args.push_back(png);
            }
        }
        args.push_back((dest / (a.name + ".smk")).string());
        return Run(c, "smktool", args);
    }
    if (a.kind == "hotspots") {
        std::string text;
        for (const std::string &line : a.lines) text += line + "\n";
        fs::path source = work / "hotspots.txt";
        if (!WriteText(c, source, text)) return false;
        return Run(c, "hotc", {source.string(), (dest / (a.name + ".hot")).string()});
    }
    if (a.kind == "table") {
        std::string text = "// " + a.name + "\r\n{\r\n";
        for (size_t r = 0; r < a.lines.size(); ++r) {
            std::vector<std::string> cells = SplitCells(a.lines[r]);
            for (size_t k = 0; k < cells.size(); ++k) {
                text += "\"" + cells[k] + "\"";
                if (k + 1 < cells.size() || r + 1 < a.lines.size()) text += ", ";
            }
            text += "\r\n";
        }
        text += "}\r\n";
        return WriteText(c, dest / a.name, text);
    }
    return c.why = a.where + ": unknown kind " + a.kind, false;
}

}  // namespace

int main(int argc, char **argv) {
    std::string layout = "folders", tools, save, print;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--layout" && i + 1 < argc) layout = argv[++i];
        else if (a == "--tools" && i + 1 < argc) tools = argv[++i];
        else if (a == "--save" && i + 1 < argc) save = argv[++i];
        else if (a == "--print" && i + 1 < argc) print = argv[++i];
        else if (a.rfind("--", 0) == 0) return Usage();
        else rest.push_back(a);
    }
    if (rest.size() < 2 || (layout != "folders" && layout != "pods")) return Usage();
    if (tools.empty()) {
        // The tools are built beside sqpack.
        std::error_code e;
        fs::path self = fs::read_symlink("/proc/self/exe", e);
        tools = e ? "." : self.parent_path().string();
    }

    PackManifest m;
    std::string why;
    for (size_t i = 1; i < rest.size(); ++i)
        if (!ReadManifest(rest[i], m, why)) {
            std::fprintf(stderr, "sqpack: %s\n", why.c_str());
            return 1;
        }
    if (!CheckManifest(m, why)) {
        std::fprintf(stderr, "sqpack: the pack could not start:\n%s", why.c_str());
        return 1;
    }

    std::error_code e;
    fs::path out = fs::absolute(rest[0], e);
    out = out.lexically_normal();
    if (out.has_filename() == false) out = out.parent_path();
    Context c;
    c.tools = tools;
    c.stage = out.string() + ".building";
    c.work = c.stage / ".work";
    fs::remove_all(c.stage, e);
    auto fail = [&](const std::string &reason) {
        std::fprintf(stderr, "sqpack: %s\n", reason.c_str());
        std::error_code ignored;
        fs::remove_all(c.stage, ignored);
        return 1;
    };
    if (!MakeDir(c, c.work)) return fail(c.why);
    if (!WriteBytes((c.work / "pack.pal").string(), PackPalette(), c.why)) return fail(c.why);
    for (const std::string &f : m.folders)
        if (!MakeDir(c, c.stage / f)) return fail(c.why);
    for (const std::string &f : m.areas)
        if (!MakeDir(c, c.stage / f)) return fail(c.why);
    for (const PackAsset &a : m.assets)
        if (!BuildAsset(c, a, m)) return fail(c.why);
    fs::remove_all(c.work, e);

    if (layout == "pods") {
        for (const std::string &f : m.folders) {
            std::vector<std::string> files;
            for (const auto &entry : fs::directory_iterator(c.stage / f)) files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
            std::vector<std::string> args = {"create", (c.stage / (f + ".pod")).string()};
            args.insert(args.end(), files.begin(), files.end());
            if (!Run(c, "podtool", args)) return fail(c.why);
            fs::remove_all(c.stage / f, e);
        }
    }

    std::string saveFolder = save.empty() ? (out / "save").string() : save;
    std::string key = Escape("Software\\Brisvale Interactive\\TumboSQMD\\");
    std::string settings = "# Settings of sumquest. Names and texts are %XX-escaped.\n";
    settings += "[" + key + "Directories]\n";
    settings += "Asset1=string:" + Escape(out.string()) + "\n";
    settings += "SaveGame=string:" + Escape(saveFolder) + "\n";
    settings += "[" + key + "Engine]\n";
    settings += "Blackout=string:no\n";
    // The print folder is the framework's own printer setting.
    if (!print.empty()) settings += "[Printer]\nFolder=string:" + Escape(print) + "\n";
    if (!MakeDir(c, c.stage / "config" / "storyloom")) return fail(c.why);
    if (!WriteText(c, c.stage / "config" / "storyloom" / "sumquest.settings", settings)) return fail(c.why);

    fs::remove_all(out, e);
    fs::rename(c.stage, out, e);
    if (e) return fail(out.string() + ": " + e.message());
    return 0;
}
