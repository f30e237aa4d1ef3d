#pragma once
// Script-runtime state shared with the engine main and the general
// statements: the quit flag, `keyaborts`, the first error of an event.
#include <cstddef>
#include <cstdint>

#include "script_types.h"

struct VirtualFile;

// 0 run, 1 quit, 2 close the boot file and open the boot path again.
extern int16_t runt_quit_flag;
// When set, Escape held down stops running handlers with 53.
extern int16_t runt_keyaborts;

// Keeps a copy of ctx when its result is above 0 and no error is pending.
void runt_keep_first_error(const ScriptContext *ctx);
bool runt_error_pending();
// The kept context (meaningful while an error is pending or after it was
// shown); clearing drops the pending flag.
const ScriptContext *runt_kept_error();
void runt_clear_pending_error();
// The text shown for a script error (string-table entry 1100 + n).
const char *runt_error_text(int16_t error);

// --- the compiled-script cache ---
typedef int32_t ResourceId;

struct ScriptCacheEntry {
    VirtualFile *file;
    int32_t script_id;
    int32_t stamp;  // use counter at the last fetch (least recently used = smallest)
    MemHandle handle;
    int16_t use_count;
    int16_t drop;  // the file was closed: freed at an idle pass
    int32_t file_id;
    uint8_t spare[8];
};

enum { RUNT_CACHE_ZONE_SIZE = 614400, RUNT_SCRIPT_ROOM = 10000, RUNT_MESSAGE_ROOM = 20000, RUNT_CACHE_KEEP = 100 };

void runt_init_cache();
void runt_free_cache();
MemHandle runt_get_script(VirtualFile *file, ResourceId id);
void runt_release_script(MemHandle h);
void runt_evict_script();
ScriptError runt_compile_message(const uint8_t *text, int32_t length, MemHandle *out, int32_t *error_offset);
void runt_free_message(MemHandle h);
int16_t runt_drop_file_scripts(VirtualFile *file);
void runt_message_handler_name(const uint8_t *message, uint8_t *out);
// The idle pass's upkeep: every entry must be out of use; frees the first
// entry marked for dropping; evicts one when more than 100 remain.
void runt_cache_upkeep();
// Whether the upkeep has more to do (an entry to free or to evict): it does
// one a pass.
bool runt_cache_upkeep_pending();
// For tests and the debugger.
int32_t runt_cache_count();
const ScriptCacheEntry *runt_cache_entry(int32_t i);
MemZone *runt_cache_zone();
// Adds a copy of already-fetched script data as a cache entry (the fetch's
// last step); used by runt_get_script.
MemHandle runt_cache_add(VirtualFile *file, ResourceId id, int32_t file_id, const uint8_t *data, int32_t size);

// Fetching a script again without looking it up. The generation changes
// with every entry added, removed or marked for dropping; while it reads
// the same, the index of an entry found before (runt_cache_index of its
// handle) still holds that entry, and runt_refetch_script(index) does what
// runt_get_script of its file and id would: one more use, stamped now.
uint32_t runt_cache_generation();
int32_t runt_cache_index(MemHandle h);
MemHandle runt_refetch_script(int32_t i);
// runt_release_script(h) for a script last found at entry i: the entry is
// taken when it still holds h, else h is looked up as usual (a handler may
// have moved entries meanwhile).
void runt_release_script_at(int32_t i, MemHandle h);
// The same for n scripts at once (a chain's).
void runt_refetch_scripts(const int32_t *entries, int32_t n, MemHandle *handles);
void runt_release_scripts_at(const int32_t *entries, const MemHandle *handles, int32_t n);

// Cache internals shared with the fetch step.
ScriptCacheEntry *runt_cache_find(VirtualFile *file, ResourceId id);
int32_t runt_cache_next_stamp();
// Ends the cache (runt_free_cache) and removes its close hook, so a test or
// a tool can start it again.
void runt_stop_cache();

