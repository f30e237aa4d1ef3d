#pragma once
// The one writer of 'SPHR' panoramas (storyrun/panorama/sphr.h), shared by
// sphrtool, mktitle and the tests: the quadtree of tiles over an
// equirectangular picture, each tile a 256 x 256 'STEP' colour picture and a
// 'STEP' depth picture whose palette holds the depths.
//
// A panorama of D levels below the root samples the sphere at 2^(D+8) x
// 2^(D+7) texels at its finest level (column 0 is longitude 0, row 0 looks
// straight up). The root tile holds the whole sphere, at 256 x 128, in its
// top rows; a node of level l >= 1 at column i and row j of its level's
// grid holds texels [256 i, 256 i + 256) x [256 j, 256 j + 256) of the
// sphere sampled at 2^(l+8) x 2^(l+7). Nodes are numbered depth first
// (children in quadrant order); node k's tiles are the resources N + 1 + 2k
// (colour) and N + 2 + 2k (depth) after the panorama's own id N.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

struct StarFile;

struct SphrTileNode {
    int level;      // root 0
    int column;     // in its level's grid of 2^l x 2^(l-1) tiles (the root: 0)
    int row;
    int parent;     // node number, -1 for the root
    int children[4];
};

// The nodes of a panorama of that many levels below the root, depth first.
std::vector<SphrTileNode> sphr_tile_nodes(int levels);

// One tile's pictures: 256 x 256 colours (0x00RRGGBB) and depths.
struct SphrTile {
    std::vector<uint32_t> colors;
    std::vector<int32_t> depths;
};

struct SphrResources {
    std::vector<uint8_t> panorama;
    std::vector<std::vector<uint8_t>> tiles;   // colour and depth of node 0, then node 1, ...
};

// Codes the panorama with id first_id and the tiles each node's function
// gives. False with the reason when a tile holds more than 256 depths or a
// size is wrong. Colours beyond 256 in a tile are reduced by a deterministic
// median cut (exact for 256 or fewer); depths must be at most 256 values.
bool sphr_assemble(int levels, int32_t first_id, const std::function<SphrTile(const SphrTileNode &)> &tile_of,
                   SphrResources *out, std::string *why);

// The same for a tree of nodes given (such as sphr_tile_nodes' with some
// subtrees left out: a missing child is -1, and the runtime shows the
// parent's tile over its quadrant).
bool sphr_assemble_nodes(const std::vector<SphrTileNode> &nodes, int32_t first_id,
                         const std::function<SphrTile(const SphrTileNode &)> &tile_of, SphrResources *out,
                         std::string *why);

// An equirectangular picture and its depths.
struct SphrPicture {
    int width = 0, height = 0;              // 2:1
    std::vector<uint32_t> colors;           // 0x00RRGGBB, top row first
    std::vector<int32_t> depths;            // per texel; empty: every texel at constant_depth
    int32_t constant_depth = 100000;
};

// Levels from the picture's width: the largest D with 2^(D+8) <= width, at
// most 7 (0 for narrower pictures).
int sphr_levels_for_width(int width);

// The panorama of a picture: resampled (nearest) to the finest level's
// size, coarser levels by 2 x 2 averages (or the top-left texel with
// nearest; depths always take the nearest texel).
bool sphr_from_picture(const SphrPicture &picture, int levels, bool nearest, int32_t first_id, SphrResources *out,
                       std::string *why);

// Writes the panorama at id and its tiles after it into an open star file
// (which must have room for id + 1 + tile count records).
ResultCode sphr_write_star(StarFile *star, int32_t id, const SphrResources &resources);
// Writes one record at that number. In a star file that does not reach it
// yet, the records before it are added empty and listed in placeholders,
// for the caller to delete once every record is in (a deleted record's
// number is the next one added).
ResultCode sphr_put_record(StarFile *star, int32_t number, const void *data, int32_t length,
                           std::vector<int32_t> *placeholders);

// Median-cut palette of at most 256 colours and each colour's index.
void sphr_reduce_colors(const std::vector<uint32_t> &colors, uint32_t palette[256], std::vector<uint8_t> *indexes);
