// A plug-in for the host's tests, built in several variants (CMake gives
// each its name and faults):
//   TESTPLUG_NAME          the command name it answers to PLUG_MSG_OPEN
//   TESTPLUG_TAG           what the command "who" answers
//   TESTPLUG_OPEN_RESULT   its result to PLUG_MSG_OPEN (0)
//   TESTPLUG_CLOSE_RESULT  its result to PLUG_MSG_CLOSE (0)
//   TESTPLUG_CLOSE_ANSWERS sets slot 5 at PLUG_MSG_CLOSE
//   TESTPLUG_NO_ENTRY      exports its entry under another name
// PLUG_MSG_RUN with a text first argument naming a command:
//   "fail", n     answers n as its result
//   "none"        answers no value
//   "int", n      answers the number n
//   "text", s     answers s from a buffer it reuses on every call
//   "who"         answers TESTPLUG_TAG
//   "service", n  sends the host a block of selector n, every slot none,
//                 and answers "<status> <slot 5 type>"
// Otherwise it answers what it was given: each of the five slots as
// "type" or "type:value", texts as 'text' after touching the last byte of
// their 256-byte buffer (a smaller buffer trips the address checker).
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin_abi.h"

#ifndef TESTPLUG_NAME
#define TESTPLUG_NAME "echo"
#endif
#ifndef TESTPLUG_TAG
#define TESTPLUG_TAG "first"
#endif
#ifndef TESTPLUG_OPEN_RESULT
#define TESTPLUG_OPEN_RESULT 0
#endif
#ifndef TESTPLUG_CLOSE_RESULT
#define TESTPLUG_CLOSE_RESULT 0
#endif

namespace {

uint8_t g_name[64];
uint8_t g_answer[256];

void answer_text(PlugParamBlock *b, const std::string &text) {
    const size_t n = text.size() > 255 ? 255 : text.size();
    g_answer[0] = static_cast<uint8_t>(n);
    std::memcpy(g_answer + 1, text.data(), n);
    plug_set_pointer(b->slots[4], PLUG_TYPE_STRING, g_answer);
}

std::string text_of(const PlugSlot &s) {
    const uint8_t *p = plug_slot_pointer<const uint8_t>(s);
    return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
}

bool is_command(const PlugParamBlock *b, const char *word) {
    return b->slots[0].type == PLUG_TYPE_STRING && text_of(b->slots[0]) == word;
}

int16_t run(PlugParamBlock *b, PlugHostCallback host) {
    if (is_command(b, "fail")) return static_cast<int16_t>(plug_slot_int(b->slots[1]));
    if (is_command(b, "none")) return 0;
    if (is_command(b, "int")) {
        plug_set_int(b->slots[4], plug_slot_int(b->slots[1]));
        return 0;
    }
    if (is_command(b, "text")) {
        answer_text(b, text_of(b->slots[1]));
        return 0;
    }
    if (is_command(b, "who")) {
        answer_text(b, TESTPLUG_TAG);
        return 0;
    }
    if (is_command(b, "service")) {
        PlugParamBlock s;
        plug_clear_block(&s, static_cast<int16_t>(plug_slot_int(b->slots[1])));
        s.slots[4].type = PLUG_TYPE_INTEGER;  // the host must clear it
        const int16_t status = host(&s);
        answer_text(b, std::to_string(status) + " " + std::to_string(s.slots[4].type));
        return 0;
    }
    std::string seen;
    for (int i = 0; i < PLUG_SLOT_COUNT; i++) {
        const PlugSlot &s = b->slots[i];
        if (i) seen += ' ';
        seen += std::to_string(s.type);
        if (s.type == PLUG_TYPE_INTEGER) {
            seen += ':' + std::to_string(plug_slot_int(s));
        } else if (s.type == PLUG_TYPE_STRING) {
            volatile uint8_t *buffer = plug_slot_pointer<uint8_t>(s);
            buffer[255] = buffer[255];
            seen += ":'" + text_of(s) + "'";
        }
    }
    answer_text(b, seen);
    return 0;
}

}  // namespace

#ifdef TESTPLUG_NO_ENTRY
#define TESTPLUG_ENTRY PlugProcedure
#else
#define TESTPLUG_ENTRY PlugProc
#endif

extern "C" __attribute__((visibility("default"))) int16_t TESTPLUG_ENTRY(PlugParamBlock *b, PlugHostCallback host) {
    switch (b->selector) {
    case PLUG_MSG_OPEN: {
        const size_t n = std::strlen(TESTPLUG_NAME);
        g_name[0] = static_cast<uint8_t>(n);
        std::memcpy(g_name + 1, TESTPLUG_NAME, n);
        plug_set_pointer(b->slots[4], PLUG_TYPE_STRING, g_name);
        return TESTPLUG_OPEN_RESULT;
    }
    case PLUG_MSG_CLOSE:
#ifdef TESTPLUG_CLOSE_ANSWERS
        plug_set_int(b->slots[4], 1);
#endif
        return TESTPLUG_CLOSE_RESULT;
    case PLUG_MSG_RUN: return run(b, host);
    default: return 1;
    }
}
