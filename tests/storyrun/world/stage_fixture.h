#pragma once
// The Stage fixture: the World fixture with stage files written by the
// stage writer, real 'STEP' pictures (each carrying its own tag in palette
// entry 255, so that a decode tells which picture it was), the pictures'
// decoder put back behind a log, and a log of every resource the cache was
// asked for.
#include "world_fixture.h"

#include "../platform/pdra_ports.h"
#include "panorama/step.h"
#include "platform/hotf.h"
#include "stage_writer.h"
#include "step_writer.h"
#include "world/flat.h"

inline std::vector<uint32_t> g_decoded;  // the tags of the pictures decoded, in order
struct StageGet {
    int32_t file;
    ResourceId id;
    int16_t how;
};
inline std::vector<StageGet> g_gets;

// Colours of the test palette: index i is 0x111111 * i for i < 16.
inline uint32_t stage_rgb(int i) { return 0x111111u * static_cast<uint32_t>(i); }

// A width x height picture of index `fill` with some pixels set, tagged
// `tag` (palette entry 255), coded against `previous` when given.
struct StageDot {
    int x, y, index;
};
inline StepImage stage_image(int width, int height, int fill, std::vector<StageDot> dots, uint32_t tag) {
    StepImage im;
    im.width = width;
    im.height = height;
    for (int i = 0; i < 16; i++) im.palette[i] = stage_rgb(i);
    im.palette[255] = tag;
    im.pixels.assign(size_t(width) * size_t(height), static_cast<uint8_t>(fill));
    for (const StageDot &d : dots) im.pixels[size_t(d.y) * size_t(width) + size_t(d.x)] = static_cast<uint8_t>(d.index);
    return im;
}
inline std::vector<uint8_t> stage_encode(const StepImage &im, const StepImage *previous = nullptr) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(step_encode(im, previous, previous ? StepCoding::delta : StepCoding::literal, nullptr, &out, &error))
        << error;
    return out;
}

inline StageFlatSpec stage_flat(const char *name, bool full, std::vector<uint8_t> picture,
                                const std::string &script = "") {
    StageFlatSpec f;
    f.name = name;
    f.full = full;
    f.picture = std::move(picture);
    f.script = world_compile(script);
    return f;
}

class Stage : public World {
protected:
    void SetUp() override {
        World::SetUp();
        g_decoded.clear();
        g_gets.clear();
        sphr_services.step_check_resource = step_check_resource;
        sphr_services.step_decode = [](MemHandle h, uint32_t palette[256], Bitmap8 *out) {
            step_decode(h, palette, out);
            g_decoded.push_back(palette[255]);
        };
        virt_set_get_hook([](VirtualFile *f, ResourceId id, int16_t how) { g_gets.push_back({f->id, id, how}); });
    }
    void TearDown() override {
        virt_set_get_hook(nullptr);
        World::TearDown();
        if (queue) hotf_free_queue();
    }

    void stage_file(const std::string &file, const StageFileSpec &spec,
                    const std::vector<std::string> &patches = {}) {
        std::vector<std::vector<uint8_t>> resources;
        std::string error;
        ASSERT_TRUE(title_build_stage_file(spec, &resources, &error)) << error;
        for (const std::string &p : patches) ASSERT_TRUE(title_apply_patch(p, &resources, &error)) << error;
        ASSERT_TRUE(title_write_star_file(dir / file, fourcc("STAG"), fourcc("S5RT"), resources, &error)) << error;
    }

    // The stage port's size, as the boot file gives it.
    static void port_size(int16_t width, int16_t height) {
        runt_state.width = width;
        runt_state.height = height;
        runt_state.bounds = Rect{0, 0, height, width};
    }

    void start_queue() {
        ASSERT_EQ(hotf_init_queue(1 << 20), 0);
        queue = true;
    }

    // Ids the stage file was asked for since the last clear, by how.
    std::vector<ResourceId> gets(int16_t how) const {
        std::vector<ResourceId> out;
        VirtualFile *f = flat_open_file();
        for (const StageGet &g : g_gets)
            if (g.how == how && f && g.file == f->id) out.push_back(g.id);
        return out;
    }

    bool queue = false;
};
