#pragma once
// The Sets fixture: the World fixture with set files written by the set
// writer. garden() is the fixture set: two still scenes of four views
// (0, 90, 180 and 270 degrees), a node without panorama, three roads of 6
// to 8 frames (one with both ends at the node), three plain stars and a
// path star of five points, overlapping paintings and two quads. Every
// scene and the set log their messages with message(); the tests read
// them with messages() and the stage view's calls with the recorder.
#include "runt_areas.h"
#include "set_writer.h"
#include "world/scen.h"
#include "world_fixture.h"

constexpr int32_t kQuarter = 0x400000;

inline std::string scen_logger(const std::string &extra = "") {
    std::string s;
    for (const char *h : {"openscene", "closescene", "endroad", "openset", "closeset"})
        s += std::string("code ") + h + "()\nmessage(\"" + h + " \" @ me)\nendcode\n";
    return s + extra;
}

inline SetPaintingSpec scen_painting(const std::string &name, int16_t top, int16_t left, int16_t bottom,
                                     int16_t right, const std::string &script = "") {
    SetPaintingSpec p;
    p.name = name;
    p.top = top, p.left = left, p.bottom = bottom, p.right = right;
    p.script = world_compile(script);
    return p;
}

inline SetStillSpec scen_still(const std::string &name, int32_t x, const std::string &script = scen_logger()) {
    SetStillSpec s;
    s.name = name;
    s.x = x, s.y = 0, s.z = 50;
    s.script = world_compile(script);
    const char *names[] = {"north", "east", "south", "west"};
    for (int i = 0; i < 4; i++) {
        SetViewSpec v;
        v.name = names[i];
        v.heading = i * kQuarter;
        s.views.push_back(v);
    }
    return s;
}

// A road's frames from one end to the other along x, heading `heading`.
inline std::vector<SetFrameSpec> scen_frames(int n, int32_t x0, int32_t step, int32_t heading, int32_t z = 150) {
    std::vector<SetFrameSpec> f(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        f[static_cast<size_t>(i)].x = x0 + step * i;
        f[static_cast<size_t>(i)].y = 10;
        f[static_cast<size_t>(i)].z = z;
        f[static_cast<size_t>(i)].heading = heading;
        f[static_cast<size_t>(i)].pitch = 7;
        f[static_cast<size_t>(i)].fov = kQuarter + i;
    }
    return f;
}

inline SetRoadSpec scen_road(const std::string &name, int32_t from, int32_t to, int frames, int32_t heading_out,
                             int32_t heading_back, const std::string &forward_to = "",
                             const std::string &back_to = "") {
    SetRoadSpec r;
    r.name = name;
    r.from = from, r.to = to;
    r.forward_to = forward_to, r.back_to = back_to;
    r.forward = scen_frames(frames, 0, 100, heading_out);
    r.back = scen_frames(frames, 100 * (frames - 1), -100, heading_back);
    return r;
}

inline SetFileSpec scen_garden() {
    SetFileSpec s;
    s.name = "Garden";
    s.script = world_compile(scen_logger("code setonly()\nmessage(\"setonly \" @ me @ \" \" @ target)\nendcode\n"
                                          "code setval()\nmessage(\"setval \" @ me @ \" \" @ target)\nreturn 7\nendcode\n"));
    s.left = 10, s.top = 20, s.width = 320, s.height = 240;
    s.depth_steps = 16, s.eye_advance = 11, s.far_distance = 160000, s.further = 40;
    s.scene = "Hall", s.view = "north";
    s.stills = {scen_still("Hall", 0), scen_still("Porch", 500)};
    // Overlapping paintings on the hall's north view.
    s.stills[0].views[0].paintings = {scen_painting("Map", 10, 10, 100, 100, "code look()\nmessage(\"map \" @ me @ \" \" @ target)\nendcode\n"),
                                      scen_painting("Clock", 50, 50, 150, 150)};
    s.stills[1].views[0].ahead = "Drive";
    SetNodeSpec pond;
    pond.name = "Pond";
    pond.x = 1000, pond.y = 2000, pond.z = 30;
    pond.number = 1;
    pond.script = world_compile(scen_logger());
    pond.paintings = {scen_painting("Lily", 0, 0, 40, 40)};
    s.nodes = {pond};
    s.roads = {scen_road("Path", 1, 1, 6, kQuarter, 3 * kQuarter), scen_road("Lane", 1, 7, 7, 0x100000, 0x900000, "Hall"),
               scen_road("Drive", 8, 1, 8, 0x200000, 0xA00000, "", "Porch")};
    SetStarSpec gate, well, tree, door;
    gate.name = "Gate", gate.x = 10, gate.y = 20, gate.z = 30;
    well.name = "Well", well.x = -5, well.y = 6, well.z = 0;
    tree.name = "Tree", tree.x = 70, tree.y = 80, tree.z = 90;
    door.name = "Door", door.end = "Stair";
    door.path = {{0, 0, 0}, {30, 40, 0}, {30, 40, 120}, {60, 80, 120}, {60, 80, 0}};
    s.stars = {gate, well, tree, door};
    SetQuadSpec sign, board;
    sign.name = "Sign", sign.x = 100, sign.y = 200, sign.z = 30, sign.width = 40, sign.height = 20;
    sign.script = world_compile("code read()\nmessage(\"sign \" @ me @ \" \" @ target)\nendcode\n");
    board.name = "Board", board.x = 300, board.y = 400, board.z = 50, board.turn_y = 0.5, board.width = 60, board.height = 30;
    s.quads = {sign, board};
    return s;
}

// The set helpers over a fixture of the World family: World itself, or the
// Stage fixture where a test needs stages and sets together.
template <class Base>
class SetsOver : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        world_install_services();   // the set's finds for actors and props too
        this->rec.cache_bytes = 134672 * 12;
        this->rec.view_bytes = 5000;
    }

    // Writes a set file; `patches` change the built resources first.
    void set_file(const std::string &file, const SetFileSpec &spec, const std::vector<std::string> &patches = {}) {
        std::vector<std::vector<uint8_t>> resources;
        std::string error;
        ASSERT_TRUE(title_build_set_file(spec, &resources, &error)) << error;
        for (const std::string &p : patches) ASSERT_TRUE(title_apply_patch(p, &resources, &error)) << error;
        ASSERT_TRUE(title_write_star_file(this->dir / file, fourcc("SETT"), fourcc("S5RT"), resources, &error)) << error;
    }

    // The garden set written and a title whose handler t() runs `body`,
    // with further handlers; opened with the set when `open` is given.
    ScriptError garden_title(const std::string &more = "", const std::string &post = "") {
        set_file("garden.sett", scen_garden());
        this->title("code open()\nopensetfile(\"garden\")\nendcode\n" + more, post);
        return this->send("open()");
    }

    SetRecord set() {
        SetRecord s{};
        runt_get_set(&s);
        return s;
    }
    static std::string name_of(const uint8_t *n) { return std::string(reinterpret_cast<const char *>(n + 1), n[0]); }

    void clear() {
        g_world_messages.clear();
        this->rec.calls.clear();
    }

    // The recorder's calls that start with one of the prefixes.
    std::string calls(std::initializer_list<const char *> prefixes) const {
        std::string all;
        for (const std::string &c : this->rec.calls)
            for (const char *p : prefixes)
                if (c.rfind(p, 0) == 0) {
                    all += (all.empty() ? "" : "; ") + c;
                    break;
                }
        return all;
    }
};

using Sets = SetsOver<World>;
