#pragma once
// Volume paths: the engine names files by volume label, folders and name
// joined by ':' (Disc:Data:File); on this system a volume label maps to a
// folder through the volume table (labels registered by the program or its
// settings, then the machine's mount points), and every native path outside
// the volume folders belongs to the reserved volume "Root"
// (Root:home:me:t:boot.boot is /home/me/t/boot.boot). Labels are compared
// without regard to case ('A'..'Z') on their first 31 characters. Engine
// texts are Mac OS Roman; native paths are UTF-8.
#include "platform/types.h"

// Native paths handed between the conversions and the file layer.
constexpr int WINS_NATIVE_PATH_MAX = 1024;

// VolumePath to native path (out holds WINS_NATIVE_PATH_MAX bytes). A path
// without ':' comes back unchanged; a label no volume has gives the rest of
// the path alone (a relative path); a network path ("::server:share:...")
// has no native form here and gives the empty text.
void wins_volume_to_native(const PString *path, char *out);
// The same without reading or filling the label cache (the disc wait uses it
// so that a newly mounted disc is seen).
void wins_volume_to_native_uncached(const PString *path, char *out);
// Folder of a volume label with a closing '/', or the empty text. With the
// cache flag the four-entry label cache is read first and filled on a find.
void wins_find_volume_root(const PString *label, char *root, int32_t use_cache);
// VolumePath of a native path; the empty VolumePath when the path is not
// absolute, names a component containing ':', has a character with no Mac OS
// Roman form or does not fit 255 bytes.
void wins_native_to_volume(const char *native, PString *out);

// The volume table. A label given here comes before the mount points; an
// empty folder removes the label.
void wins_set_volume(const char *label, const char *folder);
void wins_clear_volumes(void);
// Adds the volumes kept in the program's settings: the string value
// "volumes" under key holds one volume a line, its label, a tab and its
// folder.
void wins_load_volume_settings(const char *key);
// Forgets the label cache (tests, and after a disc change).
void wins_flush_volume_cache(void);
