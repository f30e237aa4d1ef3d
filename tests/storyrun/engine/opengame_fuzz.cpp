// `opengame` on arbitrary saved-game files over a running world: a title
// opened in place (a cast of two actors, a shop of one prop, a sound track
// playing its theme, globals set), its stage view the recorder. Each input
// is written as the file a player opens; opening it must either refuse it
// with the world exactly as it was, or restore it, after which the world
// is used (messages to its objects, a frame) and the title's own save is
// opened again. A fatal stop on the way (the process ending) is a failure.
// A saved game may name a disc that is not in the drive: the engine then asks
// for it ("Insert CD", answered Cancel headless), which is what a player
// meets too, so those boxes are taken; any other box is a failure.
// The seeds are real saves of this title with its objects open; with
// OPENGAME_FUZZ_SEEDS=DIR set, the target writes them there and stops.
// asks_for_disc.save is an input the fuzzer found that asks for a disc.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/services_recorder.h"
#include "coma_hooks.h"
#include "exec.h"
#include "funx_builtins.h"
#include "host/bytes.h"
#include "host/host.h"
#include "main_engine.h"
#include "object_writer.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "platform/wave.h"
#include "platform/wave_decode.h"
#include "platform/wins.h"
#include "runt.h"
#include "runt_areas.h"
#include "save.h"
#include "script_runtime.h"
#include "sound_encode.h"
#include "title_writer.h"
#include "track_writer.h"
#include "vars.h"
#include "world/world_install.h"

namespace {

namespace fs = std::filesystem;

std::string g_dir;
ServicesRecorder g_rec;
std::string g_baseline;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "opengame fuzz: %s\n", what);
    std::abort();
}

std::vector<uint8_t> compiled(const std::string &text) {
    std::string crlf = text, error;
    for (char &c : crlf)
        if (c == '\n') c = '\r';
    std::vector<uint8_t> out;
    if (!title_compile(crlf, &out, &error)) fail(error.c_str());
    return out;
}

ObjectMemberSpec member(const std::string &name, const std::string &script) {
    ObjectMemberSpec m;
    m.name = name;
    m.world_size = 100;
    m.script = compiled(script);
    ObjectAnimSpec a;
    a.name = "stand";
    for (int f = 0; f < 2; f++) {
        a.cels.push_back(static_cast<int16_t>(f + 1));
        ObjectViewSpec v;
        v.cel = static_cast<int16_t>(f);
        v.bottom = 10;
        v.right = 20;
        a.views.push_back(v);
    }
    m.anims.push_back(a);
    return m;
}

void object_file(const std::string &file, ObjectFileSpec spec) {
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    if (!title_build_object_file(spec, &res, &error) ||
        !title_write_star_file(g_dir + "/" + file, fourcc(spec.shop ? "SHOP" : "CAST"), fourcc("S5RT"), res, &error))
        fail(error.c_str());
}

std::vector<uint8_t> tone(int16_t value) {
    std::vector<int16_t> samples(WAVE_SEGMENT_SAMPLES, value);
    return sound_encode(samples.data(), samples.size(), 44100, WAVE_CODING_DELTA);
}

void track_file() {
    TrackFileSpec music;
    music.name = "Music";
    music.order = {1, 2};
    music.themes = {{"calm", tone(1024)}, {"storm", tone(2048)}};
    music.sounds = {{"click", tone(512), false}, {"hum", tone(-512), false}};
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    if (!title_build_track_file(music, &res, &error) ||
        !title_write_star_file(g_dir + "/music.trak", fourcc("TRAK"), fourcc("S5RT"), res, &error))
        fail(error.c_str());
}

ScriptError send(const std::string &message) {
    PStringBuffer text;
    text[0] = static_cast<uint8_t>(message.size());
    std::memcpy(text + 1, message.data(), message.size());
    const ScriptError err = runt_send_text_to_boot(text);
    script_idle_reset();
    runt_clear_pending_error();
    return err;
}

std::string volume(const std::string &native) {
    PStringBuffer p;
    wins_native_to_volume(native.c_str(), p);
    return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
}

PStringBuffer g_game;

// The world as a digest: the 'RUNT' record, the five tables, the globals
// and the open files.
std::string digest() {
    std::string d;
    uint8_t runt[612];
    runt_state_to_bytes(&runt_state, runt);
    d.append(reinterpret_cast<const char *>(runt), sizeof runt);
    const int32_t counts[5] = {runt_state.actors.count, runt_state.casts.count, runt_state.props.count,
                               runt_state.shops.count, runt_state.tracks.count};
    const int32_t sizes[5] = {258, 28, 254, 28, 564};
    for (int slot = 0; slot < 5; slot++) {
        MemHandle h = runt_table_handle(slot);
        const int32_t n = counts[slot] * sizes[slot];
        if (n > 0 && h && mem_handle_size(h) >= n) {
            d.append(static_cast<const char *>(mem_lock_handle(h)), static_cast<size_t>(n));
            mem_unlock_handle(h);
        }
    }
    MemHandle v = mem_new_handle(0);
    vars_write_to_handle(vars_globals, v);
    d.append(static_cast<const char *>(mem_lock_handle(v)), static_cast<size_t>(mem_handle_size(v)));
    mem_unlock_handle(v);
    mem_dispose_handle(v);
    VirtualFile *f = nullptr;
    for (virt_get_first_file(&f); f; f = f->next_open)
        if (!f->closed) d.append(reinterpret_cast<const char *>(f->star.path + 1), f->star.path[0]);
    return d;
}

