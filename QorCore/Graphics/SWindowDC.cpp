/*
 * Keeps an 8-bit picture of a window and turns its bytes into 32-bit window pixels through a table
 * of 256 colours. Convert and CopyIn write from or through the picture, while ShowFrom converts
 * straight from the caller's buffer and only notes in mPending which bytes the picture still
 * lacks. Settle pays that debt, and has to run before the picture is read or its source goes. Two
 * caches spare work: mShown for repeated ShowFrom calls and mWhole for PresentAll. Converting
 * changes the window's surface; presenting is a separate, later step.
 */
#include "SWindowDC.h"

#include <algorithm>
#include <cstring>

#include "PixelConvert.h"
#include "host/window.h"

SWindowDC::SWindowDC(host_window *window) : mWindow(window) {
    // Until a palette is realized the screen shows greys.
    for (int i = 0; i < 256; ++i) mColours[i] = static_cast<uint32_t>(i) * 0x010101u;
    GetPicture();
}

SWindowDC::~SWindowDC() {
    // The picture is owned here and freed; the window is not.
    if (mPicture) host_surface_destroy(mPicture);
}

host_surface *SWindowDC::GetPicture() {
    // Bytes that ShowFrom left in its source are brought in first, so the caller reads what the
    // window shows.
    Settle();
    return Picture();
}

// Returns the same surface while the size matches; a re-made one ends the life of pointers handed
// out before. If a new surface can't be created the old one stays at its old size, so callers clip
// to the picture's own width and height, not the window's.
host_surface *SWindowDC::Picture() {
    int w = 640, h = 480;
    if (mWindow) host_window_size(mWindow, &w, &h);
    if (mPicture && mPicture->width == w && mPicture->height == h) return mPicture;
    host_surface *fresh = host_surface_create(HOST_PIXEL_INDEX8, w, h);
    if (!fresh) return mPicture;
    if (mPicture) {
        // Only the overlap is kept: growing from 640x480 to 800x600 copies 640 bytes in each of
        // 480 rows. Rows are copied singly because the pitches may differ.
        int cw = std::min(w, mPicture->width), ch = std::min(h, mPicture->height);
        for (int y = 0; y < ch; ++y)
            std::memcpy(fresh->pixels + y * fresh->pitch, mPicture->pixels + y * mPicture->pitch, cw);
        host_surface_destroy(mPicture);
    }
    mPicture = fresh;
    return mPicture;
}

void SWindowDC::SetColour(int32_t index, uint32_t xrgb) {
    // An index outside 0 to 255 is ignored. Nothing is converted here, so the window keeps its old
    // pixels until a later conversion.
    if (index >= 0 && index < 256) mColours[index] = xrgb & 0xFFFFFF;
}

void SWindowDC::Convert(int32_t x, int32_t y, int32_t w, int32_t h) {
    host_surface *picture = GetPicture();  // settled: it is what is converted
    if (!mWindow || !picture) return;
    host_surface *out = host_window_surface(mWindow);
    if (!out) return;
    // A part starting off the left edge loses its hidden columns: x = -10 and w = 50 give x0 = 0
    // and x1 = 40.
    int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int32_t x1 = std::min({x + w, picture->width, out->width});
    int32_t y1 = std::min({y + h, picture->height, out->height});
    if (x1 <= x0 || y1 <= y0) return;
    // The window's pixels stop being those of the last ShowFrom, so the next one may not build on
    // them.
    mShown.valid = false;
    host_surface_lock(out);
    ConvertIndexedToXRGB(picture->pixels + y0 * picture->pitch + x0, picture->pitch,
                         reinterpret_cast<uint32_t *>(out->pixels + y0 * out->pitch) + x0, out->pitch, x1 - x0,
                         y1 - y0, mColours);
    host_surface_unlock(out);
}

bool SWindowDC::Clip(const host_surface *src, int32_t sx, int32_t sy, int32_t x, int32_t y, int32_t w, int32_t h,
                     int64_t box[4]) {
    // Picture, not GetPicture: settling here would make ShowFrom copy the very bytes it means to
    // leave in the source.
    host_surface *picture = Picture();
    host_surface *out = mWindow ? host_window_surface(mWindow) : nullptr;
    if (!picture || !out || !src) return false;
    // The limits are offsets into the w by h part, in 64 bits so that the sums can't overflow. For
    // sx = 0, x = -10, w = 100 and wide surfaces, x0 is 10 and x1 is 100, which makes the box 0 to
    // 90.
    int64_t x0 = std::max<int64_t>({0, -int64_t(sx), -int64_t(x)});
    int64_t y0 = std::max<int64_t>({0, -int64_t(sy), -int64_t(y)});
    int64_t x1 = std::min<int64_t>({int64_t(w), int64_t(src->width) - sx, int64_t(picture->width) - x,
                                    int64_t(out->width) - x});
    int64_t y1 = std::min<int64_t>({int64_t(h), int64_t(src->height) - sy, int64_t(picture->height) - y,
                                    int64_t(out->height) - y});
    if (x1 <= x0 || y1 <= y0) return false;
    // In the picture's coordinates.
    box[0] = x + x0;
    box[1] = y + y0;
    box[2] = x + x1;
    box[3] = y + y1;
    return true;
}

