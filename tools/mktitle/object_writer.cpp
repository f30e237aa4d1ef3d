// Cast and shop files as the runtime reads them.
#include "object_writer.h"
#include "tool_files.h"

#include <cstdio>
#include <cstdlib>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/star.h"
#include "platform/volume.h"

namespace {

// Lays out a cast or shop spec as a list of byte resources, writes such a list to a star file, and
// patches single values in it. Resources refer to one another by position in the list, so the
// builder reserves slots for records that depend on later numbers and fills them in afterwards.
// The file writer then checks that each resource gets the number of its position. A patch changes
// the list in memory, so it reaches the file only if applied before writing.
void put_name(std::vector<uint8_t> &d, size_t at, const std::string &name) {
    d[at] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); i++) d[at + 1 + i] = static_cast<uint8_t>(name[i]);
}

// A name field is 16 bytes, one for the length and 15 for the characters. put_name does not check
// the length, so this has to pass first or the name would run past its field.
bool name_ok(const std::string &name, const char *what, std::string *error) {
    if (name.size() <= 15) return true;
    *error = std::string(what) + " \"" + name + "\" is longer than 15 characters";
    return false;
}

}  // namespace

std::vector<uint8_t> title_placeholder_sprite() {
    std::vector<uint8_t> s(8, 0);
    le_store_u32(s.data(), 0x50000);
    le_store_u32(s.data() + 4, fourcc("SPRI"));
    return s;
}

