#pragma once
// The areas of the 'RUNT' record that belong to the layers above the script
// core: the open stage, the open set, the panorama settings, the open puppet
// and the stage camera. Each is kept in the record as the exact bytes a
// saved game stores; these accessors read it into its native record and
// write it back field by field, so world, view and panorama work with plain
// structs while the stored form stays byte for byte the same.
#include "platform/services.h"

void runt_get_stage(StageRecord *out);
void runt_put_stage(const StageRecord *in);
void runt_get_set(SetRecord *out);
void runt_put_set(const SetRecord *in);
void runt_get_panorama(PanoramaSettings *out);
void runt_put_panorama(const PanoramaSettings *in);
void runt_get_puppet(PuppetRecord *out);
void runt_put_puppet(const PuppetRecord *in);
void runt_get_camera(StageCamera *out);
void runt_put_camera(const StageCamera *in);

// The frame counter that `frame()` reads; the stage view adds 1 per frame.
void runt_add_frame(void);