// --- volume slots and the mounted CD ---
void runt_init_volume_slots();
// Every slot becomes the boot file's folder (its path up to and including
// the last ':'); the mounted CD is forgotten. Called when a boot file opens.
void runt_fill_volume_slots(const uint8_t *boot_path);
void runt_get_volume_path(int16_t slot, uint8_t *out);
void runt_set_volume_path(int16_t slot, const uint8_t *path);
// Resolves a file name of a type through slots 1 to 8 into its full path:
// 0, 41 (no memory), 42 (nowhere), 48 (another type's extension), 49 (in use).
ScriptError runt_find_file(uint8_t *name, FourCharCode type);
bool runt_file_on_mounted_cd(VirtualFile *file);
bool runt_file_on_mounted_cd_path(const uint8_t *path);
void runt_note_open_file(VirtualFile *file);
void runt_note_open_file_path(const uint8_t *path);
void runt_mount_cd(const uint8_t *name, int16_t mode);
const uint8_t *runt_mounted_cd();
// Shows a note to the user (an information box by default).
extern void (*runt_note_hook)(const uint8_t *text);

// The object kinds whose open files keep the mounted CD in place. Each kind
// registers a query that gives true and the path of one of its open files on
// the mounted CD (runt_file_on_mounted_cd tells), or false.
enum RuntCdFileKind { RUNT_CD_CAST, RUNT_CD_SHOP, RUNT_CD_TRACK, RUNT_CD_SET, RUNT_CD_STAGE, RUNT_CD_PUPPET,
                      RUNT_CD_FILE_KINDS };
typedef bool (*RuntCdFileQuery)(uint8_t *path_out);
void runt_set_cd_file_query(int kind, RuntCdFileQuery query);
// Empties and restarts the CD-to-disk file cache when the mounted CD changes.
void runt_set_disk_cache_reset_hook(void (*hook)());
// Gives true and the source path on the CD of a disk copy made by the
// CD-to-disk file cache.
void runt_set_disk_copy_source_hook(bool (*hook)(const uint8_t *path, uint8_t *source));
// Registers `mountedcd` (setter and getter).
void runt_register_volume_handlers();

// --- the engine state record 'RUNT' and the boot file ---
// The record a save game stores byte for byte: 612 bytes, little-endian,
// laid out as on disk. Where the original kept a pointer or a handle, ours
// keeps a 32-bit id (the boot file's VirtualFile id, a colour-transform node,
// an object table's slot in runt_table_handle) that is re-established on
// load. Records of later subsystems (stage, set, puppet, camera) are kept as
// their raw bytes here; their owners give them structure.
#pragma pack(push, 1)
struct RuntLight {
    int16_t gain_red, gain_green, gain_blue;
    int16_t offset_red, offset_green, offset_blue;
};
struct RuntTable {
    uint32_t handle_id;  // slot + 1 in runt_table_handle, 0 for none
    int32_t count;
};
struct RuntState {
    uint32_t version;        // 0x50000
    FourCharCode tag;        // 'RUNT'
    uint8_t zero[16];
    int16_t depth;           // 16 or 32
    int16_t width, height;   // the stage
    int16_t offset_v, offset_h;  // the stage's offsets in the stage window
    Rect bounds;             // {0, 0, height, width}
    uint32_t boot_file_id;
    RuntLight screen_light;
    int32_t screen_node;
    int16_t effect_depth;
    int16_t keyaborts;
    int32_t frame_counter;
    int32_t framerate;
    int16_t movie_flags;
    RuntLight movie_light;
    int32_t movie_node;
    RuntTable actors, casts, props, shops, tracks;
    uint8_t stage[60];
    RuntLight stage_light;
    int32_t stage_node;
    uint8_t set[116];
    RuntLight set_light;
    int32_t set_node;
    int32_t panorama[4];
    uint8_t puppet[168];
    RuntLight puppet_light;
    int32_t puppet_node;
    uint8_t camera[72];
};
#pragma pack(pop)
static_assert(sizeof(RuntState) == 612, "'RUNT' is a 612-byte record");
static_assert(offsetof(RuntState, depth) == 24 && offsetof(RuntState, bounds) == 34);
static_assert(offsetof(RuntState, boot_file_id) == 42 && offsetof(RuntState, screen_node) == 58);
static_assert(offsetof(RuntState, effect_depth) == 62 && offsetof(RuntState, movie_flags) == 74);
static_assert(offsetof(RuntState, movie_node) == 88 && offsetof(RuntState, actors) == 92);
static_assert(offsetof(RuntState, tracks) == 124 && offsetof(RuntState, stage) == 132);
static_assert(offsetof(RuntState, stage_node) == 204 && offsetof(RuntState, set) == 208);
static_assert(offsetof(RuntState, set_node) == 336 && offsetof(RuntState, panorama) == 340);
static_assert(offsetof(RuntState, puppet) == 356 && offsetof(RuntState, puppet_node) == 536);
static_assert(offsetof(RuntState, camera) == 540);

