#pragma once
// The 3D sprite view: actors and props drawn as flat sprites standing in
// the set, through the 3D port's device. The stage sets the camera each
// frame, places each true-3D object and draws its sprite cut into cached
// palettised tiles; the world objects place objects and ask for their screen
// bounds; the hit test maps a stage point onto the placed sprite.
//
// World conventions: angles are int32 in 1/16777216 of a turn, positions
// int32 world units, z up. A camera with all angles 0 looks along +x with
// screen right along -y and screen up along +z; a sprite placed with all
// angles 0 runs its columns along -y and its rows along -z.
#include <cstdint>

#include "panorama/rend3d.h"
#include "panorama/tcache.h"
#include "platform/glut.h"
#include "platform/pdra.h"
#include "platform/pdra_pixels.h"
#include "platform/services.h"
#include "platform/types.h"

struct VirtualFile;

enum : int32_t {
    SPRI3D_TILE_WIDTH = 120,
    SPRI3D_TILE_HEIGHT = 124,
    SPRI3D_MAX_TILE_ROWS = 300,
    SPRI3D_MAX_TILE_COLUMNS = 10,
    // Wide enough for every sprite the column limit admits.
    SPRI3D_WORK_WIDTH = SPRI3D_TILE_WIDTH * SPRI3D_MAX_TILE_COLUMNS,
    SPRI3D_WORK_HEIGHT = SPRI3D_TILE_HEIGHT,
    SPRI3D_KEY_LENGTH = 12,
    SPRI3D_NO_DEPTH = 0x7FFFFFFF,
};

// The cache key of a tile: the sprite's file by its id (a pointer would not
// fit, and a file reopened at the same address would find stale tiles), the
// sprite and the tile.
struct TileKey {
    int32_t file_id;
    ResourceId sprite;
    int16_t row, column;
};
static_assert(sizeof(TileKey) == SPRI3D_KEY_LENGTH);

// A vertex of the clipper: clip space, texture coordinates and its outcode
// word (bits 16..22 the planes to test, bits 0..6 those it lies outside).
struct ClipVertex {
    float x, y, z, w;
    float u, v;
    uint32_t outcode;
    int32_t spare;
};

// A corner of a polygon of the placed object, in sprite pixels.
struct PolygonVertex {
    int32_t x, y, z;
    float u, v;
};

enum : uint32_t {
    SPRI3D_OUT_LEFT = 1,
    SPRI3D_OUT_RIGHT = 2,
    SPRI3D_OUT_BOTTOM = 4,
    SPRI3D_OUT_TOP = 8,
    SPRI3D_OUT_NEAR = 16,
    SPRI3D_OUT_FAR = 32,
    SPRI3D_OUT_EYE = 64,
    SPRI3D_TEST_ALL = 0x7F0000,
};

struct SpriteView3D {
    DrawPort *port;
    float half_width, half_height;
    float centre_x, centre_y;
    float aspect;
    RenderContext context;
    TextureCache *cache;
    TextureCacheClient client;
    Bitmap8 work;
    int32_t eye[3];
    double fov;
    int32_t far_distance;
    float view[4][4];
    float inverse_view[4][4];
    float placement[3][3];
    float inverse_placement[3][3];
    float radius_over_far;
    int16_t size_height, size_width;
    Point hot;
    int32_t relative[3];
    // The sprite being drawn.
    VirtualFile *file;
    ResourceId sprite;
    ColorTransformNode node;
    int32_t tile_rows, tile_columns;
    DeviceTexture *tiles[SPRI3D_MAX_TILE_ROWS][SPRI3D_MAX_TILE_COLUMNS];
    uint8_t new_tile[SPRI3D_MAX_TILE_ROWS][SPRI3D_MAX_TILE_COLUMNS];
    uint8_t new_row[SPRI3D_MAX_TILE_ROWS];
    int32_t last_new_row;
    uint32_t vertex_colour;   // 0xAARRGGBB
    // Decoding state of the draw: the sprite's bytes, the next tile row to
    // decode and where its coded rows start.
    const uint8_t *sprite_data;
    int32_t sprite_bytes;
    int32_t decoded_tile_rows;
    int32_t code_offset;
    uint32_t palette_table[256];
    // Tests only: the class-0 textures a draw may use at once (0: the
    // client's own count).
    int32_t pool_override;
};

