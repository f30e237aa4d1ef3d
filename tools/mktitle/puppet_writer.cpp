// Puppet files as the runtime reads them.
#include "puppet_writer.h"

#include "host/bytes.h"
#include "platform/star.h"

namespace {

// Bytes per entry, each the sum of its parts. POSE is 24 bytes, a 256-byte subtitle and a 32-byte
// name; VOICE is 8 + 256 + 32; SCRIPT is 8 + 32; BLOCK is 6 bytes and 64 picture numbers of 4;
// FRAME is 16 bytes and 11 layers of 6.
enum : size_t { POSE = 312, VOICE = 296, SCRIPT = 40, BLOCK = 262, FRAME = 82 };

// The zero fill matters: fields the builder does not set, such as the number of an absent bevel,
// stay 0. The array type of kind admits only a four-letter literal with its terminator.
std::vector<uint8_t> record(size_t size, const char (&kind)[5]) {
    std::vector<uint8_t> d(size, 0);
    le_store_u32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc(kind));
    return d;
}

// Stores a length byte and then the characters, without a terminator. The caller must have limited
// the text with fits(), since neither the byte nor the room after it is checked here: 31
// characters fill a 32-byte field.
void put_text(std::vector<uint8_t> &d, size_t at, const std::string &text) {
    d[at] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); i++) d[at + 1 + i] = static_cast<uint8_t>(text[i]);
}

bool fits(const std::string &text, size_t most, const std::string &what, std::string *error) {
    if (text.size() <= most) return true;
    *error = what + " \"" + text + "\" is longer than " + std::to_string(most) + " characters";
    return false;
}

// The number returned is the resource's final place in the file, so nothing may be inserted or
// removed before it later.
int32_t add(std::vector<std::vector<uint8_t>> *out, std::vector<uint8_t> data) {
    out->push_back(std::move(data));
    return static_cast<int32_t>(out->size() - 1);
}

}  // namespace

