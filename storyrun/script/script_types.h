#pragma once
// The records every module of the script runtime shares: tokens, values,
// error numbers and the script context of a message chain.
//
// Tokens and values are 8-byte records {int16, int32 at offset 2, int16}.
// Compiled scripts are stored in title files in exactly this form and are run
// in place, so the int32 sits unaligned; every access goes through the
// little-endian helpers.
#include <cstdint>

#include "host/bytes.h"
#include "script_platform.h"

typedef int16_t ScriptError;

enum : int16_t {
    SERR_NONE = 0,
    SERR_BAD_NAME = 1,
    SERR_EXPECTED_PAREN = 2,
    SERR_TOO_COMPLEX = 3,
    SERR_NO_HANDLER = 4,
    SERR_COMMAND_RETURNS_VALUE = 5,
    SERR_FUNCTION_NEEDS_VALUE = 6,
    SERR_TOO_MANY_WALKS = 7,
    SERR_TOO_MANY_BALLS = 8,
    SERR_NO_VARIABLE = 9,
    SERR_NO_OBJECT = 10,
    SERR_STAGE_LIB = 11,
    SERR_NO_ACTOR_READ_PROPERTY = 12,
    SERR_NO_PROP_READ_PROPERTY = 13,
    SERR_BAD_ARGUMENT_TYPE = 14,
    SERR_NO_VISUAL_EFFECT = 15,
    SERR_EXPECTED_EQUAL = 16,
    SERR_NO_STAGE_WRITE_PROPERTY = 17,
    SERR_NO_ACTOR_WRITE_PROPERTY = 18,
    SERR_NO_PROP_WRITE_PROPERTY = 19,
    SERR_CANT_SET_ACTOR_FRAME = 20,
    SERR_CANT_SET_ACTOR_DIRECTION = 21,
    SERR_BAD_DIRECTION_NAME = 22,
    SERR_NO_COMMAND = 23,
    SERR_EXPECTED_END_QUOTE = 24,
    SERR_EXPECTED_OPERATOR = 25,
    SERR_STRING_TOO_LONG = 26,
    SERR_EXPECTED_RETURN = 27,
    SERR_EXPECTED_COMMA = 28,
    SERR_IF_BALANCE = 29,
    SERR_FOR_BALANCE = 30,
    SERR_SWITCH_BALANCE = 31,
    SERR_EXPECTED_TO = 32,
    SERR_EXPECTED_STEP = 33,
    SERR_NO_STAR = 34,
    SERR_TOO_MANY_LOOPS = 35,
    SERR_EXPECTED_PERIOD = 36,
    SERR_EXPECTED_ENDWHILE = 37,
    SERR_TOKENIZATION = 38,
    SERR_SOUND_LIB = 39,
    SERR_SCENE_LIB = 40,
    SERR_NO_MEMORY = 41,
    SERR_FILE_NOT_FOUND = 42,
    SERR_RESOURCE_NOT_FOUND = 43,
    SERR_TOO_MUCH_RECURSION = 44,
    SERR_PUPPET_OPEN = 45,
    SERR_BEVEL_FULL = 46,
    SERR_USER_ERROR = 47,
    SERR_WRONG_FILE_TYPE = 48,
    SERR_FILE_OPEN = 49,
    SERR_SET_LIB = 50,
    SERR_PLUGIN_ERROR = 51,
    SERR_NEED_SHORT_NAME = 52,
    SERR_KEYBOARD_ABORT = 53,
    SERR_NO_TEXT_SLOT = 54,
    SERR_DIVIDE_BY_ZERO = 55,
    SERR_OLD_FILE_VERSION = 56,
    SERR_BAD_MASTER_SIZE = 57,
    SERR_NETWORK = 58,
    SERR_BAD_VOLUME_NAME = 59,
    SERR_NETWORK_TIMEOUT = 60,
    SERR_NETWORK_CONNECT = 61,
    SERR_UNKNOWN_CLIENT = 62,
    SERR_UNKNOWN_PACKET = 63,
    SERR_NETWORK_OFF = 64,
    SERR_HOST_ONLY = 65,
};
enum { SERR_LAST = 65 };

// Token kinds and the keyword codes the runtime itself looks at.
enum : int16_t {
    TOK_END = 0,
    TOK_STRING = 3,
    TOK_NUMBER = 4,
    TOK_IDENT = 5,
    TOK_EOL = 6,
    TOK_COMMENT = 7,

