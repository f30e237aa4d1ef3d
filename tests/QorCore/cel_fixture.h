#pragma once
// Cels made in memory for the drawing tests: pictures run-coded by celc's
// writer and wrapped in CCelData, freed with the fixture.
#include <memory>
#include <vector>

#include "CCelData.h"
#include "PMemory.h"
#include "cel_writer.h"
#include "host/bytes.h"

class CelStore {
public:
    ~CelStore() {
        cels.clear();
        for (PMemHandle *h : handles) PMemory::FreeHandle(h);
    }

    CCelData *Make(const CelPicture &picture, const std::vector<uint8_t> *palette = nullptr, int first = 10,
                   int last = 245) {
        return Wrap(BuildCelChunk(picture, palette, first, last, false));
    }

    // The picture with an absolute rectangle (origin flag set) whose top-left
    // is (left, top): it is drawn there whatever the sprite's position.
    template <class F>
    CCelData *PaintAt(int w, int h, int left, int top, F f) {
        std::vector<uint8_t> bytes = BuildCelChunk(Picture(w, h, 0, 0, f), nullptr, 0, -1, false);
        // celc's INFO comes first: its seven words start at byte 16.
        const int32_t info[7] = {0, 1, 0, left, top, left + w, top + h};
        for (int i = 0; i < 7; ++i) le_store_u32(&bytes[16 + 4 * i], static_cast<uint32_t>(info[i]));
        return Wrap(bytes);
    }

    CCelData *Wrap(const std::vector<uint8_t> &bytes) {
        PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t *>(PMemory::Lock(h)));
        PMemory::Unlock(h);
        handles.push_back(h);
        cels.emplace_back(new CCelData(h, "test"));
        return cels.back().get();
    }

    // A w x h picture whose pixel (x, y) is f(x, y).
    template <class F>
    CCelData *Paint(int w, int h, int ox, int oy, F f) {
        return Make(Picture(w, h, ox, oy, f));
    }

    template <class F>
    static CelPicture Picture(int w, int h, int ox, int oy, F f) {
        CelPicture p;
        p.width = w;
        p.height = h;
        p.originX = ox;
        p.originY = oy;
        p.pixels.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p.pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(f(x, y));
        return p;
    }

private:
    std::vector<PMemHandle *> handles;
    std::vector<std::unique_ptr<CCelData>> cels;
};