bool title_build_puppet_file(const PuppetFileSpec &spec, std::vector<std::vector<uint8_t>> *out,
                             std::string *error) {
    // All checks come before the first resource is added, so a refused spec leaves the list empty.
    out->clear();
    if (!fits(spec.name, 15, "the puppet", error)) return false;
    if (spec.scripts.empty()) {
        *error = "a puppet has at least one script";
        return false;
    }
    if (spec.poses.empty()) {
        *error = "a puppet has at least one pose";
        return false;
    }
    // These counts, like the frame count below, are stored as signed 16-bit numbers.
    if (spec.poses.size() > 32767 || spec.voices.size() > 32767 || spec.scripts.size() > 32767) {
        *error = "too many poses, voices or scripts";
        return false;
    }
    for (const PuppetPoseSpec &p : spec.poses) {
        if (!fits(p.name, 31, "the pose", error) || !fits(p.subtitle, 255, "the subtitle", error)) return false;
        if (p.frames.empty() || p.frames.size() > 32767) {
            *error = "the pose \"" + p.name + "\" needs 1..32767 frames";
            return false;
        }
        // The range is tested first, because page then indexes page_used.
        if (p.page < 0 || p.page > 3 || !spec.page_used[size_t(p.page)]) {
            *error = "the pose \"" + p.name + "\" is on a page the puppet does not have";
            return false;
        }
        if (p.sound.empty()) {
            *error = "the pose \"" + p.name + "\" has no voice";
            return false;
        }
    }
    for (const PuppetVoiceSpec &v : spec.voices)
        if (!fits(v.name, 31, "the voice", error) || !fits(v.text, 255, "the answer", error)) return false;
    for (const PuppetScriptSpec &s : spec.scripts)
        if (!fits(s.name, 31, "the script", error)) return false;
    // The limit is tighter than the block's room for 64 numbers; it matches the highest INDEX, 31,
    // in a manifest.
    for (const PuppetPageSpec &page : spec.pages)
        for (const auto &layer : page.layers)
            if (layer.size() > 32) {
                *error = "a layer holds at most 32 pictures";
                return false;
            }
    // 64 numbers fill a block exactly (6 + 4 * 64 = 262); one more would run into the next
    // transition.
    for (const auto &t : spec.transitions)
        if (t.size() > 64) {
            *error = "a transition holds at most 64 pictures";
            return false;
        }

    // Keeps 0..3 for the four lists, so the first resource added below gets number 4. The lists
    // are built aside and moved in at the end, because they hold the numbers of resources that are
    // still to be added.
    out->resize(4);
    std::vector<uint8_t> phed = record(112 + POSE * spec.poses.size(), "PHED");
    std::vector<uint8_t> plyr = record(24 + VOICE * spec.voices.size(), "PLYR");
    std::vector<uint8_t> talk = record(24 + SCRIPT * spec.scripts.size(), "TALK");
    std::vector<uint8_t> page = record(38 + 6 * BLOCK, "PAGE");

    le_store_i16(phed.data() + 32, spec.player_voices ? 1 : 0);
    le_store_i16(phed.data() + 34, 0);
    le_store_i16(phed.data() + 36, 0);
    le_store_i16(phed.data() + 38, spec.height);
    le_store_i16(phed.data() + 40, spec.width);
    // The two arrays lie back to back, the minimums at 58..73 and the maximums at 74..89.
    for (size_t k = 0; k < 4; k++) {
        le_store_i32(phed.data() + 58 + 4 * k, spec.idle_min[k]);
        le_store_i32(phed.data() + 74 + 4 * k, spec.idle_max[k]);
    }
    if (!spec.bevel.empty()) le_store_i32(phed.data() + 90, add(out, spec.bevel));
    // With its length byte a name of 15 fills 94..109, right up to the pose count at 110.
    put_text(phed, 94, spec.name);
    le_store_i16(phed.data() + 110, static_cast<int16_t>(spec.poses.size()));

    for (size_t i = 0; i < spec.scripts.size(); i++) {
        // e points into talk, not into out, so it stays valid while add() makes out grow.
        uint8_t *e = talk.data() + 24 + SCRIPT * i;
        le_store_i32(e, add(out, spec.scripts[i].script));
        put_text(talk, 24 + SCRIPT * i + 8, spec.scripts[i].name);
    }
    le_store_i16(talk.data() + 22, static_cast<int16_t>(spec.scripts.size()));

    for (size_t p = 0; p < 4; p++) {
        // A page not in use keeps the number 0 in its 'PAGE' slot.
        if (!spec.page_used[p]) continue;
        std::vector<uint8_t> base = record(22 + 11 * BLOCK, "BASE");
        // Takes the page's number before those of its pictures, so that 'BASE' comes first in the
        // file. The finished record is put in by index, since adding pictures may move the
        // elements of out.
        const int32_t id = add(out, {});
        for (size_t k = 0; k < 11; k++) {
            // The numbers are stored in the layer's order, so a frame's picture index is the place
            // in this list.
            const auto &layer = spec.pages[p].layers[k];
            le_store_i16(base.data() + 22 + BLOCK * k, static_cast<int16_t>(layer.size()));
            for (size_t i = 0; i < layer.size(); i++)
                le_store_i32(base.data() + 22 + BLOCK * k + 6 + 4 * i, add(out, layer[i]));
        }
        (*out)[size_t(id)] = std::move(base);
        le_store_i32(page.data() + 22 + 4 * p, id);
    }
    // Each of the six slots is written, an empty one with a count of 0, in the order the manifest
    // parser's table uses.
    for (size_t t = 0; t < 6; t++) {
        const auto &pictures = spec.transitions[t];
        le_store_i16(page.data() + 38 + BLOCK * t, static_cast<int16_t>(pictures.size()));
        for (size_t i = 0; i < pictures.size(); i++)
            le_store_i32(page.data() + 38 + BLOCK * t + 6 + 4 * i, add(out, pictures[i]));
    }

    for (size_t i = 0; i < spec.poses.size(); i++) {
        const PuppetPoseSpec &p = spec.poses[i];
        std::vector<uint8_t> frmr = record(22 + FRAME * p.frames.size(), "FRMR");
        le_store_i16(frmr.data() + 20, static_cast<int16_t>(p.frames.size()));
        for (size_t f = 0; f < p.frames.size(); f++) {
            const PuppetFrameSpec &fr = p.frames[f];
            uint8_t *at = frmr.data() + 22 + FRAME * f;
            le_store_i16(at + 8, fr.top);
            le_store_i16(at + 10, fr.left);
            le_store_i16(at + 12, fr.bottom);
            le_store_i16(at + 14, fr.right);
            // Six bytes per layer: the last one, k = 10, starts at 76 and ends at the frame's 82.
            for (size_t k = 0; k < 11; k++) {
                le_store_i16(at + 16 + 6 * k, fr.picture[k]);
                le_store_i16(at + 18 + 6 * k, fr.v[k]);
                le_store_i16(at + 20 + 6 * k, fr.h[k]);
            }
        }
        uint8_t *e = phed.data() + 112 + POSE * i;
        le_store_i16(e, p.page);
        // The order of these two calls sets the order in the file, 'FRMR' and then the voice,
        // although the voice's number is stored at the lower offset.
        le_store_i32(e + 12, add(out, std::move(frmr)));
        le_store_i32(e + 8, add(out, p.sound));
        // The subtitle's field runs from 24 to 279 and the name's from 280 to 311, the end of the
        // entry.
        put_text(phed, 112 + POSE * i + 24, p.subtitle);
        put_text(phed, 112 + POSE * i + 280, p.name);
    }
    for (size_t i = 0; i < spec.voices.size(); i++) {
        uint8_t *e = plyr.data() + 24 + VOICE * i;
        le_store_i32(e, add(out, spec.voices[i].sound));
        // The text's field takes 8..263, so the name starts at 264.
        put_text(plyr, 24 + VOICE * i + 8, spec.voices[i].text);
        put_text(plyr, 24 + VOICE * i + 264, spec.voices[i].name);
    }
    le_store_i16(plyr.data() + 22, static_cast<int16_t>(spec.voices.size()));

    (*out)[0] = std::move(phed);
    (*out)[1] = std::move(plyr);
    (*out)[2] = std::move(talk);
    (*out)[3] = std::move(page);
    return true;
}
