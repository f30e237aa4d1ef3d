// sqpack: makes sumquest's placeholder asset pack.
//
//   sqpack [--layout folders|pods] [--tools DIR] [--cache DIR] [--save DIR] [--print DIR] [--speech]
//          OUT MANIFEST...
//
// Reads the manifests (see pack_manifest.h), refuses a pack that could not
// start (every reason on stderr, status 1), and writes OUT:
//   - every asset: pictures as cel pods (celc, the pack's one palette),
//     played samples as AIFF, tracks and movies as Smacker files (movies by
//     smktool),
//     hotspot files (hotc), tables as CR LF text; with --speech the spoken
//     samples and tracks (kind letter "s") say their name (espeak-ng, then
//     sox to 22,050 Hz 16-bit mono) instead of playing a tone;
//   - "folders": each folder line a folder of OUT; "pods": each folder line a
//     pod OUT/NAME.pod (podtool); area lines are loose folders in both;
//   - OUT/config/storyloom/sumquest.settings: the game's settings (asset
//     folder OUT, save folder --save or OUT/save, a window with a caption,
//     the print folder when --print is given). Run the game with
//     XDG_CONFIG_HOME=OUT/config.
// With --cache, each asset's file is also kept in DIR under a key of all its
// bytes depend on, and taken from there when the key is met again: the second
// layout, or a pack made again after a few manifest lines changed, runs the
// tools only for what is new (the build makes both layouts; the pictures and
// movies are most of its time). What the run did not use is removed from DIR.
// The pack is built beside OUT and renamed over it at the end, so a failed
// run never leaves half a pack; OUT may not be nor hold a manifest, since it
// is replaced whole. A run waits while another one builds in OUT's folder or
// uses the same cache (two builds of one tree at once). The same manifests give the same bytes. Progress goes
// to stderr: a bar on a terminal, else a line per folder done and per pod.
// The tools' runs are queued and each tool runs them in batches (tool
// --batch FILE), since starting a tool costs more than most of its runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "pack_art.h"
#include "pack_manifest.h"
#include "pack_strokes.h"
#include "smk_encoder.h"
#include "tool_args.h"
#include "tool_files.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: sqpack [--layout folders|pods] [--tools DIR] [--cache DIR] [--save DIR] [--print DIR] [--speech]\n"
    "              OUT MANIFEST...\n"
    "Makes sumquest's placeholder asset pack in the folder OUT (see tools/README.md).\n";

struct Context {
    std::string tools;
    fs::path stage, work;
    std::string why;
    // --speech: the programs that speak and convert, found on PATH.
    std::string espeak, sox;
    // --cache: the folder of kept asset files, the stamp of the programs
    // that make them, and the entries this run used.
    fs::path cache;
    std::string toolStamp;
    std::set<std::string> used;
    std::map<std::string, const PackAsset *> byName;
    // Tool runs wait in jobs and go as one batch per tool (starting a tool
    // costs more than most of its runs); the assets made since the last
    // batch wait in pending, in order, to be cached and counted once it ends.
    struct Job {
        std::string tool;
        std::vector<std::string> args;
        fs::path output;
    };
    std::vector<Job> jobs;
    struct Pending {
        const PackAsset *asset;
        fs::path made;    // the file to keep in the cache, under key
        std::string key;  // "" when it is not kept
    };
    std::vector<Pending> pending;
};

// The program name on PATH, or "" when there is none.
std::string FindOnPath(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

// Runs the program at path with its arguments (its output to the log
// file when one is given); false with the command line when it fails.
bool RunProgram(Context &c, const std::string &path, const std::string &tool, const std::vector<std::string> &args,
                const std::string &log = "") {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid;
    int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return c.why = "cannot run " + path + ": " + std::strerror(spawned), false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line = tool;
        for (const std::string &a : args) line += " " + a;
        c.why = "failed: " + line;
        if (!log.empty()) {
            std::ifstream in(log);
            std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!said.empty()) c.why += "\n" + said;
        }
        return false;
    }
    return true;
}

// Runs one of the pack tools built beside sqpack.
bool Run(Context &c, const std::string &tool, const std::vector<std::string> &args) {
    return RunProgram(c, c.tools + "/" + tool, tool, args);
}

