// Start-up of the panorama subsystem: the picture decoder's entries of the
// panorama table and the 3D sprite view's. The renderer's entries come with
// the renderer.
#include "panorama/panorama_install.h"

#include "panorama/spri3d_services.h"
#include "panorama/step.h"
#include "platform/services.h"

void panorama_install() {
    sphr_services.step_check_resource = step_check_resource;
    sphr_services.step_decode = step_decode;
    sphr_services.step_decode_frame = step_decode_frame;
    spri3d_install_services();
}
