#pragma once
// The plug-in protocol shared by storyrun and its plug-ins (Reelhook): the
// parameter block of a selector and five typed slots, the slot types, the
// host callback and the plug-in's entry, and the few DrawPort fields a
// plug-in reads. Besides the host library this is the only code the runtime
// and a plug-in share.
//
// The block keeps its shape (selector, then five slots of a type and a
// value; slots 1-4 carry arguments, slot 5 the result), but a slot's value is
// 64 bits wide so that pointers fit on a 64-bit build.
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
// Services a plug-in asks of the runtime are numbered from here.
constexpr int16_t PLUG_SVC_FIRST = 500;
constexpr int16_t PLUG_SVC_LAST = 563;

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
static_assert(offsetof(PlugParamBlock, slots) == 8, "slots follow the selector");
static_assert(sizeof(PlugParamBlock) == 88, "a selector and five slots");

// The runtime's callback, passed on every call: the plug-in fills a block
// with a service number and its arguments; the answer is a ResultCode.
using PlugHostCallback = int16_t (*)(PlugParamBlock *block);

// The entry every plug-in exports under the name "PlugProc".
using PlugProc = int16_t (*)(PlugParamBlock *block, PlugHostCallback host);
constexpr char PLUG_PROC_NAME[] = "PlugProc";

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
