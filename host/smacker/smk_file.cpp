// Opening a Smacker file: the header, the frame tables and the trees, every
// size and offset checked against the movie's extent before use.
#include <cerrno>
#include <memory>
#include <unistd.h>

#include "host/bytes.h"
#include "smk_decoder.h"

namespace smk {

// Turns a movie's raw bytes into a decoder that is ready to play. open_movie reads the header,
// derives each chunk's place from the size table, builds the four trees and gives the decoder to
// the SmackMovie only once nothing can fail any more. File bytes come through Source::read, which
// refuses ranges outside the extent for descriptor and memory alike. Later, load_chunk fetches one
// physical frame and parse_layout splits it; both index the tables filled at opening, so phys must
// be below physical.
bool Source::read(uint64_t offset, void *dst, size_t len) const {
    // Subtracting instead of adding keeps a huge offset or length from wrapping round; a
    // zero-length read at the very end still passes.
    if (offset > extent || len > extent - offset)
        return false;
    if (in_memory) {
        std::memcpy(dst, memory.data() + offset, len);
        return true;
    }
    uint8_t *p = static_cast<uint8_t *>(dst);
    while (len > 0) {
        ssize_t n = pread(fd, p, len, off_t(start + offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file ended before the extent did, so the request fails instead
        // of looping forever.
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// Positive rates are milliseconds and negative ones units of 10 microseconds: 66 gives 66000,
// -6667 gives 66670, and 0 gives 100000. The caps keep the result within 32 bits; the negative
// branch multiplies in 64 bits because 360000000 * 10 does not fit an int32_t.
uint32_t frame_time_us(int32_t rate) {
    // Longer than an hour per frame is taken as an hour.
    if (rate > 0)
        return rate <= 3600000 ? uint32_t(rate) * 1000u : 3600000000u;
    if (rate < 0)
        return rate >= -360000000 ? uint32_t(-int64_t(rate) * 10) : 3600000000u;
    return 100000;
}

bool open_movie(Source &&src_in, uint32_t flags, SmackMovie &movie, std::string &error) {
    auto dec = std::make_unique<SmackDecoder>();
    dec->src = std::move(src_in);
    Source &src = dec->src;

    uint8_t h[kHeaderSize];
    // The extent is unknown until the tables are read; until then the
    // source's extent is what is available.
    if (!src.read(0, h, kHeaderSize)) {
        error = "file too short for a Smacker header";
        return false;
    }
    uint32_t sig = be_load_u32(h);
    if (sig != fourcc("SMK2") && sig != fourcc("SMK4")) {
        error = "not a Smacker file";
        return false;
    }
    dec->smk4 = sig == fourcc("SMK4");
    dec->width = le_load_u32(h + 4);
    dec->height = le_load_u32(h + 8);
    dec->frames = le_load_u32(h + 12);
    int32_t rate = le_load_i32(h + 16);
    uint32_t hflags = le_load_u32(h + 20);
    if (dec->width == 0 || dec->height == 0 || dec->width > SMACK_MAX_SIZE || dec->height > SMACK_MAX_SIZE) {
        error = "bad movie size";
        return false;
    }
    if (dec->frames == 0) {
        error = "movie has no frames";
        return false;
    }
    uint32_t ring = hflags & SMACK_FLAG_RING ? 1 : 0;
    // Summed in 64 bits, so a huge frame count cannot wrap and slip under the extent test below,
    // which also bounds the table allocation by the bytes available.
    uint64_t physical = uint64_t(dec->frames) + ring;
    uint64_t tables = physical * 5;
    uint32_t trees_size = le_load_u32(h + 52);
    uint64_t data_start = kHeaderSize + tables + trees_size;
    if (data_start > src.extent) {
        error = "frame tables beyond the end of the file";
        return false;
    }
    dec->physical = uint32_t(physical);

    std::vector<uint8_t> tab(static_cast<size_t>(tables));
    if (!src.read(kHeaderSize, tab.data(), tab.size())) {
        error = "cannot read the frame tables";
        return false;
    }
    dec->chunk_off.resize(dec->physical);
    dec->chunk_len.resize(dec->physical);
    dec->chunk_type.resize(dec->physical);
    dec->keyframe.resize(dec->physical);
    dec->full_paint.assign(dec->physical, 0);
    uint64_t off = data_start;
    for (uint32_t i = 0; i < dec->physical; ++i) {
        uint32_t v = le_load_u32(tab.data() + 4 * size_t(i));
        dec->chunk_off[i] = off;
        // The low two bits are not part of the size, and bit 0 marks a key frame: 0x1235 is a
        // chunk of 0x1234 bytes with keyframe 1.
        dec->chunk_len[i] = v & ~3u;
        dec->keyframe[i] = v & 1;
        dec->chunk_type[i] = tab[size_t(physical) * 4 + i];
        off += v & ~3u;
        if (off > src.extent) {
            error = "frame data beyond the end of the file";
            return false;
        }
    }
    // The movie ends here; whatever follows belongs to someone else.
    src.extent = off;

    // Audio tracks.
    for (int t = 0; t < SMACK_MAX_TRACKS; ++t) {
        uint32_t d = le_load_u32(h + 72 + 4 * t);
        SmackTrackInfo &ti = movie.tracks[t];
        ti = SmackTrackInfo{};
        // Bit 30 marks the track present and the low 24 bits are its rate; 0xF0005622 is
        // compressed 16-bit stereo at 22050. A skipped track keeps rate 0, which track_selected
        // takes as absent.
        if (!(d & (1u << 30)) || (d & 0xFFFFFF) == 0)
            continue;
        ti.rate = d & 0xFFFFFF;
        ti.bits = d & (1u << 29) ? 16 : 8;
        ti.channels = d & (1u << 28) ? 2 : 1;
        ti.compressed = d & (1u << 31) ? 1 : 0;
        ti.supported = (d & (3u << 26)) ? 0 : 1;
        ti.max_bytes = le_load_u32(h + 24 + 4 * t);
    }

    // Trees.
    std::vector<uint8_t> trees(size_t(trees_size) + kBitPadding, 0);
    if (!src.read(kHeaderSize + tables, trees.data(), trees_size)) {
        error = "cannot read the trees";
        return false;
    }
    BitReader br(trees.data(), trees_size);
    // The four trees share one bit stream, each starting where the last one ended, so this order
    // is fixed.
    if (!dec->mmap.read(br) || !dec->mclr.read(br) || !dec->full.read(br) || !dec->type.read(br)) {
        error = "damaged Huffman trees";
        return false;
    }

    // Runs after the extent was trimmed, so only the movie's own bytes are copied. in_memory is
    // set last because the read here must still use the descriptor.
    if (flags & SMACK_PRELOAD_ALL && !src.in_memory) {
        std::vector<uint8_t> all(static_cast<size_t>(src.extent));
        if (!src.read(0, all.data(), all.size())) {
            error = "cannot read the movie";
            return false;
        }
        src.memory = std::move(all);
        src.in_memory = true;
    }

    dec->image.assign(size_t(dec->width) * dec->height, 0);
    dec->row_min.assign(dec->height / 4 + 1, 0);
    dec->row_max.assign(dec->height / 4 + 1, -1);
    for (int t = 0; t < SMACK_MAX_TRACKS; ++t) {
        dec->volume[t] = SMACK_VOLUME_NORMAL;
        dec->pan[t] = SMACK_PAN_CENTRE;
    }
    for (int i = 0; i < 256; ++i)
        dec->remap[size_t(i)] = uint8_t(i);

    movie.signature = sig;
    movie.width = dec->width;
    movie.height = dec->height;
    movie.frames = dec->frames;
    movie.rate_field = rate;
    movie.flags = hflags;
    movie.frame_us = frame_time_us(rate);
    movie.frame_num = 0;
    movie.open_flags = flags;
    movie.decoder = dec.release();
    return true;
}

}  // namespace smk

bool SmackDecoder::load_chunk(uint32_t phys, std::vector<uint8_t> &out) const {
    uint32_t len = chunk_len[phys];
    // Assigning the whole buffer also zeroes the padding when the vector is reused for a shorter
    // chunk.
    out.assign(size_t(len) + smk::kBitPadding, 0);
    return src.read(chunk_off[phys], out.data(), len);
}

bool SmackDecoder::parse_layout(const std::vector<uint8_t> &data, uint32_t phys,
                                smk::ChunkLayout &out) const {
    out = smk::ChunkLayout{};
    uint32_t len = chunk_len[phys];
    uint8_t type = chunk_type[phys];
    uint32_t pos = 0;
    if (type & 1) {
        if (len < 1)
            return false;
        // The count is in units of 4 bytes and includes itself: 3 means 12 bytes, 11 of them data.
        uint32_t plen = uint32_t(data[0]) * 4;
        if (plen == 0 || plen > len)
            return false;
        out.palette_off = 0;
        out.palette_len = plen;
        pos = plen;
    }
    // Every flagged track is walked, wanted or not, since only its length leads to the next part.
    // Bit 0 being the palette, track t sits at bit t + 1. pos never passes len, so len - pos
    // cannot wrap.
    for (int t = 0; t < SMACK_MAX_TRACKS; ++t) {
        if (!(type & (2u << t)))
            continue;
        if (len - pos < 4)
            return false;
        uint32_t alen = le_load_u32(data.data() + pos);
        if (alen < 4 || alen > len - pos)
            return false;
        out.audio_off[t] = pos;
        out.audio_len[t] = alen;
        pos += alen;
    }
    out.video_off = pos;
    out.video_len = len - pos;
    return true;
}