bool WriteText(Context &c, const fs::path &path, const std::string &text);

// Queues a run of a pack tool that writes output; RunJobs runs it.
bool Queue(Context &c, const std::string &tool, const std::vector<std::string> &args, const fs::path &output) {
    c.jobs.push_back({tool, args, output});
    return true;
}

// Runs the queued tool runs: for each tool in the order of its first run,
// its one run as it is, or all of its runs in one process (tool --batch
// FILE). The runs of a tool go in order and a batch stops at the first that
// fails; each output is written only when its run succeeds, so the first
// missing one tells which run failed, and the failure names that run.
bool RunJobs(Context &c) {
    std::vector<std::string> order;
    for (const Context::Job &j : c.jobs)
        if (std::find(order.begin(), order.end(), j.tool) == order.end()) order.push_back(j.tool);
    for (const std::string &tool : order) {
        std::vector<const Context::Job *> runs;
        for (const Context::Job &j : c.jobs)
            if (j.tool == tool) runs.push_back(&j);
        if (runs.size() == 1) {
            if (!Run(c, tool, runs[0]->args)) return false;
            continue;
        }
        std::string list;
        for (const Context::Job *j : runs) {
            list += std::to_string(j->args.size()) + '\0';
            for (const std::string &a : j->args) list += a + '\0';
        }
        fs::path file = c.work / (tool + ".batch");
        if (!WriteText(c, file, list)) return false;
        if (Run(c, tool, {"--batch", file.string()})) continue;
        std::error_code e;
        for (const Context::Job *j : runs) {
            if (fs::exists(j->output, e)) continue;
            std::string line = tool;
            for (const std::string &a : j->args) line += " " + a;
            c.why = "failed: " + line;
            break;
        }
        return false;
    }
    c.jobs.clear();
    return true;
}

// A spoken asset: kind letter "s" (the fourth letter of its name).
bool IsSpoken(const PackAsset &a) { return a.name.size() > 3 && a.name[3] == 's'; }

// What a spoken placeholder says: its name, letters apart and the number
// whole ("y n v s 5001").
std::string SpokenText(const std::string &name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        if (i > 0 && !(digit && std::isdigit(static_cast<unsigned char>(name[i - 1])))) out += ' ';
        out += name[i];
    }
    return out;
}

// The asset's name spoken by espeak-ng, made 22,050 Hz 16-bit mono by sox.
bool SpeechFor(Context &c, const PackAsset &a, const fs::path &work, std::vector<int16_t> &out) {
    std::string spoken = (work / "speech.wav").string(), raw = (work / "speech.raw").string();
    std::string log = (work / "speech.log").string();
    if (!RunProgram(c, c.espeak, "espeak-ng", {"-w", spoken, SpokenText(a.name)}, log)) return false;
    if (!RunProgram(c, c.sox, "sox", {spoken, "-t", "raw", "-r", "22050", "-e", "signed-integer", "-b", "16", "-c",
                                      "1", "-L", raw}, log))
        return false;
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2) return c.why = a.where + ": espeak-ng made no sound for " + a.name, false;
    out.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return true;
}

