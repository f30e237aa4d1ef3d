#pragma once
// The plug-in protocol shared by storyrun and its plug-ins (Reelhook): the
// parameter block of a selector and five typed slots, the slot types, the
// service numbers, the host callback and the plug-in's entry, the records a
// plug-in passes to services (Rect, Bitmap8, a port record) and the few
// DrawPort fields a plug-in reads. Besides the host library this is the only
// code the runtime and a plug-in share.
//
// The block keeps its shape (selector, then five slots of a type and a
// value; slots 1-4 carry arguments, slot 5 the result), but a slot's value is
// 64 bits wide so that pointers fit on a 64-bit build. How a value sits in
// the 64 bits:
//   PLUG_TYPE_INTEGER  an int32, sign-extended (readers take the low 32 bits)
//   PLUG_TYPE_POINT    the packed 32-bit Point word (v low, h high), zero-extended
//   pointers, handles, files, ports: the address, whole
//   the data of PLUG_SVC_RUN_ON_EVENT_THREAD: whole (it may carry a pointer)
#include <cstddef>
#include <cstdint>

enum : int16_t {
    PLUG_TYPE_NONE = 1000,
    PLUG_TYPE_INTEGER = 1001,  // int32 number (sign-extended into the value)
    PLUG_TYPE_STRING = 1002,   // pointer to a PString
    PLUG_TYPE_HANDLE = 1003,   // MemHandle
    PLUG_TYPE_FILE = 1004,     // pointer to a VirtualFile
    PLUG_TYPE_BITMAP = 1005,   // pointer to a Bitmap8
    PLUG_TYPE_PORT = 1006,     // pointer to a DrawPort
    PLUG_TYPE_RECT = 1007,     // pointer to a Rect
    PLUG_TYPE_POINTER = 1008,  // plain memory pointer
    PLUG_TYPE_POINT = 1010,    // a Point by value: v in the low 16 bits, h in the high 16
};

// Selectors sent to a plug-in.
enum : int16_t { PLUG_MSG_OPEN = 0, PLUG_MSG_CLOSE = 1, PLUG_MSG_RUN = 2 };

// Services a plug-in asks of the runtime, 500 to 563.
enum : int16_t {
    PLUG_SVC_COPY_BYTES = 500,
    PLUG_SVC_FREE_BYTES = 501,
    PLUG_SVC_HANDLE_SIZE = 502,
    PLUG_SVC_RESIZE_HANDLE = 503,
    PLUG_SVC_NEW_HANDLE = 504,
    PLUG_SVC_DISPOSE_HANDLE = 505,
    PLUG_SVC_LOCK_HANDLE = 506,
    PLUG_SVC_UNLOCK_HANDLE = 507,
    PLUG_SVC_COPY_HANDLE = 508,
    PLUG_SVC_RUN_SCRIPT_LINE = 509,
    PLUG_SVC_APPEND_STRING = 510,
    PLUG_SVC_COPY_STRING = 511,
    PLUG_SVC_STRING_TO_NUMBER = 512,
    PLUG_SVC_NUMBER_TO_STRING = 513,
    PLUG_SVC_FATAL = 514,
    PLUG_SVC_SAVE_FILE_DIALOG = 515,
    PLUG_SVC_OPEN_FILE_DIALOG = 516,
    PLUG_SVC_RESERVE_MEMORY = 517,
    PLUG_SVC_OPEN_FILE = 518,
    PLUG_SVC_CLOSE_FILE = 519,
    PLUG_SVC_GET_RESOURCE = 520,
    PLUG_SVC_RELEASE_RESOURCE = 521,
    PLUG_SVC_MARK_CHANGED = 522,
    PLUG_SVC_ADD_RESOURCE = 523,
    PLUG_SVC_DELETE_RESOURCE = 524,
    PLUG_SVC_NEW_BITMAP = 525,
    PLUG_SVC_FREE_BITMAP = 526,
    PLUG_SVC_OPEN_OFFSCREEN = 527,
    PLUG_SVC_CLOSE_PORT = 528,
    PLUG_SVC_COPY_PORT = 529,
    PLUG_SVC_COPY_TO_WINDOW = 530,
    PLUG_SVC_COPY_STAGE_PORT = 531,
    PLUG_SVC_TICKS = 532,
    PLUG_SVC_YIELD = 533,
    PLUG_SVC_RANDOM = 534,
    PLUG_SVC_ZERO_MEMORY = 535,
    PLUG_SVC_PROP_IMAGE = 536,
    PLUG_SVC_ACTOR_IMAGE = 537,
    PLUG_SVC_DRAW_SPRITE = 538,
    PLUG_SVC_SPRITE_BOUNDS = 539,
    PLUG_SVC_MOUSE_POINT = 540,
    PLUG_SVC_MOUSE_BUTTON = 541,
    PLUG_SVC_CREATE_STAR_FILE = 542,
    PLUG_SVC_DELETE_FILE = 543,
    PLUG_SVC_SAVE_GAME = 544,
    PLUG_SVC_LOAD_GAME = 545,
    PLUG_SVC_DRAW_STAGE_RECT = 546,
    PLUG_SVC_DRAW_SET_RECT = 547,
    PLUG_SVC_DISK_SPACE = 548,
    PLUG_SVC_FILE_STATUS = 549,
    PLUG_SVC_BEGIN_FRAME = 550,
    PLUG_SVC_END_FRAME = 551,
    PLUG_SVC_DISPLAY_FORMAT = 552,
    PLUG_SVC_SET_DOUBLE_BUFFER = 553,
    PLUG_SVC_STAGE_PORT = 554,
    PLUG_SVC_WINDOW_PORT = 555,
    PLUG_SVC_VOLUME_TO_NATIVE = 556,
    PLUG_SVC_NATIVE_TO_VOLUME = 557,
    PLUG_SVC_MAIN_WINDOW = 558,
    PLUG_SVC_RUN_ON_EVENT_THREAD = 559,
    PLUG_SVC_PRIMARY_SURFACE = 560,
    PLUG_SVC_BACK_SURFACE = 561,
    PLUG_SVC_SHOW_GDI_PAGE = 562,
    PLUG_SVC_SHOW_DRAW_PAGE = 563,
};
constexpr int16_t PLUG_SVC_FIRST = PLUG_SVC_COPY_BYTES;
constexpr int16_t PLUG_SVC_LAST = PLUG_SVC_SHOW_DRAW_PAGE;
constexpr int PLUG_SVC_COUNT = PLUG_SVC_LAST - PLUG_SVC_FIRST + 1;