// ---- view, camera and placement ----
void spri3d_open_view(SpriteView3D *view, DrawPort *port, const Rect *stage, TextureCache *cache);
void spri3d_close_view(SpriteView3D *view);
// Lays the view out on the stage rect (port coordinates): the screen
// mapping's centre and half sizes. An empty rect changes nothing.
void spri3d_set_stage_rect(SpriteView3D *view, const Rect *stage);
void spri3d_set_camera(SpriteView3D *view, const PlacementBlock *eye, int32_t far_distance, double fov);
void spri3d_place_object(SpriteView3D *view, const PlacementBlock *object, int32_t scale, int16_t height,
                         int16_t width, Point hot, int32_t radius);
// The sprite pixel under a stage point and the depth of the hit along the
// viewing direction: 1, or 0 when the ray runs parallel to the sprite or the
// result does not fit (the depth is then SPRI3D_NO_DEPTH and the pixel lies
// outside any sprite).
int16_t spri3d_project_point(SpriteView3D *view, Point stage_point, Point *sprite_point, int32_t *depth);
// The direction of a stage point for project_point: the inverse of the
// screen mapping at the pixel's centre.
void spri3d_point_direction(const SpriteView3D *view, Point p, float *x, float *y);

// ---- clipping and submission ----
void spri3d_clip_codes(const ClipVertex *v, uint32_t *outcode);
// The crossing point of plane member 1..7 (eye, left, right, bottom, top,
// near, far) between an inside and an outside vertex.
void spri3d_edge_point(int32_t member, ClipVertex *out, const ClipVertex *inside, const ClipVertex *outside);
// Clips a polygon against plane k (0 left .. 5 far, 6 eye).
void spri3d_clip_to_plane(int32_t plane, const ClipVertex *in, int32_t count, ClipVertex *out, int32_t *out_count);
void spri3d_transform(const SpriteView3D *view, int32_t px, int32_t py, int32_t pz, ClipVertex *out);
void spri3d_draw_polygon(SpriteView3D *view, const PolygonVertex *vertices, int32_t count);
int32_t spri3d_screen_bounds(SpriteView3D *view, int32_t low[3], int32_t high[3], int32_t *reversed,
                             int32_t *outcodes);

// ---- sprite tiles and the draw ----
void spri3d_draw_sprite(SpriteView3D *view, VirtualFile *file, ResourceId sprite, int16_t ink,
                        ColorTransformNode node, int16_t depth_test, int16_t depth_write, int32_t reversed);
void spri3d_draw_tile(SpriteView3D *view, const Rect *tile, int32_t reversed);
// Decodes the tile rows of the locked sprite (sprite_data, sprite_bytes, the
// placed size) from decoded_tile_rows up to last, into the work bitmap, and
// fills the new tiles of each (tiles, new_tile, new_row). A tile row without
// a new tile is decoded into bitmap row 123 only, to step through its codes
// and leave its last row where the next tile row's op 0 codes find it.
void spri3d_upload_tiles(SpriteView3D *view, int32_t last);

// ---- vectors and matrices (row by row) ----
float *spri3d_vec3_component(float v[3], int32_t i);
void spri3d_vec3_set(float v[3], float x, float y, float z);
void spri3d_vec3_mul(const float a[3], const float b[3], float out[3]);
float spri3d_vec3_length_squared(const float v[3]);
float *spri3d_vec4_component(float v[4], int32_t i);
void spri3d_vec4_set(float v[4], float x, float y, float z, float w);
void spri3d_vec4_mul(const float a[4], const float b[4], float out[4]);
float spri3d_vec4_sum(const float v[4]);
void spri3d_mat4_set(float m[4][4], const float column_major[16]);
void spri3d_mat4_adjugate(const float m[4][4], float out[4][4]);
double spri3d_mat4_determinant(const float m[4][4]);
// The inverse, or the zero matrix when the determinant is 0.
void spri3d_mat4_inverse(const float m[4][4], float out[4][4]);
void spri3d_mat3_mul_vec3(const float m[3][3], const float v[3], float out[3]);
void spri3d_mat4_mul_vec4(const float m[4][4], const float v[4], float out[4]);
void spri3d_mat4_upper3x3(const float m[4][4], float out[3][3]);

// float or double to int32, truncating toward zero and saturating; NaN is 0.
int32_t spri3d_to_int32(double v);