// The sound of a sample or track: its tone, or with --speech for a spoken
// one its name said aloud.
bool SoundFor(Context &c, const PackAsset &a, const fs::path &work, std::vector<int16_t> &out) {
    if (!c.espeak.empty() && IsSpoken(a)) return SpeechFor(c, a, work, out);
    out = ToneFor(a);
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
            if (IsHotspotFile(h) && h.name == a.hotspots) spots = ParseHotspots(h.lines);
        std::vector<std::string> args = {"--palette", (c.work / "pack.pal").string()};
        if (a.atX || a.atY) {
            args.push_back("--origin");
            args.push_back(std::to_string(-a.atX) + "," + std::to_string(-a.atY));
        }
        args.push_back((dest / (a.name + ".pod")).string());
        for (int k = 1; k <= a.frames; ++k) {
            std::string png = (work / ("frame" + std::to_string(k) + ".png")).string();
            if (!WritePicturePng(a, k, spots, png, c.why)) return false;
            args.push_back(png);
        }
        return Queue(c, "celc", args, dest / (a.name + ".pod"));
    }
    if (a.kind == "sample") {
        std::vector<int16_t> sound;
        if (!SoundFor(c, a, work, sound)) return false;
        return WriteBytes((dest / (a.name + ".aif")).string(), AiffBytes(sound), c.why);
    }
    if (a.kind == "track") {
        // A sound track: blank 4 x 4 frames at 10 a second for as long as
        // the sound lasts, encoded here (there are hundreds of them).
        std::vector<int16_t> sound;
        if (!SoundFor(c, a, work, sound)) return false;
        std::vector<uint8_t> rgb = PackPalette();
        smkenc::Frame blank;
        blank.pixels.assign(16, 10);
        for (size_t i = 0; i < 768; ++i) blank.palette[i] = static_cast<uint8_t>(rgb[i] >> 2);
        int frames = std::max(1, static_cast<int>(std::ceil(sound.size() / 22050.0 * 10)));
        smkenc::Track track;
        for (int16_t v : sound) {
            track.pcm.push_back(static_cast<uint8_t>(v & 0xFF));
            track.pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        smkenc::Options options;
        options.rate_field = 100;
        std::string error;
        std::vector<uint8_t> smk =
            smkenc::encode(4, 4, std::vector<smkenc::Frame>(frames, blank), {track}, options, &error);
        if (smk.empty()) return c.why = a.where + ": " + a.name + ": " + error, false;
        return WriteBytes((dest / (a.name + ".smk")).string(), smk, c.why);
    }
    if (a.kind == "movie") {
        std::vector<int16_t> tone = ToneFor(a);
        std::string wav = (work / "sound.wav").string();
        if (!WriteBytes(wav, WavBytes(tone), c.why)) return false;
        // The pack's palette, so that playing the movie never changes the
        // colours of the scene around it.
        std::vector<std::string> args = {"encode", "--fps", "10", "--palette", (c.work / "pack.pal").string(),
                                         "--audio", wav};
        PackAsset frame = a;
        frame.width = 320;
        frame.height = 240;
        for (int k = 1; k <= a.frames; ++k) {
            std::string png = (work / ("frame" + std::to_string(k) + ".png")).string();
            if (!WritePicturePng(frame, k, {}, png, c.why)) return false;
            args.push_back(png);
        }
        args.push_back((dest / (a.name + ".smk")).string());
        return Queue(c, "smktool", args, dest / (a.name + ".smk"));
    }
    if (IsHotspotFile(a)) {
        std::string text;
        for (const std::string &line : a.lines) text += line + "\n";
        fs::path source = work / "hotspots.txt";
        if (!WriteText(c, source, text)) return false;
        return Queue(c, "hotc", {source.string(), (dest / (a.name + ".hot")).string()}, dest / (a.name + ".hot"));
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
    return BuildStrokeAsset(a, m, dest.string(), c.why);
}

// The file an asset becomes in its folder; "" for a kind not listed here,
// which is then always made anew.
std::string OutputName(const PackAsset &a) {
    if (a.kind == "picture" || a.kind == "crayon" || a.kind == "marks" || a.kind == "drawing") return a.name + ".pod";
    if (a.kind == "sample") return a.name + ".aif";
    if (a.kind == "track" || a.kind == "movie" || a.kind == "trail" || a.kind == "crayonline") return a.name + ".smk";
    if (a.kind == "hotspots" || a.kind == "stroke") return a.name + ".hot";
    if (a.kind == "table") return a.name;
    return "";
}

// 128 bits of two FNV-1a hashes with different offsets: a cache key, not a
// defence against anyone choosing colliding manifests.
std::string Digest(const std::string &text) {
    uint64_t h1 = 0xcbf29ce484222325ull, h2 = 0x84222325cbf29ce4ull;
    for (unsigned char ch : text) {
        h1 = (h1 ^ ch) * 0x100000001b3ull;
        h2 = (h2 ^ ch) * 0x100000001b3ull;
    }
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(h1),
                  static_cast<unsigned long long>(h2));
    return hex;
}

