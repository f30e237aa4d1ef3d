#pragma once
// The records of the world's object kinds that scripts open from title
// files: the containers (casts, shops) and their members (actors, props).
// The tables in the 'RUNT' record hold them as the exact little-endian
// images a saved game stores (258 bytes an actor, 254 a prop, 28 a cast or
// a shop); the modules work on these native copies, made and stored through
// one serialiser per record. Where the image holds a pointer it holds a
// 32-bit id: a file's VirtualFile id; a held resource's handle is stored as
// 0 and got again by file and ResourceId.
#include <cstdint>

#include "platform/glut.h"
#include "platform/services.h"
#include "platform/types.h"

struct VirtualFile;

// One member: an actor or a prop. A prop has no turning step; its image
// leaves the field out and every later field sits 4 bytes earlier.
struct ObjectRecord {
    int16_t visible;              // show count: drawn while above 0
    VirtualFile *file;            // the cast or shop file
    ResourceId member_id;         // the 'ACTO' or 'PROP' resource, held got
    ResourceId script;
    int16_t is3d, istrue3d;
    Point position;               // 2D position on the stage
    PlacementBlock placement;
    int32_t turn;                 // actors only: turning step of walks
    int16_t frame, frame_count, frame_time;
    int32_t anim_flags;           // OBJ_ANIM_...
    int32_t start;                // Ticks the animation started
    int32_t speed;
    int32_t order;                // 2D depth order (negative), or the signed distance of a 3D object
    int32_t scale;                // thousandths
    int32_t world_size;
    int32_t identity;
    ResourceId last_sprite;       // 0 when not drawn
    Rect last_rect;
    Point last_position;
    int16_t last_height, last_width;
    int16_t last_ink;
    int32_t last_zclip;
    PlacementBlock last_placement;
    int32_t last_scale;
    int32_t value;
    int32_t zclip;
    int16_t locked, snap, ink, flip;
    ColorTransform transform;
    ColorTransformNode node;
    int16_t light_group;
    int16_t isfacer;
    uint8_t name[16], set_name[16], star_name[16], anim_name[16], owner[16];
};
using ActorRecord = ObjectRecord;
using PropRecord = ObjectRecord;

// A cast or a shop.
struct ContainerRecord {
    VirtualFile *file;
    ResourceId script;
    uint8_t name[16];
};
using CastRecord = ContainerRecord;
using ShopRecord = ContainerRecord;

enum : int32_t {
    OBJ_ANIM_PLAY_ONCE = 1,
    OBJ_ANIM_ENDED = 2,
    OBJ_ANIM_STARTED = 4,
    OBJ_ANIM_END_NOTICE = 8,
};

enum : int32_t {
    ACTO_RECORD_SIZE = 258,
    PROP_RECORD_SIZE = 254,
    CONTAINER_RECORD_SIZE = 28,
    OBJ_NAME_OFFSET_ACTOR = 178,
    OBJ_NAME_OFFSET_PROP = 174,
};

// The images. Reading resolves the file id among the open files (none when
// it is not open).
void acto_record_to_bytes(const ActorRecord *r, uint8_t out[ACTO_RECORD_SIZE]);
void acto_record_from_bytes(const uint8_t in[ACTO_RECORD_SIZE], ActorRecord *r);
void prop_record_to_bytes(const PropRecord *r, uint8_t out[PROP_RECORD_SIZE]);
void prop_record_from_bytes(const uint8_t in[PROP_RECORD_SIZE], PropRecord *r);
void container_record_to_bytes(const ContainerRecord *r, uint8_t out[CONTAINER_RECORD_SIZE]);
void container_record_from_bytes(const uint8_t in[CONTAINER_RECORD_SIZE], ContainerRecord *r);

// The file id an image holds (no lookup).
uint32_t obj_image_file_id(const uint8_t *image);
