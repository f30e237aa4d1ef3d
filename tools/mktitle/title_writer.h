#pragma once
// Writing a boot file: the header, the boot, post and server scripts
// (already compiled) and an empty table of permanents, as resources 0 to 4
// of a new star file. Used by mktitle and by the engine's tests.
#include <cstdint>
#include <string>
#include <vector>

struct BootFileSpec {
    std::vector<uint8_t> header;      // resource 0 as it is stored
    std::vector<uint8_t> scripts[4];  // compiled scripts 1..3 (index 0 unused)
};

// The 24-byte boot header: version, 'BOOT', colour depth, stage size.
std::vector<uint8_t> title_boot_header(int depth, int width, int height);
// The largest compiled script the engine holds: its script cache keeps room
// for one script of this size and its bookkeeping. The memory zones and the
// script core must be started, and no script run yet.
int32_t title_script_limit();
// Compiles script text (Mac OS Roman, CR line ends); false with the line of
// the fault in *error, or when the compiled script is larger than the engine
// holds.
bool title_compile(const std::string &text, std::vector<uint8_t> *out, std::string *error);
// Writes the file beside native_path and renames it over native_path once it
// is complete and has passed the star-file check; a native_path that is one
// of inputs is refused. The memory zones and the script core must be
// started. False with the reason in *error.
bool title_write_boot_file(const std::string &native_path, const BootFileSpec &spec, std::string *error,
                           const std::vector<std::string> &inputs = {});