// The order is header 0, its script 1, then for each member its record and script, followed by
// each animation's record, its sound if it has one, and its sprites. One member with one silent
// animation and one view gives member 2, member script 3, animation 4 and sprite 5. On failure
// *out keeps what was built so far.
bool title_build_object_file(const ObjectFileSpec &spec, std::vector<std::vector<uint8_t>> *out,
                             std::string *error) {
    out->clear();
    const uint32_t header_kind = fourcc(spec.shop ? "SHOP" : "CAST");
    const uint32_t member_kind = fourcc(spec.shop ? "PROP" : "ACTO");
    const uint32_t anim_kind = fourcc(spec.shop ? "VIEW" : "POSE");
    if (!name_ok(spec.name, "the name", error)) return false;
    // 60 bytes plus a 16-byte entry per member: two members take 92 bytes, with entries at 60 and
    // 76.
    std::vector<uint8_t> header(60 + 16 * spec.members.size(), 0);
    le_store_u32(header.data(), 0x50000);
    le_store_u32(header.data() + 4, header_kind);
    put_name(header, 40, spec.name);
    le_store_i32(header.data() + 56, static_cast<int32_t>(spec.members.size()));
    out->push_back(header);
    // The list holds a copy of header, so later values go into (*out)[0]. The size is 1 here, the
    // position the script is about to take.
    le_store_i32((*out)[0].data() + 36, static_cast<int32_t>(out->size()));
    out->push_back(spec.script);
    for (size_t m = 0; m < spec.members.size(); m++) {
        const ObjectMemberSpec &member = spec.members[m];
        if (!name_ok(member.name, "the member", error) || !name_ok(member.set, "the set", error) ||
            !name_ok(member.star, "the star", error))
            return false;
        const size_t member_index = out->size();
        le_store_i32((*out)[0].data() + 60 + 16 * m, static_cast<int32_t>(member_index));
        std::vector<uint8_t> rec(0x5E + 32 * member.anims.size(), 0);
        le_store_u32(rec.data(), 0x50000);
        le_store_u32(rec.data() + 4, member_kind);
        le_store_i32(rec.data() + 0x14, member.world_size);
        put_name(rec, 0x2A, member.name);
        put_name(rec, 0x3A, member.set);
        put_name(rec, 0x4A, member.star);
        le_store_i32(rec.data() + 0x5A, static_cast<int32_t>(member.anims.size()));
        // Holds the member's place until its animations are numbered; rec replaces it at the end
        // of the loop.
        out->push_back({});
        le_store_i32(rec.data() + 0x26, static_cast<int32_t>(out->size()));
        out->push_back(member.script);
        // Resource number of each animation, by its index in the member. If animation 0 is
        // resource 4 and animation 1 shares its views, 4 is stored at 0x10 of animation 1.
        std::vector<int32_t> anim_ids;
        for (size_t a = 0; a < member.anims.size(); a++) {
            const ObjectAnimSpec &anim = member.anims[a];
            if (!name_ok(anim.name, "the animation", error)) return false;
            // The cel table starts at 0x2E with 2 bytes per frame. 256 frames end exactly at
            // 0x22E, where the frame time is stored; one more would overlap it.
            if (anim.cels.size() > 256) {
                *error = "the animation \"" + anim.name + "\" has more than 256 frames";
                return false;
            }
            if (anim.shared_views >= static_cast<int>(member.anims.size())) {
                *error = "the animation \"" + anim.name + "\" shares the views of an animation that does not exist";
                return false;
            }
            std::vector<uint8_t> pose(0x236 + 44 * anim.views.size(), 0);
            le_store_u32(pose.data(), 0x50000);
            le_store_u32(pose.data() + 4, anim_kind);
            le_store_i32(pose.data() + 0x14, anim.play_once ? 1 : 0);
            for (size_t f = 0; f < anim.cels.size(); f++) le_store_i16(pose.data() + 0x2E + 2 * f, anim.cels[f]);
            le_store_i16(pose.data() + 0x22E, anim.frame_time);
            le_store_i16(pose.data() + 0x230, static_cast<int16_t>(anim.cels.size()));
            le_store_i32(pose.data() + 0x232, static_cast<int32_t>(anim.views.size()));
            const size_t pose_index = out->size();
            anim_ids.push_back(static_cast<int32_t>(pose_index));
            put_name(rec, 0x5E + 32 * a + 16, anim.name);
            le_store_i32(rec.data() + 0x5E + 32 * a, static_cast<int32_t>(pose_index));
            out->push_back({});
            if (!anim.sound.empty()) {
                le_store_i32(pose.data() + 0x0C, static_cast<int32_t>(out->size()));
                out->push_back(anim.sound);
            }
            std::vector<int32_t> sprite_ids;
            for (size_t v = 0; v < anim.views.size(); v++) {
                const ObjectViewSpec &view = anim.views[v];
                int32_t sprite = 0;
                // Sharing reaches only back to an earlier view, whose number is already in
                // sprite_ids. For view 2, a value of 0 or 1 reuses that sprite, while 2 or a
                // negative value gives the view its own.
                if (view.shared_sprite >= 0 && static_cast<size_t>(view.shared_sprite) < v) {
                    sprite = sprite_ids[static_cast<size_t>(view.shared_sprite)];
                } else {
                    sprite = static_cast<int32_t>(out->size());
                    out->push_back(view.sprite.empty() ? title_placeholder_sprite() : view.sprite);
                }
                sprite_ids.push_back(sprite);
                uint8_t *e = pose.data() + 0x236 + 44 * v;
                le_store_i32(e, sprite);
                le_store_i16(e + 8, view.cel);
                le_store_i16(e + 10, view.angle);
                le_store_i16(e + 18, view.top);
                le_store_i16(e + 20, view.left);
                le_store_i16(e + 22, view.bottom);
                le_store_i16(e + 24, view.right);
                le_store_i16(e + 26, view.hot_v);
                le_store_i16(e + 28, view.hot_h);
                le_store_i32(e + 38, view.heading);
            }
            (*out)[pose_index] = pose;
        }
        // Shared views name another animation's resource, known only now.
        for (size_t a = 0; a < member.anims.size(); a++)
            if (member.anims[a].shared_views >= 0)
                le_store_i32((*out)[static_cast<size_t>(anim_ids[a])].data() + 0x10,
                             anim_ids[static_cast<size_t>(member.anims[a].shared_views)]);
        (*out)[member_index] = rec;
    }
    return true;
}

