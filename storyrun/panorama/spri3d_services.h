#pragma once
// The stage's one texture cache and 3D sprite view, behind the entries of
// the panorama table that the stage view and the world objects call.
#include "panorama/spri3d.h"

// Fills the table's texture-cache, 3D-view, placement and bounds entries.
void spri3d_install_services(void);
// The view and cache those entries work on (tests).
SpriteView3D *spri3d_stage_view(void);
TextureCache *spri3d_stage_cache(void);
