/*
 * Loads a palette in either of two forms into one fixed table of 256 RGB triples, telling them
 * apart by the first eight bytes.
 */
#include "tool_palette.h"

#include <cstring>
#include <sstream>

#include "tool_files.h"

bool tool_read_palette(const std::string &path, std::vector<uint8_t> *rgb, std::string *why) {
    std::string bytes, error;
    if (!tool_read_text(path, 1u << 20, &bytes, &error)) return *why = path + ": " + error, false;
    rgb->assign(768, 0);
    // A file shorter than eight bytes simply compares unequal and falls to the size check below.
    if (bytes.compare(0, 8, "JASC-PAL") == 0) {
        std::istringstream in(bytes);
        std::string magic, version;
        int count = 0;
        in >> magic >> version >> count;
        // The count is bounded before the loop because entry i fills bytes i * 3 to i * 3 + 2:
        // entry 255 ends at byte 767, the table's last.
        if (!in || count < 1 || count > 256) return *why = "bad JASC-PAL header in " + path, false;
        for (int i = 0; i < count; ++i) {
            int r, g, b;
            if (!(in >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
                return *why = "bad colour in " + path, false;
            (*rgb)[i * 3] = static_cast<uint8_t>(r);
            (*rgb)[i * 3 + 1] = static_cast<uint8_t>(g);
            (*rgb)[i * 3 + 2] = static_cast<uint8_t>(b);
        }
        return true;
    }
    if (bytes.size() != 768) return *why = path + ": a palette is 768 bytes of RGB or a JASC-PAL text", false;
    std::memcpy(rgb->data(), bytes.data(), 768);
    return true;
}