struct PlugSlot {
    int16_t type;      // a PLUG_TYPE_ code
    int16_t pad[3];
    int64_t value;
};

constexpr int PLUG_SLOT_COUNT = 5;

struct PlugParamBlock {
    int16_t selector;  // PLUG_MSG_ or a service number
    int16_t pad[3];
    PlugSlot slots[PLUG_SLOT_COUNT];
};
static_assert(sizeof(PlugSlot) == 16, "a slot is a type and a 64-bit value");
static_assert(offsetof(PlugSlot, value) == 8, "the value follows the type");
static_assert(offsetof(PlugParamBlock, slots) == 8, "slots follow the selector");
static_assert(sizeof(PlugParamBlock) == 88, "a selector and five slots");

// The runtime's callback, passed on every call: the plug-in fills a block
// with a service number and its arguments; the answer is a ResultCode.
using PlugHostCallback = int16_t (*)(PlugParamBlock *block);

// The entry every plug-in exports under the name "PlugProc".
using PlugProcFn = int16_t (*)(PlugParamBlock *block, PlugHostCallback host);
constexpr char PLUG_PROC_NAME[] = "PlugProc";
extern "C" int16_t PlugProc(PlugParamBlock *block, PlugHostCallback host);

// The routine PLUG_SVC_RUN_ON_EVENT_THREAD runs (slot 1) with its data
// (slot 2); its result comes back in slot 5.
using PlugEventThreadRoutine = int32_t (*)(intptr_t data);

// A rectangle in pixels; bottom and right are exclusive.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(Rect) == 8);

// An 8-bit indexed bitmap: rows top first, stride bytes each (the width
// rounded up to a multiple of 4), one palette index per pixel.
struct Bitmap8 {
    int16_t height;
    int16_t stride;
    uint8_t *pixels;
};

// Room for a port: a plug-in that asks for an offscreen port
// (PLUG_SVC_OPEN_OFFSCREEN) or a copy of the stage port's record
// (PLUG_SVC_COPY_STAGE_PORT) passes one of these, which the runtime fills
// with its own port record. The runtime checks that its record fits.
constexpr size_t PLUG_PORT_RECORD_SIZE = 1024;
constexpr size_t PLUG_PORT_RECORD_ALIGN = 16;
struct alignas(PLUG_PORT_RECORD_ALIGN) PlugPortRecord {
    unsigned char bytes[PLUG_PORT_RECORD_SIZE];
};

// The DrawPort fields a plug-in reads: where the port's client area starts,
// in port coordinates, and the client size in pixels. They lead the runtime's
// DrawPort record, whose header asserts the offsets.
constexpr size_t PLUG_PORT_ORIGIN_V_OFFSET = 0;
constexpr size_t PLUG_PORT_ORIGIN_H_OFFSET = 2;
constexpr size_t PLUG_PORT_HEIGHT_OFFSET = 4;
constexpr size_t PLUG_PORT_WIDTH_OFFSET = 6;

inline int16_t plug_port_field(const void *draw_port, size_t offset) {
    int16_t v;
    __builtin_memcpy(&v, static_cast<const char *>(draw_port) + offset, sizeof v);
    return v;
}
inline int16_t plug_port_origin_v(const void *p) { return plug_port_field(p, PLUG_PORT_ORIGIN_V_OFFSET); }
inline int16_t plug_port_origin_h(const void *p) { return plug_port_field(p, PLUG_PORT_ORIGIN_H_OFFSET); }
inline int16_t plug_port_height(const void *p) { return plug_port_field(p, PLUG_PORT_HEIGHT_OFFSET); }
inline int16_t plug_port_width(const void *p) { return plug_port_field(p, PLUG_PORT_WIDTH_OFFSET); }

// Slot values: an integer is read from the low 32 bits of the value.
inline int32_t plug_slot_int(const PlugSlot &s) { return static_cast<int32_t>(static_cast<uint64_t>(s.value)); }
inline void plug_set_slot(PlugSlot &s, int16_t type, int64_t value) {
    s.type = type;
    s.pad[0] = s.pad[1] = s.pad[2] = 0;
    s.value = value;
}
inline void plug_set_int(PlugSlot &s, int32_t v) { plug_set_slot(s, PLUG_TYPE_INTEGER, v); }
inline void plug_set_pointer(PlugSlot &s, int16_t type, const void *p) {
    plug_set_slot(s, type, static_cast<int64_t>(reinterpret_cast<intptr_t>(p)));
}
template <class T>
inline T *plug_slot_pointer(const PlugSlot &s) {
    return reinterpret_cast<T *>(static_cast<intptr_t>(s.value));
}
// A block of the selector with every slot PLUG_TYPE_NONE.
inline void plug_clear_block(PlugParamBlock *b, int16_t selector) {
    __builtin_memset(b, 0, sizeof *b);
    b->selector = selector;
    for (PlugSlot &s : b->slots) s.type = PLUG_TYPE_NONE;
}