bool title_write_star_file(const std::string &native_path, uint32_t type, uint32_t creator,
                           const std::vector<std::vector<uint8_t>> &resources, std::string *error) {
    // Written beside native_path and renamed over it once complete.
    ToolOutput output;
    std::string failed;
    if (!output.open(native_path, {}, &failed)) {
        *error = native_path + ": " + failed;
        return false;
    }
    PStringBuffer temporary;
    wins_native_to_volume(output.temporary_path().c_str(), temporary);
    // The first byte is the length of the Pascal string; zero means the path could not be
    // converted.
    if (!temporary[0]) {
        *error = native_path + ": the path has no volume-path form (':' in a name, or too long)";
        return false;
    }
    ResultCode r = star_create(temporary, static_cast<int32_t>(resources.size()) + 16, type, creator);
    StarFile s{};
    if (!r) r = star_open(temporary, &s);
    if (r) {
        *error = native_path + ": the file cannot be created (error " + std::to_string(r) + ")";
        return false;
    }
    int32_t number = -1;
    for (size_t i = 0; i < resources.size() && !r; i++) {
        r = star_add_record_bytes(&s, &number, resources[i].data(), static_cast<int32_t>(resources[i].size()));
        // The references inside the resources are list positions, so resource 5 has to become
        // record 5; another number would leave them pointing at the wrong record.
        if (!r && number != static_cast<int32_t>(i)) r = ERR_NO_RECORD;
    }
    char why[128] = "";
    if (!r) r = star_check(&s, why);
    // Runs after a failed write too, since the file is open by now. A failed close also fails the
    // whole call, but an earlier error takes precedence in the message.
    ResultCode closed = star_close(&s);
    if (closed) star_close_unflushed(&s);
    if (r || closed) {
        *error = native_path + ": writing the file failed: " + why + " (error " + std::to_string(r ? r : closed) + ")";
        return false;
    }
    // Comes after the check and the close, so an error above returns before the new file takes the
    // place of native_path.
    if (!output.commit(&failed)) {
        *error = native_path + ": " + failed;
        return false;
    }
    return true;
}

bool title_apply_patch(const std::string &patch, std::vector<std::vector<uint8_t>> *resources,
                       std::string *error) {
    unsigned long res = 0, offset = 0;
    char type[8] = "";
    long long value = 0;
    int used = 0;
    // %n stores how far the scan got and is not counted among the 4 results; comparing it with the
    // length refuses trailing text. %lli also takes hexadecimal, so 3:16:i16=0x20 writes 32 into
    // two bytes at offset 16 of resource 3.
    if (std::sscanf(patch.c_str(), "%lu:%lu:%7[a-z0-9]=%lli%n", &res, &offset, type, &value, &used) != 4 ||
        static_cast<size_t>(used) != patch.size()) {
        *error = "a patch is RES:OFFSET:TYPE=VALUE (TYPE i8, i16, i32 or size): " + patch;
        return false;
    }
    if (res >= resources->size()) {
        *error = "the patch names resource " + std::to_string(res) + ", which the file does not have";
        return false;
    }
    std::vector<uint8_t> &d = (*resources)[res];
    const std::string t = type;
    if (t == "size") {
        if (value < 0 || value > (1 << 24)) {
            *error = "a size patch takes 0 .. 16777216 bytes";
            return false;
        }
        // OFFSET plays no part in a size patch; growing adds zero bytes and shrinking cuts the
        // end.
        d.resize(static_cast<size_t>(value), 0);
        return true;
    }
    const size_t width = t == "i8" ? 1 : t == "i16" ? 2 : t == "i32" ? 4 : 0;
    if (!width) {
        *error = "unknown patch type " + t + " (i8, i16, i32 or size)";
        return false;
    }
    // In a resource of 10 bytes, an i32 at 6 just fits and one at 7 is refused.
    if (offset + width > d.size()) {
        *error = "the patch at " + std::to_string(offset) + " lies outside resource " + std::to_string(res);
        return false;
    }
    // The value is cut to the width, so i8 takes both -1 and 255 and stores the same byte.
    if (width == 1) d[offset] = static_cast<uint8_t>(value);
    if (width == 2) le_store_i16(d.data() + offset, static_cast<int16_t>(value));
    if (width == 4) le_store_i32(d.data() + offset, static_cast<int32_t>(value));
    return true;
}