bool SWindowDC::CopyIn(const host_surface *src, int32_t sx, int32_t sy, int32_t x, int32_t y, int32_t w, int32_t h) {
    // A part still owed must land before the new bytes; settled later, it would overwrite them.
    Settle();
    int64_t b[4];
    if (!Clip(src, sx, sy, x, y, w, h, b)) return false;
    host_surface *picture = Picture(), *out = host_window_surface(mWindow);
    // Subtracting dx turns a picture column into a source column: with x = 100 and sx = 20, dx is
    // 80 and column 100 reads source column 20.
    const int64_t dx = int64_t(x) - sx, dy = int64_t(y) - sy;
    mShown.valid = false;
    host_surface_lock(out);
    CopyAndConvertIndexed(src->pixels + (b[1] - dy) * src->pitch + (b[0] - dx), src->pitch,
                          picture->pixels + b[1] * picture->pitch + b[0], picture->pitch,
                          reinterpret_cast<uint32_t *>(out->pixels + b[1] * out->pitch) + b[0], out->pitch,
                          static_cast<int32_t>(b[2] - b[0]), static_cast<int32_t>(b[3] - b[1]), mColours);
    host_surface_unlock(out);
    return true;
}

bool SWindowDC::ShowFrom(const host_surface *src, int32_t sx, int32_t sy, int32_t x, int32_t y, int32_t w, int32_t h,
                         int32_t shift) {
    int64_t b[4];
    if (!Clip(src, sx, sy, x, y, w, h, b)) return false;
    const int32_t dx = x - sx, dy = y - sy;
    // A part still owed from another source, another place or outside this
    // frame is copied first: this frame replaces only what it covers.
    const Pending &p = mPending;
    // The old note may be dropped unsettled only if the new one has the same source and offset and
    // its box holds the old box entirely.
    if (p.src && (p.src != src || p.dx != dx || p.dy != dy || p.x0 < b[0] || p.y0 < b[1] || p.x1 > b[2] ||
                  p.y1 > b[3]))
        Settle();
    host_surface *out = host_window_surface(mWindow);
    host_surface_lock(out);
    const uint8_t *from = src->pixels + (b[1] - dy) * src->pitch + (b[0] - dx);
    uint32_t *to = reinterpret_cast<uint32_t *>(out->pixels + b[1] * out->pitch) + b[0];
    const int32_t bw = static_cast<int32_t>(b[2] - b[0]), bh = static_cast<int32_t>(b[3] - b[1]);
    // The window's pixels there still show the last frame's bytes through
    // these colours when nothing else was converted to it since.
    Shown &last = mShown;
    if (last.valid && std::equal(b, b + 4, last.box) && last.pixels == out->pixels && last.width == out->width &&
        last.height == out->height && last.pitch == out->pitch &&
        std::memcmp(last.colours, mColours, sizeof mColours) == 0) {
        // The record stays valid, so the next ShowFrom compares against last.bytes as this call
        // leaves it.
        ConvertOverPrevious(from, src->pitch, last.bytes.data(), to, out->pitch, bw, bh, shift, mColours);
    } else {
        // The kept bytes are packed without padding, so their pitch is bw.
        last.bytes.resize(static_cast<size_t>(bw) * bh);
        CopyAndConvertIndexed(from, src->pitch, last.bytes.data(), bw, to, out->pitch, bw, bh, mColours);
        std::copy(b, b + 4, last.box);
        last.pixels = out->pixels;
        last.width = out->width;
        last.height = out->height;
        last.pitch = out->pitch;
        std::memcpy(last.colours, mColours, sizeof mColours);
        last.valid = true;
    }
    host_surface_unlock(out);
    mPending = {src, dx, dy, int32_t(b[0]), int32_t(b[1]), int32_t(b[2]), int32_t(b[3])};
    return true;
}

