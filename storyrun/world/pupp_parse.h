#pragma once
// Reading a puppet file's records from their data: the header ('PHED') with
// its poses, the player voices ('PLYR'), the scripts ('TALK'), the pages and
// their transitions ('PAGE'), a page's layers ('BASE') and an animation's
// frames ('FRMR'). Every read is bounded by the data's size: an entry the
// data does not hold reads as zeros, a count never names more entries than
// the data holds and every name's count is clamped to its field, so these
// readers are safe on any bytes; the resource checks make sure they only
// see sound ones.
#include <cstdint>

#include "platform/types.h"

enum : int32_t {
    PUPP_LAYERS = 11,
    PUPP_LAYER_PICTURES = 32,
    PUPP_TRANSITION_PICTURES = 64,
    PUPP_PAGES = 4,
};

struct PuppHeaderInfo {
    int16_t player_voices;           // nonzero: a chosen answer is spoken
    Rect picture;                    // the puppet picture
    int32_t idle_min[4], idle_max[4];  // ticks, idle animations 1 to 4
    ResourceId bevel;                // the bevel background picture
    uint8_t name[16];
    int32_t pose_count;              // poses the data holds
};
void pupp_parse_header(const uint8_t *p, int32_t size, PuppHeaderInfo *out);

struct PuppPoseInfo {
    int16_t page;
    ResourceId voice;                // 'SOUN'
    ResourceId animation;            // 'FRMR'
    uint8_t subtitle[256];
    uint8_t name[32];
};
void pupp_parse_pose(const uint8_t *p, int32_t size, int32_t i, PuppPoseInfo *out);
// The first pose whose name equals text, or else the first whose subtitle
// does (lengths first, then A-Z folded); -1 for none or an empty text.
int32_t pupp_parse_find_pose(const uint8_t *p, int32_t size, const uint8_t *text);

struct PuppVoiceInfo {
    ResourceId sound;
    uint8_t text[256];               // the answer's text
    uint8_t name[32];
};
int32_t pupp_parse_voice_count(const uint8_t *p, int32_t size);
void pupp_parse_voice(const uint8_t *p, int32_t size, int32_t i, PuppVoiceInfo *out);
// By name, or else by answer text, as poses are found.
int32_t pupp_parse_find_voice(const uint8_t *p, int32_t size, const uint8_t *text);

struct PuppScriptInfo {
    ResourceId script;
    uint8_t name[32];
};
int32_t pupp_parse_script_count(const uint8_t *p, int32_t size);
void pupp_parse_script(const uint8_t *p, int32_t size, int32_t i, PuppScriptInfo *out);
// By name (lengths first, then A-Z folded); -1 for none.
int32_t pupp_parse_find_script(const uint8_t *p, int32_t size, const uint8_t *name);

// The 'BASE' of page 0..3 (0 outside).
ResourceId pupp_parse_page_base(const uint8_t *p, int32_t size, int32_t page);
// The transition between two different pages 0..3 (in either order): its
// index 0..5, or -1 when the pair is none.
int32_t pupp_parse_transition_index(int32_t a, int32_t b);
// Picture count of transition t (0 when not held), and its picture i.
int32_t pupp_parse_transition_count(const uint8_t *p, int32_t size, int32_t t);
ResourceId pupp_parse_transition_picture(const uint8_t *p, int32_t size, int32_t t, int32_t i);

// A page's layer k: its picture count as stored (the check keeps it in
// 0..32) and picture i's id (0 when not held).
int32_t pupp_parse_layer_count(const uint8_t *p, int32_t size, int32_t k);
ResourceId pupp_parse_layer_picture(const uint8_t *p, int32_t size, int32_t k, int32_t i);

struct PuppFrameInfo {
    Rect changed;                    // since the frame before; empty when nothing changed
    int16_t picture[PUPP_LAYERS];    // per layer; outside 0..count - 1: no picture
    Point position[PUPP_LAYERS];
};
int32_t pupp_parse_frame_count(const uint8_t *p, int32_t size);
void pupp_parse_frame(const uint8_t *p, int32_t size, int32_t i, PuppFrameInfo *out);