// Size and modification time of this program and of the tools it runs: a
// new build of any of them (new pictures, a new encoder) is a new key.
std::string ToolStamp(const Context &c) {
    std::string stamp;
    std::error_code e;
    fs::path self = fs::read_symlink("/proc/self/exe", e);
    for (const fs::path &p : {self, fs::path(c.tools) / "celc", fs::path(c.tools) / "smktool", fs::path(c.tools) / "hotc"}) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0)
            stamp += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec) + ";";
        else
            stamp += "none;";
    }
    return stamp;
}

// Adds to recipe the text of every asset that a's text names (the hotspot
// file drawn on a picture, the strokes a crayon follows, the crayon of its
// marks...), and of those they name in turn, each once.
void AddNamed(const PackAsset &a, const std::map<std::string, const PackAsset *> &byName,
              std::set<std::string> &added, std::string &recipe) {
    std::string word;
    auto take = [&] {
        auto it = byName.find(word);
        if (it != byName.end() && added.insert(word).second) {
            recipe += "\n" + it->second->source;
            AddNamed(*it->second, byName, added, recipe);
        }
        word.clear();
    };
    for (char ch : a.source) {
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.' || ch == '-') word += ch;
        else if (!word.empty()) take();
    }
    if (!word.empty()) take();
}

// Everything an asset's bytes depend on: its manifest text, the text of the
// assets it names, speech or tones, and the programs that make it.
std::string AssetKey(const Context &c, const PackAsset &a) {
    std::string recipe = c.toolStamp + "\n" + (c.espeak.empty() ? "tones" : "speech") + "\n" + a.source;
    std::set<std::string> added = {a.name};
    AddNamed(a, c.byName, added, recipe);
    return Digest(recipe) + "-" + OutputName(a);
}

// Builds an asset (or queues its tool run), or copies it from the cache
// when its key is there; Settle keeps what was made in the cache.
bool MakeAsset(Context &c, const PackAsset &a, const PackManifest &m) {
    if (c.cache.empty() || OutputName(a).empty()) {
        if (!BuildAsset(c, a, m)) return false;
        c.pending.push_back({&a, {}, ""});
        return true;
    }
    fs::path made = c.stage / a.folder / OutputName(a);
    std::string key = AssetKey(c, a);
    fs::path kept = c.cache / key;
    c.used.insert(key);
    std::error_code e;
    if (fs::is_regular_file(kept, e)) {
        if (!MakeDir(c, made.parent_path())) return false;
        fs::copy_file(kept, made, fs::copy_options::overwrite_existing, e);
        if (!e) {
            c.pending.push_back({&a, {}, ""});
            return true;
        }
    }
    if (!BuildAsset(c, a, m)) return false;
    c.pending.push_back({&a, made, key});
    return true;
}

// Keeps a made asset's file in the cache under its key: copied under a
// temporary name and renamed, so that an interrupted run never leaves half a
// file under a key.
void Keep(Context &c, const Context::Pending &p) {
    std::error_code e;
    if (!fs::is_regular_file(p.made, e)) return;  // written under another name: never cached
    fs::path part = c.cache / (p.key + ".part");
    fs::copy_file(p.made, part, fs::copy_options::overwrite_existing, e);
    if (!e) fs::rename(part, c.cache / p.key, e);
    if (e) fs::remove(part, e);
}

// True for a name the cache itself writes (a key, or a key being written):
// the only files it ever removes, whatever else the folder holds.
bool IsCacheEntry(const std::string &name) {
    if (name.size() < 34 || name[32] != '-') return false;
    return std::all_of(name.begin(), name.begin() + 32,
                       [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'a' && ch <= 'f'); });
}

// Removes the cache entries this run did not use (assets since changed or
// gone), so the cache never grows beyond one pack.
void PruneCache(Context &c) {
    std::error_code e;
    std::vector<fs::path> stale;
    for (const auto &entry : fs::directory_iterator(c.cache, e)) {
        std::string name = entry.path().filename().string();
        if (IsCacheEntry(name) && !c.used.count(name)) stale.push_back(entry.path());
    }
    for (const fs::path &p : stale) fs::remove(p, e);
}

}  // namespace