// Copies the bytes the source holds now, not those it held at the ShowFrom, which is why the
// source must stay unchanged in between.
void SWindowDC::Settle() {
    Pending p = mPending;
    if (!p.src) return;
    // Cleared up front, so nothing stays owed whichever way the method returns.
    mPending = {};
    host_surface *picture = Picture();
    if (!picture) return;
    // Clipped again: the picture may have been re-made at another size.
    int32_t x0 = std::max(p.x0, 0), y0 = std::max(p.y0, 0);
    int32_t x1 = std::min(p.x1, picture->width), y1 = std::min(p.y1, picture->height);
    // A negative width cast to size_t would become a huge copy length; an empty height merely
    // skips the loop.
    if (x1 <= x0) return;
    for (int32_t y = y0; y < y1; ++y)
        std::memmove(picture->pixels + int64_t(y) * picture->pitch + x0,
                     p.src->pixels + int64_t(y - p.dy) * p.src->pitch + (x0 - p.dx), static_cast<size_t>(x1 - x0));
}

void SWindowDC::Forget(const host_surface *src) {
    // Afterwards no pointer to src remains here, as mShown keeps its own copy of the bytes.
    if (src && mPending.src == src) Settle();
}

void SWindowDC::PresentOnly(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!mWindow) return;
    int ww = 0, wh = 0;
    host_window_size(mWindow, &ww, &wh);
    int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int32_t x1 = std::min(x + w, ww), y1 = std::min(y + h, wh);
    if (x1 <= x0 || y1 <= y0) return;
    host_rect r = {x0, y0, x1 - x0, y1 - y0};
    host_window_present(mWindow, &r);
}

void SWindowDC::Present(int32_t x, int32_t y, int32_t w, int32_t h) {
    Convert(x, y, w, h);
    PresentOnly(x, y, w, h);
}

void SWindowDC::PresentAll() {
    host_surface *picture = GetPicture();
    if (!picture) return;
    ConvertChangedRows(picture);
    PresentOnly(0, 0, picture->width, picture->height);
}

void SWindowDC::ConvertChangedRows(host_surface *picture) {
    host_surface *out = mWindow ? host_window_surface(mWindow) : nullptr;
    if (!out) return;
    // Dropped even if no row turns out to need converting.
    mShown.valid = false;
    host_surface_lock(out);
    const int32_t w = std::min(picture->width, out->width), h = std::min(picture->height, out->height);
    const int32_t shape[6] = {out->format, w, h, picture->pitch, out->pitch, 0};
    const bool comparable = mWhole.valid && std::memcmp(mWhole.shape, shape, sizeof shape) == 0 &&
                            std::memcmp(mWhole.colours, mColours, sizeof mColours) == 0;
    // When size, format, pitch or colours differ, every row is converted below, so what the
    // resized buffers hold doesn't matter.
    if (!comparable) {
        std::memcpy(mWhole.shape, shape, sizeof shape);
        std::memcpy(mWhole.colours, mColours, sizeof mColours);
        mWhole.picture.resize(static_cast<size_t>(w) * h);
        mWhole.out.resize(static_cast<size_t>(w) * h);
    }
    // A row is converted again unless its 8-bit bytes and the window's
    // pixels are both as they were right after its last conversion with
    // these colours: converting it would then write what is there.
    const size_t outBytes = static_cast<size_t>(w) * sizeof(uint32_t);
    for (int32_t y = 0; y < h && w > 0; ++y) {
        const uint8_t *in = picture->pixels + static_cast<intptr_t>(y) * picture->pitch;
        uint32_t *row = reinterpret_cast<uint32_t *>(out->pixels + static_cast<intptr_t>(y) * out->pitch);
        uint8_t *keptIn = mWhole.picture.data() + static_cast<size_t>(y) * w;
        uint32_t *keptOut = mWhole.out.data() + static_cast<size_t>(y) * w;
        // The window's pixels are compared too, because Convert, CopyIn and ShowFrom write them
        // without updating mWhole.
        if (comparable && std::memcmp(keptIn, in, static_cast<size_t>(w)) == 0 &&
            std::memcmp(keptOut, row, outBytes) == 0)
            continue;
        ConvertIndexedToXRGB(in, picture->pitch, row, out->pitch, w, 1, mColours);
        std::memcpy(keptIn, in, static_cast<size_t>(w));
        // Read back from the window, so the next comparison is with what the conversion really
        // left there.
        std::memcpy(keptOut, row, outBytes);
    }
    mWhole.valid = true;
    host_surface_unlock(out);
}