// Takes the boxes the last step showed without an answer: only the request
// for a disc may be among them.
void take_disc_requests() {
    char last[512];
    if (host_take_test_failures(last, sizeof last) > 0 && !std::strstr(last, "\"Insert CD\"")) fail(last);
}

// Opens a saved game as `opengame` does: true when it was restored.
bool open_game(const std::string &native) {
    PStringBuffer path;
    const std::string v = volume(native);
    path[0] = static_cast<uint8_t>(v.size());
    std::memcpy(path + 1, v.data(), v.size());
    if (save_read_game(path, g_game) != 0) return false;
    save_restore_game();
    return true;
}

const char k_boot[] =
    "code setup()\n"
    "opencastfile(\"crew\")\nopenshopfile(\"goods\")\nopentrackfile(\"music\")\nplaytheme(\"Music\")\n"
    "global score\nscore = 7\nactorxyz(\"Bob\", 10, 20, 30)\nactorscale(\"Alice\", 1500)\n"
    "endcode\n"
    "code change(n)\nscore = score + n\nactorxyz(\"Bob\", n, n, n)\nsinglesound(\"click\")\nendcode\n"
    "code save(f)\nsavegame(\"Quest\", f)\nendcode\n"
    "code use()\n"
    "message(countactors() @ countprops() @ counttracks() @ score)\n"
    "sendtocast(\"Crew\", poke())\nsendtoactor(\"Alice\", poke())\nsendtoshop(\"Goods\", poke())\n"
    "sendtoprop(\"Lamp\", poke())\nsinglesound(\"click\")\nforceupdate()\nforceupdate()\n"
    "endcode\n";

const char k_object[] = "code poke()\nmessage(me)\nendcode\n";

void start() {
    // The sounds played go to the capture buffer, as in the engine's tests.
    setenv("HOST_AUDIO", "capture", 1);
    mem_get_stack_left();
    host_init_options o{"storyrun_opengame_fuzz", WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    wins_register_texts();
    mem_init_zones();
    puti_init_utilities();
    glut_init();
    wave_init_sound();
    script_init_core();
    main_install_subsystems();
    runt_init_cache();
    // Nobody reads the boxes: what would be shown is dropped.
    runt_note_hook = [](const uint8_t *) {};
    coma_message_hook = [](const uint8_t *) {};
    script_idle_reset();
    runt_clear_pending_error();
    vars_new_table(&vars_globals);
    vars_new_table(&vars_permanents);
    services_record(&g_rec);
    g_rec.frame_entry = true;
    g_rec.stage_rect = Rect{0, 0, 480, 640};
    g_rec.camera.far_distance = RAVE_FAR_DISTANCE;
    world_install_services();
    save_world = save_frame_table_ops();

    char tmpl[] = "/tmp/opengame-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) fail("no temporary folder");
    g_dir = tmpl;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    });
    object_file("crew.cast", ObjectFileSpec{false, "Crew", compiled(k_object),
                                            {member("Alice", k_object), member("Bob", k_object)}});
    object_file("goods.shop", ObjectFileSpec{true, "Goods", compiled(k_object), {member("Lamp", k_object)}});
    track_file();
    BootFileSpec spec;
    spec.header = title_boot_header(16, 640, 480);
    spec.scripts[1] = compiled(k_boot);
    spec.scripts[2] = compiled("");
    std::string error;
    if (!title_write_boot_file(g_dir + "/t.boot", spec, &error)) fail(error.c_str());
    PStringBuffer boot;
    const std::string v = volume(g_dir + "/t.boot");
    boot[0] = static_cast<uint8_t>(v.size());
    std::memcpy(boot + 1, v.data(), v.size());
    if (virt_open_file(boot, &runt_boot_file) != 0) fail("the boot file does not open");
    runt_fill_volume_slots(boot);
    runt_init_state();
    runt_state.width = 640;
    runt_state.height = 480;
    runt_state.bounds = Rect{0, 0, 480, 640};
    std::memcpy(g_game, "\x05" "Quest", 6);
    if (send("setup()") != 0) fail("the title does not set up");
    g_baseline = g_dir + "/baseline.save";
    if (send("save(\"" + volume(g_baseline) + "\")") != 0 || !fs::exists(g_baseline)) fail("no baseline save");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    start();
    const char *seeds = std::getenv("OPENGAME_FUZZ_SEEDS");
    if (!seeds) return 0;
    // The seeds: the world as set up, then changed and with an actor gone.
    fs::copy_file(g_baseline, std::string(seeds) + "/setup.save", fs::copy_options::overwrite_existing);
    send("change(3)");
    send("save(\"" + volume(std::string(seeds) + "/changed.save") + "\")");
    send("change(-40)");
    send("save(\"" + volume(std::string(seeds) + "/moved.save") + "\")");
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 20) return 0;
    const std::string file = g_dir + "/fuzz.save";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                 static_cast<std::streamsize>(size));
    const std::string before = digest();
    const bool restored = open_game(file);
    take_disc_requests();
    if (!restored) {
        if (digest() != before) fail("a refused saved game changed the world");
        return 0;
    }
    // Restored: the world is used, then the title's own save comes back.
    send("use()");
    take_disc_requests();
    send("change(1)");
    take_disc_requests();
    if (!open_game(g_baseline)) fail("the title's own save was refused after a restore");
    take_disc_requests();
    return 0;
}
