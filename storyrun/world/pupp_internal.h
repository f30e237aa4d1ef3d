#pragma once
// Shared by the puppet module's files: a record of the puppet file held and
// locked for the span of a scope, the module's state and its fatal stop.
#include <cstdint>

#include "platform/mem.h"
#include "platform/virt.h"
#include "runt_areas.h"
#include "world/pupp.h"
#include "world/pupp_parse.h"

[[noreturn]] void pupp_fatal(int16_t code, int32_t line);

// A resource got from the puppet file with its check and locked while in
// scope; any failure of the cache is the module's fatal stop. Never held
// across a send.
struct PuppHeld {
    VirtualFile *f;
    ResourceId id;
    MemHandle h = nullptr;
    const uint8_t *p = nullptr;
    int32_t size = 0;
    PuppHeld(VirtualFile *file, ResourceId rid, ResourceCheckProc check) : f(file), id(rid) {
        const ResultCode r = virt_get_resource(f, id, &h, check);
        if (r) pupp_fatal(r, __LINE__);
        p = static_cast<const uint8_t *>(mem_lock_handle(h));
        size = mem_handle_size(h);
    }
    ~PuppHeld() {
        mem_unlock_handle(h);
        virt_release_resource(f, id);
    }
    PuppHeld(const PuppHeld &) = delete;
    PuppHeld &operator=(const PuppHeld &) = delete;
};

// The records of a puppet file by number.
enum : ResourceId { PUPP_PHED = 0, PUPP_PLYR = 1, PUPP_TALK = 2, PUPP_PAGE = 3 };

// The module's state beside the PuppetRecord.
struct PuppState {
    int16_t band = 0;                         // bevel band height, 0 or 120
    PuppetBevel bevel{};
    PuppetBevel previous{};
    int16_t queue[3] = {};
    int16_t queued = 0;
    int16_t grab = 0;
    // The current page and its held 'BASE' (-1 and 0 while none), and the
    // pictures of its layers loaded so far (kept until the page changes or
    // the puppet closes).
    int32_t page = -1;
    ResourceId base = 0;
    MemHandle pictures[PUPP_LAYERS][PUPP_LAYER_PICTURES] = {};
    ResourceId picture_ids[PUPP_LAYERS][PUPP_LAYER_PICTURES] = {};
};
PuppState &pupp_state(void);

// The open puppet's record and file: false when none is open.
bool pupp_current(PuppetRecord *r, VirtualFile **f);

// The master size of the boot file.
int16_t pupp_width(void);
int16_t pupp_height(void);
// The puppet area {0, 0, H - B, W}.
Rect pupp_area(void);
// True while the visual-effect statement holds screen updates.
bool pupp_updates_held(void);

// The pose to show at rest: the base pose, else pose 0.
int32_t pupp_base_pose(VirtualFile *f);

// Drawing steps shared with speech (pupp_draw.cpp).
// The animation is a held 'FRMR''s data.
void pupp_prepare_pose(VirtualFile *f, const uint8_t *anim, int32_t anim_size, int32_t pose);
void pupp_draw_animation_frame(VirtualFile *f, const uint8_t *anim, int32_t anim_size, int32_t previous,
                               int32_t frame, bool subtitle);
// Gets the 'BASE' of page and makes it current with empty slots.
void pupp_enter_page(VirtualFile *f, int32_t page);

// Sleeps until the tick t, through the platform's wait for a tick or a
// posted event.
void pupp_wait_until(Ticks t);
// One wait for the next tick or input. `hold`: time alone can end the
// caller's wait. False when, headless, the input is spent and only input
// could end it.
bool pupp_sleep(bool hold);
