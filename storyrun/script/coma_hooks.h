#pragma once
// What the general statements and the system functions need of the engine
// and of the subsystems above the script core: the stage window and the
// engine state record, the frame update with walks, loops and crickets, the
// movie players and the CD-to-disk file cache. Each is a table of function
// pointers that its one owner fills when it is installed; until then the
// defaults answer as an engine without that subsystem would (nothing to
// stop, no movie player). The stage view is reached through rave_services
// and sprite_services (platform/services.h); full screen and port drawing
// are platform calls.
#include <cstdint>

#include "script_types.h"

struct DrawPort;
struct ColorTransform;

// Window event codes the statements send to the stage window.
enum : int16_t { COMA_WEV_BEGIN_DRAWING = 5, COMA_WEV_MOVED = 7 };

struct ComaEngineOps {
    DrawPort *(*stage_port)(void);  // null while there is no stage window
    int32_t (*get_framerate)(void);
    void (*set_framerate)(int32_t value);
    int32_t (*frame_counter)(void);
    void (*add_effect_depth)(int16_t delta);
    void (*clear_movie_flags)(void);
    // 0 modifiers, 1 tick, 2 mouse button of the last stage event.
    int32_t (*event_info)(int16_t which);
    void (*stage_geometry)(int16_t *depth, int16_t *width, int16_t *height);
    // Shows the (possibly new) program caption in the main window's caption.
    void (*refresh_caption)(void);
    void (*stage_window_event)(int16_t code);
};

struct ComaWorldOps {
    ScriptError (*frame_update)(void);
    // Names are passed as the script gave them; "all" means every one.
    void (*stop_walk)(const PString *name);
    void (*stop_loop)(const PString *kind, const PString *name);
    void (*stop_cricket)(const PString *name);
    void (*pause_walk)(const PString *name, bool paused);
    void (*pause_loop)(const PString *kind, const PString *name, bool paused);
    void (*pause_cricket)(const PString *name, bool paused);
    void (*clear_puppet_skip)(void);
    // Frees and remakes an open set's panorama tile cache for new geometry.
    void (*remake_tile_cache)(void);
};

enum ComaMoviePlayer : int16_t { COMA_MOVIE_DVD, COMA_MOVIE_MPEG, COMA_MOVIE_ACTIVE };

struct ComaMovieRequest {
    const PString *path;    // the full path found on a volume slot
    const PString *player;  // DVD player name
    int32_t from, to;
    int32_t point;          // packed Point; (-1000, -1000) centres the movie
    int32_t size;           // 0 natural
    int32_t abort_mode;     // 1 Escape or space, 2 also a mouse button
    PString *message;       // the player's message goes here (the result text)
};

struct ComaMovieOps {
    bool (*play)(ComaMoviePlayer player, const ComaMovieRequest *request);
};

struct ComaFileOps {
    // Copies a file of the title's volumes to the local disk.
    bool (*copy_to_local)(const PString *source, const PString *local, bool first, bool second);
};

extern ComaEngineOps coma_engine;
extern ComaWorldOps coma_world;
extern ComaMovieOps coma_movies;
extern ComaFileOps coma_files;

// Puts every table back to its defaults (start-up and tests).
void coma_reset_ops();

// The result text that statements and functions overwrite with a side
// result and that the getter `result` returns.
PString *coma_result_text();
void coma_set_result(const char *text);

// The profile timers 1..10 (milliseconds; 0 until started).
int32_t coma_profile_start(int16_t timer);
void coma_set_profile_start(int16_t timer, int32_t ms);

// The text-strings buffer of the text-file statements: lines separated by CR.
MemHandle coma_text_buffer();
int32_t coma_text_length();
// Frees it (when the boot file closes).
void coma_free_text_buffer();

// Light groups.
enum : int16_t { LIGHT_DEFAULT, LIGHT_SCREEN, LIGHT_STAGE, LIGHT_SET, LIGHT_MOVIE, LIGHT_PUPPET, LIGHT_UNKNOWN };
int16_t coma_light_group_by_name(const PString *name);
void coma_light_group_name(int16_t group, PString *out);
// The node and transform of light groups 1..5 while a title is open (they
// live in the 'RUNT' record); node -1 and no transform otherwise.
void coma_get_light_group(int16_t group, int32_t *node, ColorTransform **transform);
ScriptError coma_set_group_brightness(int16_t group, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                                      int32_t *count);
ScriptError coma_set_group_contrast(int16_t group, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                                    int32_t *count);
// The getters beside them: one number argument, the channel 1..3 (14 when
// not a number, 10 out of range or while the group has no colour values);
// brightness is the channel's offset, contrast 128 less its gain.
ScriptError funx_get_group_brightness(int16_t group, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                                      ScriptValue *out, int32_t *count);
ScriptError funx_get_group_contrast(int16_t group, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                                    ScriptValue *out, int32_t *count);
// Registers a group's two light words: each is a statement that sets the
// group's values and a function that reads them.
void coma_register_light_words(int16_t group, int16_t brightness_word, int16_t contrast_word);
void coma_set_brightness_values(ColorTransform *t, int32_t r, int32_t g, int32_t b);
void coma_set_contrast_values(ColorTransform *t, int32_t r, int32_t g, int32_t b);