// True when path is dir or lies inside it (after resolving what exists of
// both), so that replacing dir would remove it.
bool Inside(const fs::path &path, const fs::path &dir) {
    std::error_code e;
    fs::path p = fs::weakly_canonical(path, e);
    if (e) return false;
    fs::path d = fs::weakly_canonical(dir, e);
    if (e) return false;
    auto pi = p.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++pi)
        if (pi == p.end() || *pi != *di) return false;
    return true;
}

// Exclusive locks on folders (flock on the folder itself, so nothing is left
// beside it), held until the object goes. Two runs at once on the same pack
// (two builds of one tree) would each clear the other's staging folder and
// lose its files half-way, and two runs filling one cache would write its
// entries at once: the second run waits for the first instead. Folders are
// locked in one order, so runs sharing some of them never wait on each
// other in a circle.
class FolderLocks {
public:
    FolderLocks() = default;
    FolderLocks(const FolderLocks &) = delete;
    FolderLocks &operator=(const FolderLocks &) = delete;
    ~FolderLocks() {
        for (int fd : fds_) ::close(fd);
    }
    bool Take(std::vector<fs::path> dirs, std::string &why) {
        std::error_code e;
        for (fs::path &d : dirs) {
            fs::path real = fs::weakly_canonical(d, e);
            if (!e) d = real;
        }
        std::sort(dirs.begin(), dirs.end());
        dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
        for (const fs::path &d : dirs) {
            int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return why = d.string() + ": " + std::strerror(errno), false;
            fds_.push_back(fd);
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) continue;
            if (errno != EWOULDBLOCK) return why = d.string() + ": cannot lock: " + std::strerror(errno), false;
            std::fprintf(stderr, "sqpack: another run is using %s; waiting for it to end\n", d.c_str());
            std::fflush(stderr);
            while (::flock(fd, LOCK_EX) != 0)
                if (errno != EINTR) return why = d.string() + ": cannot lock: " + std::strerror(errno), false;
        }
        return true;
    }

private:
    std::vector<int> fds_;
};

// Progress on stderr, since a whole pack takes a while: on a terminal one
// bar redrawn in place per asset; otherwise (a log, a build) a line for
// each folder once its last asset is made, and one for each pod.
class Progress {
public:
    Progress(const PackManifest &m) : bar_(::isatty(2) == 1), total_(m.assets.size()) {
        for (const PackAsset &a : m.assets) ++left_[a.folder];
        folders_ = left_.size();
    }
    void Made(const PackAsset &a) {
        ++done_;
        size_t &left = left_[a.folder];
        if (--left == 0) ++finished_;
        if (bar_) {
            constexpr size_t kWidth = 40;
            const size_t filled = total_ ? done_ * kWidth / total_ : kWidth;
            std::fprintf(stderr, "\rsqpack: [%s%s] %zu/%zu assets", std::string(filled, '#').c_str(),
                         std::string(kWidth - filled, '.').c_str(), done_, total_);
            if (done_ == total_) std::fputc('\n', stderr);
        } else if (left == 0) {
            std::fprintf(stderr, "sqpack: %s done (%zu of %zu folders, %zu of %zu assets)\n",
                         a.folder.empty() ? "(root)" : a.folder.c_str(), finished_, folders_, done_, total_);
        }
        std::fflush(stderr);
    }
    void Pod(const std::string &folder, size_t n, size_t of) {
        std::fprintf(stderr, "sqpack: %s.pod made (%zu of %zu pods)\n", folder.c_str(), n, of);
        std::fflush(stderr);
    }

private:
    bool bar_;
    size_t total_, done_ = 0, folders_ = 0, finished_ = 0;
    std::map<std::string, size_t> left_;
};

