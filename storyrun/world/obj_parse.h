#pragma once
// Reading the object files' resources from their data: the container
// header, the member ('ACTO'/'PROP') and the animation ('POSE'/'VIEW') with
// its views. Every read is bounded by the data's size, and a count never
// names more entries than the data holds (a negative one names none), so
// these readers are safe on any bytes, as the resource checks make sure
// they only see well-formed ones.
#include <cstdint>

#include "world/obj.h"

struct ObjHeaderInfo {
    ResourceId script;
    uint8_t name[16];
    int32_t count;  // member entries the data holds
};
void obj_parse_header(const uint8_t *p, int32_t size, ObjHeaderInfo *out);
ResourceId obj_parse_header_member(const uint8_t *p, int32_t size, int32_t i);

struct ObjMemberInfo {
    int32_t world_size;
    ResourceId script;
    uint8_t name[16], set_name[16], star_name[16];
    int32_t anim_count;  // entries the data holds
};
void obj_parse_member(const uint8_t *p, int32_t size, ObjMemberInfo *out);
void obj_parse_member_anim(const uint8_t *p, int32_t size, int32_t i, ObjAnimEntry *out);

void obj_parse_anim(const uint8_t *p, int32_t size, ObjAnim *out);
void obj_parse_view(const uint8_t *p, int32_t size, int32_t i, PoseView *out);
