// Road travel on arbitrary still scenes and roads: a 'SCEN' and three
// 'CMOV' records made from the input (the ones their checks refuse are
// skipped), put in a set file with one picture, then travelled every way the
// input asks (turns, the road ahead, launched and queued roads, cancels,
// frames). Travel either ends or stops through the fatal reporter, which the
// stage view uses for data it cannot travel; nothing else may happen.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "coma_hooks.h"
#include "host/bytes.h"
#include "host/fatal.h"
#include "host/host.h"
#include "panorama/step.h"
#include "platform/glut.h"
#include "platform/hotf.h"
#include "platform/mem.h"
#include "platform/pdra_draw.h"
#include "platform/rsrc.h"
#include "platform/star.h"
#include "platform/volume.h"
#include "runt.h"
#include "runt_areas.h"
#include "step_writer.h"
#include "view/high.h"
#include "view/rave_internal.h"
#include "view/view_install.h"

namespace {

// The values double as positions in the record list built for each input, so they must stay below
// its size of 14.
enum : ResourceId { PICTURE = 1, SCENE = 10, LEFT = 11, RIGHT = 12, AHEAD = 13 };

DrawPort g_window;
std::string g_dir;
int g_serial;

// Hands out the input front to back. Past the end byte() gives 0 and chunk() gives nothing, so a
// short input still decodes completely.
struct Reader {
    const uint8_t *p;
    size_t n, at = 0;
    uint8_t byte() { return at < n ? p[at++] : 0; }
    std::vector<uint8_t> chunk() {
        // The length is a byte times 8 plus three bits of the next, at most 2047: bytes 3 and 10
        // give 24 + 2 = 26. It is then cut to what is left.
        size_t len = byte();
        len = len * 8 + (byte() & 7);
        std::vector<uint8_t> out(p + std::min(at, n), p + std::min(at + len, n));
        at = std::min(at + len, n);
        return out;
    }
};

// Puts the version and tag in front of the body so that checks get past them. Offsets used later,
// such as 72 in a scene, count from this header.
std::vector<uint8_t> with_header(const char (&tag)[5], const std::vector<uint8_t> &body) {
    std::vector<uint8_t> d(8);
    le_store_i32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc(tag));
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

// Runs a resource check on a temporary handle copy; the caller's bytes stay as they were.
bool accepted(const std::vector<uint8_t> &d, ResourceCheckProc check) {
    MemHandle h = mem_new_handle(static_cast<int32_t>(d.size()));
    std::memcpy(mem_lock_handle(h), d.data(), d.size());
    mem_unlock_handle(h);
    const bool ok = check(h, 0) == 0;
    mem_dispose_handle(h);
    return ok;
}

// Road frames name the one picture or none, and ahead roads the one road.
void tame(std::vector<uint8_t> &road) {
    // These fixed offsets are read without a length test, so tame must run only on a record that
    // accepted() has passed. Frames of 112 bytes start at 36, so frame 1 starts at 148.
    const int32_t count = le_load_i32(&road[28]);
    for (int32_t i = 0; i < count && 36 + 112 * (i + 1) <= static_cast<int32_t>(road.size()); ++i) {
        uint8_t *f = &road[static_cast<size_t>(36 + 112 * i)];
        le_store_i32(f + 96, le_load_i32(f + 96) & 1 ? PICTURE : 0);
    }
    le_store_i32(&road[20], 0);
    // Any non-zero id becomes SCENE, the one id that find_by_id knows.
    if (le_load_i32(&road[32]) != 0) le_store_i32(&road[32], SCENE);
}

// A set with a single still scene named S, whose roads are LEFT and RIGHT. Any other name, and the
// nodes group, is refused with out left untouched.
ResultCode find(const PString *name, SetEntry *out, int16_t group) {
    if (group == SCEN_GROUP_NODES || name[0] != 1 || name[1] != 'S') return SCEN_NO_ENTRY;
    *out = SetEntry{};
    out->group = SCEN_GROUP_STILLS;
    out->scene = SCENE;
    out->panorama_or_right = RIGHT;
    out->tiles_or_left = LEFT;
    out->name[0] = 1;
    out->name[1] = 'S';
    return 0;
}
ResultCode find_by_id(ResourceId id, SetEntry *out, int16_t group) {
    static const uint8_t s[2] = {1, 'S'};
    return id == SCENE ? find(s, out, group) : SCEN_NO_ENTRY;
}

// Process-wide state is built once and kept for all inputs. The lookup and step services are
// assigned after view_install_services so that installing cannot replace them.
void setup_once() {
    static bool done;
    if (done) return;
    done = true;
    host_init_options o{"travel_fuzz", "travel_fuzz", HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    mem_init_zones();
    glut_init();
    hotf_init_queue(1 << 20);
    char tmpl[] = "/tmp/storyrun-travel-XXXXXX";
    g_dir = mkdtemp(tmpl);
    wins_clear_volumes();
    wins_set_volume("Fuzz", g_dir.c_str());
    Rect r{0, 0, 48, 64};
    pdra_open_offscreen(&r, &g_window, 0);
    coma_engine.stage_port = [] { return &g_window; };
    coma_engine.stage_geometry = [](int16_t *d, int16_t *w, int16_t *h) {
        *d = 32;
        *w = 64;
        *h = 48;
    };
    runt_state.set_node = glut_new_node(-1, &GLUT_IDENTITY);
    runt_state.stage_node = glut_new_node(-1, &GLUT_IDENTITY);
    view_install_services();
    sphr_services.step_check_resource = step_check_resource;
    sphr_services.step_decode_frame = step_decode_frame;
    world_services.scen_find_entry = find;
    world_services.scen_find_entry_by_id = find_by_id;
    // Makes a fatal stop throw host_fatal_error, which the entry point catches; without it a stop
    // would not return there.
    host_fatal_throw(true);
}

// A set file of its own per input: one that a stop left in use stays open.
VirtualFile *write_set(const std::vector<std::vector<uint8_t>> &records, std::string *native) {
    PStringBuffer path;
    // The native path is filled in before anything can fail, so the caller can remove the file
    // even when this returns null.
    const std::string name = "set" + std::to_string(g_serial++);
    *native = g_dir + "/" + name;
    const std::string volume_path = "Fuzz:" + name;
    path[0] = static_cast<uint8_t>(volume_path.size());
    std::memcpy(path + 1, volume_path.data(), volume_path.size());
    if (star_create(path, static_cast<int32_t>(records.size()), fourcc("SETT"), 0)) return nullptr;
    StarFile s{};
    if (star_open(path, &s)) return nullptr;
    for (const std::vector<uint8_t> &d : records) {
        int32_t n = -1;
        star_add_record_bytes(&s, &n, d.data(), static_cast<int32_t>(d.size()));
    }
    star_close(&s);
    VirtualFile *f = nullptr;
    return virt_open_file(path, &f) == 0 ? f : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setup_once();
    Reader in{data, size};
    const uint8_t views_byte = in.byte();
    std::vector<uint8_t> scene = with_header("SCEN", in.chunk());
    // Braced initialisers are evaluated left to right, so the chunks are read in a fixed order:
    // left, right, ahead.
    std::vector<uint8_t> roads[3] = {with_header("CMOV", in.chunk()), with_header("CMOV", in.chunk()),
                                     with_header("CMOV", in.chunk())};
    if (!accepted(scene, rsrc_check_scen)) return 0;
    for (std::vector<uint8_t> &r : roads) {
        if (!accepted(r, rsrc_check_cmov)) return 0;
        tame(r);
    }
    const int32_t views = le_load_i32(&scene[72]);
    for (int32_t i = 0; i < views && 76 + 56 * (i + 1) <= static_cast<int32_t>(scene.size()); ++i) {
        uint8_t *v = &scene[static_cast<size_t>(76 + 56 * i)];
        // Views are 56 bytes each from offset 76. An odd value here becomes the ahead road and an
        // even one no road, so ids lead to records that exist.
        le_store_i32(v + 4, le_load_i32(v + 4) & 1 ? AHEAD : 0);
        le_store_i32(v + 36, 0);
        // The name's length byte is held to 15 because name and length together are copied as 16
        // bytes into set.view below.
        v[40] = std::min<uint8_t>(v[40], 15);
    }
    // The picture is the same for every input, so it is encoded once and kept.
    static std::vector<uint8_t> picture;
    if (picture.empty()) {
        StepImage p;
        p.width = p.height = 16;
        p.pixels.assign(256, 1);
        std::string why;
        step_encode(p, nullptr, StepCoding::literal, nullptr, &picture, &why);
    }
    // Unused ids get a bare header, which keeps each record's number equal to its position.
    std::vector<std::vector<uint8_t>> records(14, with_header("NONE", {}));
    records[PICTURE] = picture;
    records[SCENE] = scene;
    records[LEFT] = roads[0];
    records[RIGHT] = roads[1];
    records[AHEAD] = roads[2];
    std::string native;
    VirtualFile *f = write_set(records, &native);
    if (!f) {
        unlink(native.c_str());
        return 0;
    }

    // The view is restarted for each input so that nothing from the previous travel carries over.
    high_shutdown();
    high_init();
    rave_init_stage();
    SetRecord set{};
    set.open = 1;
    set.visible = 1;
    set.file_id = static_cast<uint32_t>(f->id);
    set.top = 8;
    set.left = 8;
    set.width = 16;
    set.height = 16;
    set.scene[0] = 1;
    set.scene[1] = 'S';
    // The view entered is the one the input names (a name the scene may
    // not have).
    const int32_t first = views_byte % 4;
    // With views_byte 6 the view is 6 % 4 = 2, and its name is copied from 76 + 112 + 40 = 228. If
    // the scene has no such view, set.view stays empty.
    if (first < views && 76 + 56 * (first + 1) <= static_cast<int32_t>(scene.size()))
        std::memcpy(set.view, &scene[static_cast<size_t>(76 + 56 * first + 40)], 16);
    runt_put_set(&set);
    try {
        rave_open_set_view();
        rave_enter_scene(set.scene, set.view);
        // One byte is one action, with a cap of 200 to bound the time per input.
        for (int step = 0; step < 200 && in.at < in.n; ++step) {
            const uint8_t action = in.byte();
            switch (action % 8) {
            // Division comes before the remainder, giving roads 1 to 3: action 40 gives 40 / 8 =
            // 5, 5 % 3 = 2, so road 3.
            case 0: rave_follow_road(static_cast<int16_t>(1 + action / 8 % 3)); break;
            case 1: rave_launch_road(AHEAD, action / 8); break;
            case 2: rave_cancel_launched_road(); break;
            case 3: rave_ensure_scene_shown(); break;
            // Four of the eight action values land here, so about half of random actions advance a
            // frame and let travel move on.
            default: rave_update_frame(); break;
            }
        }
    } catch (const host_fatal_error &) {
        // A stop through the fatal reporter: travel ended there.
    }
    // Reached after a normal end and after a caught stop alike. The stage goes first, then queued
    // work on the file, then the file itself; it is deleted only if closing succeeds, since a stop
    // may leave it in use.
    rave_shutdown_stage();
    hotf_forget_file(f);
    if (virt_close_file(f) == 0) unlink(native.c_str());
    return 0;
}