int Pack(int argc, char **argv) {
    ToolArgs args("sqpack", kUsage);
    std::string layout = "folders", tools, cache, save, print;
    bool speech = false;
    args.value("--layout", &layout);
    args.value("--tools", &tools);
    args.value("--cache", &cache);
    args.value("--save", &save);
    args.value("--print", &print);
    args.flag("--speech", &speech);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const std::vector<std::string> &rest = args.operands();
    if (rest.size() < 2) return args.wrong("needs an output folder and at least one manifest");
    if (layout != "folders" && layout != "pods") return args.wrong("--layout takes folders or pods, not " + layout);
    if (tools.empty()) {
        // The tools are built beside sqpack.
        std::error_code e;
        fs::path self = fs::read_symlink("/proc/self/exe", e);
        tools = e ? "." : self.parent_path().string();
    }

    // OUT is replaced as a whole at the end: it may not be, or hold, a manifest.
    for (size_t i = 1; i < rest.size(); ++i)
        if (Inside(rest[i], rest[0])) return tool_fail("sqpack", rest[0], "is also an input (" + rest[i] + ")");
    if (!cache.empty() && Inside(cache, rest[0]))
        return tool_fail("sqpack", rest[0], "holds the cache (" + cache + "), which replacing it would remove");

    PackManifest m;
    std::string why;
    for (size_t i = 1; i < rest.size(); ++i)
        if (!ReadManifest(rest[i], m, why)) return tool_fail("sqpack", why);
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
    if (speech) {
        // Both programs are needed before anything is made.
        c.espeak = FindOnPath("espeak-ng");
        c.sox = FindOnPath("sox");
        std::string missing;
        if (c.espeak.empty()) missing = "espeak-ng";
        if (c.sox.empty()) missing += std::string(missing.empty() ? "" : " and ") + "sox";
        if (!missing.empty()) {
            std::fprintf(stderr,
                         "sqpack: --speech needs espeak-ng and sox on PATH; %s not found (on Debian: apt-get install "
                         "espeak-ng sox), or leave out --speech for tones\n",
                         missing.c_str());
            return 1;
        }
    }
    c.stage = out.string() + ".building";
    c.work = c.stage / ".work";
    // The folder the pack is built in, and the cache, are this run's alone
    // until it ends.
    std::vector<fs::path> locked = {out.parent_path()};
    if (!cache.empty()) locked.push_back(fs::absolute(cache, e));
    for (const fs::path &d : locked)
        if (!MakeDir(c, d)) return tool_fail("sqpack", c.why);
    FolderLocks locks;
    if (!locks.Take(locked, c.why)) return tool_fail("sqpack", c.why);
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
    if (!cache.empty()) {
        c.cache = fs::absolute(cache, e);
        if (!MakeDir(c, c.cache)) return fail(c.why);
        c.toolStamp = ToolStamp(c);
        for (const PackAsset &a : m.assets) c.byName[a.name] = &a;
    }
    Progress progress(m);
    // Runs the queued tool runs, then caches and counts the assets made
    // since the last time, in the manifest's order.
    auto settle = [&] {
        if (!RunJobs(c)) return false;
        for (const Context::Pending &p : c.pending) {
            if (!p.key.empty()) Keep(c, p);
            progress.Made(*p.asset);
        }
        c.pending.clear();
        return true;
    };
    // Enough runs to a batch that starting the tools costs little beside
    // them, few enough that the progress moves along.
    constexpr size_t kBatch = 200;
    for (const PackAsset &a : m.assets) {
        if (!MakeAsset(c, a, m)) {
            // A tool run queued before this asset failing is the first failure.
            std::string why = c.why;
            return fail(settle() ? why : c.why);
        }
        if (c.jobs.size() >= kBatch && !settle()) return fail(c.why);
    }
    if (!settle()) return fail(c.why);
    if (!c.cache.empty()) PruneCache(c);

    if (layout == "pods") {
        for (const std::string &f : m.folders) {
            std::vector<std::string> files;
            for (const auto &entry : fs::directory_iterator(c.stage / f)) files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
            std::vector<std::string> args = {"create", (c.stage / (f + ".pod")).string()};
            args.insert(args.end(), files.begin(), files.end());
            Queue(c, "podtool", args, c.stage / (f + ".pod"));
        }
        if (!RunJobs(c)) return fail(c.why);
        for (const std::string &f : m.folders) {
            fs::remove_all(c.stage / f, e);
            progress.Pod(f, static_cast<size_t>(&f - m.folders.data()) + 1, m.folders.size());
        }
    }
    fs::remove_all(c.work, e);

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
    if (e) return fail(out.string() + ": " + e.message());
    fs::rename(c.stage, out, e);
    if (e) return fail(out.string() + ": " + e.message());
    return 0;
}

int main(int argc, char **argv) { return tool_run("sqpack", Pack, argc, argv); }
