#pragma once
// Resource-kind checks: every resource of the engine's own kinds starts with
// a header {int32 version 0x50000; FourCharCode tag}; a check accepts (0) a
// resource whose tag names the expected kind and whose version is current,
// and refuses it as the wrong kind (111) or the wrong version (112). A
// resource too short to hold the header is the wrong kind. The mode is
// ignored.
#include "platform/mem.h"
#include "platform/types.h"

constexpr int32_t RSRC_VERSION = 0x50000;
constexpr int32_t RSRC_HEADER_SIZE = 8;

// The one check every kind uses (other modules define theirs with it):
// 111 when h holds fewer than 8 bytes or its tag is not tag, else 112 when
// its version is not 0x50000, else 0.
int16_t rsrc_check_kind(MemHandle h, FourCharCode tag);

// Copies a 16-byte name field of a record (a PString of at most 15
// characters) into out, its count clamped to 15 so that a corrupt count
// never makes the text run past its field.
void rsrc_read_name(const uint8_t *field, PString out[16]);

// Accepts everything (scripts and raw data have no header).
int16_t rsrc_accept_any(MemHandle h, int16_t mode);

// The slide-movie records also have their structure checked (111 when it
// is unsound): no count below 0, the data holds every entry its counts name
// (a header 124 + 46 per frame, a frame 94 + 68 per hotspot, the cues 32 +
// 48 per cue, the music 550 + 34 per theme, the triggers 28 + 32 per
// trigger), a header has at least one frame and a frame Rect with no
// negative side, a play order has at most 258 entries.
int16_t rsrc_check_mhed(MemHandle h, int16_t mode);
int16_t rsrc_check_mthm(MemHandle h, int16_t mode);
int16_t rsrc_check_msnd(MemHandle h, int16_t mode);
int16_t rsrc_check_mtrg(MemHandle h, int16_t mode);
int16_t rsrc_check_mfrm(MemHandle h, int16_t mode);
// The header's check for a sequential get, where any refusal is fatal: a
// header of another version is accepted as it is (the player tests the
// version itself and returns 112); one of this version is checked whole.
int16_t rsrc_check_mhed_any_version(MemHandle h, int16_t mode);
int16_t rsrc_check_shed(MemHandle h, int16_t mode);
int16_t rsrc_check_sthm(MemHandle h, int16_t mode);
int16_t rsrc_check_ssnd(MemHandle h, int16_t mode);
// The stage and set records also have their structure checked (111 when
// it is unsound): every count is at least 0 and the data holds every entry
// it names; a stage has at least one flat, a nonempty picture and, when
// tiled, nonempty tiles; a set header holds its default view name and a
// nonempty picture; a walk path has at least two points, a road movie at
// least one frame.
int16_t rsrc_check_maze(MemHandle h, int16_t mode);
int16_t rsrc_check_mapr(MemHandle h, int16_t mode);
int16_t rsrc_check_mark(MemHandle h, int16_t mode);
int16_t rsrc_check_driv(MemHandle h, int16_t mode);
int16_t rsrc_check_blis(MemHandle h, int16_t mode);
int16_t rsrc_check_bli3(MemHandle h, int16_t mode);
int16_t rsrc_check_road(MemHandle h, int16_t mode);
int16_t rsrc_check_scen(MemHandle h, int16_t mode);
int16_t rsrc_check_node(MemHandle h, int16_t mode);
int16_t rsrc_check_cmov(MemHandle h, int16_t mode);
int16_t rsrc_check_stag(MemHandle h, int16_t mode);
int16_t rsrc_check_flat(MemHandle h, int16_t mode);
int16_t rsrc_check_tile(MemHandle h, int16_t mode);
int16_t rsrc_check_cast(MemHandle h, int16_t mode);
int16_t rsrc_check_acto(MemHandle h, int16_t mode);
int16_t rsrc_check_shop(MemHandle h, int16_t mode);
int16_t rsrc_check_prop(MemHandle h, int16_t mode);
int16_t rsrc_check_boot(MemHandle h, int16_t mode);
// The puppet records also have their structure checked (111 when it is
// unsound): no count below 0 and every entry inside the data; names within
// their fields; a header's poses on pages 0..3; a transition of at most 64
// pictures and a layer of at most 32; at least one script in 'TALK' and one
// frame in 'FRMR'.
int16_t rsrc_check_phed(MemHandle h, int16_t mode);
int16_t rsrc_check_plyr(MemHandle h, int16_t mode);
int16_t rsrc_check_talk(MemHandle h, int16_t mode);
int16_t rsrc_check_page(MemHandle h, int16_t mode);
int16_t rsrc_check_base(MemHandle h, int16_t mode);
int16_t rsrc_check_frmr(MemHandle h, int16_t mode);
int16_t rsrc_check_view(MemHandle h, int16_t mode);
int16_t rsrc_check_pose(MemHandle h, int16_t mode);