    KW_CODE = 4001,
    KW_GLOBAL = 4002,
    KW_LOCAL = 4003,
    KW_ENDCODE = 4004,
    KW_EXITCODE = 4005,
    KW_IF = 4006,
    KW_ENDIF = 4007,
    KW_ELSE = 4008,
    KW_SWITCH = 4009,
    KW_ENDSWITCH = 4010,
    KW_CASE = 4011,
    KW_FOR = 4012,
    KW_TO = 4013,
    KW_STEP = 4014,
    KW_ENDFOR = 4015,
    KW_WHILE = 4016,
    KW_ENDWHILE = 4017,
    KW_LPAREN = 4018,
    KW_RPAREN = 4019,
    KW_COMMA = 4020,
    KW_TRUE = 4021,
    KW_FALSE = 4022,
    KW_NOT = 4023,
    KW_RETURN = 4024,
    KW_PASSCODE = 4025,
    KW_ME = 4026,
    KW_TARGET = 4027,
    KW_DUMPLOCAL = 4028,
    KW_DUMPGLOBAL = 4029,
    KW_PERMANENT = 4030,
    KW_DUMPPERMANENT = 4031,
    KW_DEFAULT = 4032,
    KW_LBRACKET = 4033,
    KW_RBRACKET = 4034,

    OP_SENTINEL = 8000,
    OP_ADD = 8001,
    OP_SUB = 8002,
    OP_MUL = 8003,
    OP_DIV = 8004,
    OP_AND = 8005,
    OP_OR = 8006,
    OP_CONCAT = 8007,
    OP_EQ = 8008,
    OP_NE = 8009,
    OP_GT = 8010,
    OP_LT = 8011,
    OP_GE = 8012,
    OP_LE = 8013,
    OP_LAST = 8014,

    STMT_FIRST = 12001,
    STMT_LAST = 12141,
    PROP_FIRST = 16001,
    PROP_LAST = 16102,
    FUNC_FIRST = 20001,
    FUNC_LAST = 20187,
    EFFECT_FIRST = 24001,
    EFFECT_LAST = 24020,
};

struct ScriptToken {
    uint8_t bytes[8];
};
static_assert(sizeof(ScriptToken) == 8, "a token is an 8-byte record");

inline int16_t tok_code(const ScriptToken *t) { return le_load_i16(t->bytes); }
inline int32_t tok_value(const ScriptToken *t) { return le_load_i32(t->bytes + 2); }
inline int16_t tok_hint(const ScriptToken *t) { return le_load_i16(t->bytes + 6); }
inline void tok_set_value(ScriptToken *t, int32_t v) { le_store_i32(t->bytes + 2, v); }
inline void tok_set_hint(ScriptToken *t, int16_t h) { le_store_i16(t->bytes + 6, h); }
inline void tok_set(ScriptToken *t, int16_t code, int32_t value) {
    le_store_i16(t->bytes, code);
    le_store_i32(t->bytes + 2, value);
    le_store_i16(t->bytes + 6, 0);
}
// The PString a string, identifier or comment token points at (self-relative).
inline const uint8_t *tok_text(const ScriptToken *t) { return reinterpret_cast<const uint8_t *>(t) + tok_value(t); }
inline bool tok_is_operator(int16_t code) { return code >= OP_SENTINEL && code <= OP_LAST; }

enum : int16_t { VAL_LOGIC = 2, VAL_TEXT = 3, VAL_NUMBER = 4 };

struct ScriptValue {
    uint8_t bytes[8];
};
static_assert(sizeof(ScriptValue) == 8, "a value is an 8-byte record");

inline int16_t val_type(const ScriptValue *v) { return le_load_i16(v->bytes); }
inline int32_t val_int(const ScriptValue *v) { return le_load_i32(v->bytes + 2); }
inline void val_set(ScriptValue *v, int16_t type, int32_t value) {
    le_store_i16(v->bytes, type);
    le_store_i32(v->bytes + 2, value);
    le_store_i16(v->bytes + 6, 0);
}
inline ScriptValue val_make(int16_t type, int32_t value) {
    ScriptValue v;
    val_set(&v, type, value);
    return v;
}

struct VarTable;

// One script of a message chain. A chain is a contiguous array of these,
// tried in order; `last` marks its end.
struct ScriptContext {
    int16_t first;
    int16_t last;
    int16_t reserved;
    int16_t result;
    ScriptContext *sender;
    int32_t file_id;
    int32_t script_id;
    ScriptToken *current;
    VirtualFile *file;
    ScriptToken *tokens;
    MemHandle handle;
    uint8_t me[16];
    uint8_t title[16];
    uint8_t target[16];
};

// Fixed-size PString buffer (count byte and up to 255 bytes of text).
typedef uint8_t PStr255[256];
