// Saved games read, written and patched through the engine's star-file
// layer, and described with the engine's own reading of their header.
#include "savetool_ops.h"

#include <cstring>

#include "host/bytes.h"
#include "host/files.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/volume.h"
#include "save_format.h"

namespace {

// A path named relative to the working directory is made absolute first:
// volume paths name files from a volume's root.
bool volume_path(const std::string &native, PStringBuffer out, std::string *why) {
    std::string absolute;
    if (!host_path_absolute(native.c_str(), absolute)) {
        out[0] = 0;
        *why = "the working directory cannot be read";
        return false;
    }
    wins_native_to_volume(absolute.c_str(), out);
    // The result is a Pascal string, so a zero length byte means that no path was produced.
    if (out[0] == 0) {
        *why = "the path has no volume form";
        return false;
    }
    return true;
}

// Turns a Pascal string into a std::string: the first byte is the length, the text follows. The
// bytes 3, 'a', 'b', 'c' give "abc".
std::string text(const uint8_t *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

} // namespace

bool savetool_read(const std::string &native, SaveResources *out, uint32_t *type, std::string *why) {
    PStringBuffer path;
    if (!volume_path(native, path, why)) return false;
    PfilFile f{};
    // The pfil and star calls return nonzero on failure. The comma expression stores the reason
    // first, then yields false as the result.
    if (pfil_open_read_only(path, &f)) return *why = "cannot open", false;
    StarFile s{};
    if (star_read_header(path, &f, &s)) {
        pfil_close(&s.file);
        return *why = "not a star file", false;
    }
    if (type) *type = s.header.type;
    // Records are appended as they are read, so after a failure further down the list holds only
    // the earlier ones; use it only when the result is true.
    out->clear();
    for (int32_t i = 0; i < s.header.count; i++) {
        MemHandle h = nullptr;
        if (star_read_record(&s, i, &h)) {
            star_close_unflushed(&s);
            return *why = "record " + std::to_string(i) + " cannot be read", false;
        }
        // The bytes are copied while the handle is locked; the vector then owns its copy, and the
        // handle can be disposed of in each round.
        const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
        out->emplace_back(d, d + mem_handle_size(h));
        mem_unlock_handle(h);
        mem_dispose_handle(h);
    }
    star_close_unflushed(&s);
    return true;
}

bool savetool_write(const std::string &native, const SaveResources &res, std::string *why, uint32_t type) {
    PStringBuffer path;
    if (!volume_path(native, path, why)) return false;
    StarFile s{};
    // A type of 0 stands for 'SAVE'. Once this succeeds, a failed add or commit must abandon the
    // replacement, while a successful commit is followed by a plain close.
    if (star_begin_replace(path, SAVE_INDEX_CAPACITY, type ? type : fourcc("SAVE"), fourcc("S5RT"), &s))
        return *why = "cannot create", false;
    for (const std::vector<uint8_t> &r : res) {
        int32_t n = 0;
        if (star_add_record_bytes(&s, &n, r.data(), static_cast<int32_t>(r.size()))) {
            star_abandon_replace(&s);
            return *why = "cannot write", false;
        }
    }
    if (star_commit_replace(&s, path)) {
        star_abandon_replace(&s);
        return *why = "cannot write", false;
    }
    star_close_unflushed(&s);
    return true;
}

bool savetool_patch(SaveResources *res, long long id, long long offset, const std::vector<uint8_t> &bytes,
                    std::string *why) {
    if (id < 0 || id >= static_cast<long long>(res->size())) return *why = "no resource " + std::to_string(id), false;
    std::vector<uint8_t> &r = (*res)[static_cast<size_t>(id)];
    // The end may touch the resource's end but not pass it: in 10 bytes, 2 bytes at offset 8 fit
    // (8 + 2 = 10) and 3 are refused. A patch therefore never changes a resource's size.
    if (offset < 0 || offset + static_cast<long long>(bytes.size()) > static_cast<long long>(r.size()))
        return *why = "the bytes do not lie inside resource " + std::to_string(id), false;
    std::memcpy(r.data() + offset, bytes.data(), bytes.size());
    return true;
}

bool savetool_parse_hex(const std::string &t, std::vector<uint8_t> *out) {
    out->clear();
    // Holds the first digit of a pair until the second arrives, -1 between pairs. For "4a" it is
    // 4, then 4 * 16 + 10 = 74 is stored.
    int high = -1;
    for (char c : t) {
        // Blanks are skipped even inside a pair, so "4 a" reads like "4a".
        if (c == ' ') continue;
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out->push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // A digit still waiting means an odd count, which is refused, as is text without any digits.
    return high < 0 && !out->empty();
}

std::string savetool_describe(const SaveResources &res) {
    std::string s;
    for (size_t i = 0; i < res.size(); i++) {
        const std::vector<uint8_t> &r = res[i];
        char tag[5] = "????";
        if (r.size() >= 8) fourcc_to_text(le_load_u32(r.data() + 4), tag);
        // Unprintable characters would upset the tab-separated line, so they become '?'; the
        // terminating zero is left alone.
        for (char &c : tag)
            if (c && (c < 32 || c > 126)) c = '?';
        s += std::to_string(i) + "\t" + tag + "\t" + std::to_string(r.size()) + " bytes";
        // Only resources from number 2 on whose tag ends in '*' are shown as tables, with the
        // count from byte 24 and the record size from byte 28.
        if (i >= 2 && r.size() >= SAVE_TABLE_HEADER && tag[3] == '*')
            s += "\t" + std::to_string(le_load_i32(r.data() + 24)) + " x " + std::to_string(le_load_i32(r.data() + 28));
        s += "\n";
    }
    SaveHeader h{};
    // The header is resource 0. An empty list gives an empty description, without the complaint
    // below.
    if (!res.empty() && save_header_from_bytes(res[0].data(), res[0].size(), &h)) {
        s += "game\t" + text(h.game) + "\n";
        s += "disc\t" + text(h.cd) + "\n";
        for (int i = 0; i < 9; i++) s += "volume " + std::to_string(i) + "\t" + text(h.volumes[i]) + "\n";
        s += "theme key\t" + std::to_string(h.theme_key) + "\neffect key\t" + std::to_string(h.effect_key) +
             "\teffect id\t" + std::to_string(h.effect_id) + "\n";
        for (const SaveOpenFile &f : h.files) s += "file " + std::to_string(f.key) + "\t" + text(f.path) + "\n";
    } else if (!res.empty()) {
        s += "the header is not a saved game's\n";
    }
    return s;
}
