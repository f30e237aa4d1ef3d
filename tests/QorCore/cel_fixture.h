#pragma once
// Cels made in memory for the drawing tests: pictures run-coded by celc's
// writer and wrapped in CCelData, freed with the fixture.
#include <memory>
#include <vector>

#include "CCelData.h"
#include "PMemory.h"
#include "cel_writer.h"

class CelStore {
public:
    ~CelStore() {
        cels.clear();
        for (PMemHandle *h : handles) PMemory::FreeHandle(h);
    }

    CCelData *Make(const CelPicture &picture, const std::vector<uint8_t> *palette = nullptr, int first = 10,
                   int last = 245) {
        std::vector<uint8_t> bytes = BuildCelChunk(picture, palette, first, last, false);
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
        CelPicture p;
        p.width = w;
        p.height = h;
        p.originX = ox;
        p.originY = oy;
        p.pixels.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p.pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(f(x, y));
        return Make(p);
    }

private:
    std::vector<PMemHandle *> handles;
    std::vector<std::unique_ptr<CCelData>> cels;
};