extern RuntState runt_state;
// The five object tables (actors, casts, props, shops, tracks), by slot.
enum { RUNT_TABLE_COUNT = 5 };
// Read in line by the object finds of every send; runt_record.cpp alone sets
// them.
extern MemHandle runt_tables[RUNT_TABLE_COUNT];
extern bool runt_state_made;
inline MemHandle runt_table_handle(int32_t slot) {
    return slot >= 0 && slot < RUNT_TABLE_COUNT ? runt_tables[slot] : nullptr;
}
// The record's bytes as stored (little-endian, field by field).
void runt_state_to_bytes(const RuntState *s, uint8_t out[612]);
// The record from its stored bytes, every field as stored: ids and counts
// are the saved ones, for the caller to re-establish or clear.
void runt_state_from_bytes(const uint8_t in[612], RuntState *s);

// The object kinds of a title, and the steps that close them when the title
// ends. Each kind's owner sets its steps when it is installed; the engine
// runs them in this order (an unset step does nothing):
//   close messages: casts (with their actors), shops (with their props),
//     set, stage, puppet;
//   disposal: actors, casts, props, shops, tracks, set, stage, puppet.
enum RuntObjectKind {
    RUNT_ACTORS, RUNT_CASTS, RUNT_PROPS, RUNT_SHOPS, RUNT_TRACKS, RUNT_SET, RUNT_STAGE, RUNT_PUPPET,
    RUNT_OBJECT_KINDS
};
typedef void (*RuntObjectStep)(void);
// A close step for a kind that sends no close messages (actors, props,
// tracks), or a kind out of range, is a logic error (ERR_LOGIC).
void runt_set_close_step(int kind, RuntObjectStep step);
void runt_set_dispose_step(int kind, RuntObjectStep step);
// Run the set steps in the order above.
void runt_run_close_steps();
void runt_run_dispose_steps();

// The open boot file (null while none is open); the engine opens and closes
// it, the senders reach its scripts.
extern VirtualFile *runt_boot_file;
// Fills the record for a fresh title: the light groups' colour-transform
// nodes and empty object tables. runt_free_state gives them back when the
// title closes; runt_state_open tells whether a title's record is made.
void runt_init_state();
void runt_free_state();
inline bool runt_state_open() { return runt_state_made; }

// Message senders to the boot chain (boot script, post script), the post
// chain and the server chain (server script, post script).
ScriptError runt_send_to_boot(ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                              int32_t *count);
ScriptError runt_send_to_post(ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                              int32_t *count);
ScriptError runt_send_to_server(ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                                int32_t *count);
// Compile a message text and deliver it with a pseudo-context caller.
ScriptError runt_send_text_to_boot(const uint8_t *text);
// Whether a script of the boot chain has a handler for the message text
// (a PString such as "idle()"); false without a boot file or when the text
// does not compile.
bool runt_boot_chain_handles(const uint8_t *text);
ScriptError runt_send_text_to_server(const uint8_t *text);
// Mail from another machine, to the server chain: sent only when the text
// is one call whose arguments are literals (numbers, texts, true, false;
// no calls, no variables) and a script of the chain has its handler;
// *err is then the handler's result.
enum RuntMailOutcome { RUNT_MAIL_SENT, RUNT_MAIL_NOT_LITERAL, RUNT_MAIL_NO_HANDLER };
RuntMailOutcome runt_send_mail_to_server(const uint8_t *text, ScriptError *err);
// Delivers name("text") to the boot chain, built as tokens so that every
// byte of the text reaches the handler as it is.
ScriptError runt_send_text_argument_to_boot(const char *handler, const uint8_t *text);
// Registers the senders and the script edit requests.
void runt_register_boot_handlers();
