#pragma once
// A main window with its palette, viewport and back buffer, as the
// application makes them, for the graphics tests.
#include <memory>
#include <string>
#include <vector>

#include "SFrame.h"
#include "SOSFile.h"
#include "SPod.h"
#include "SOSBuffer.h"
#include "SPalette.h"
#include "SViewport.h"
#include "SWindowDC.h"
#include "host/window.h"
#include "qor_test_support.h"

// Writes the cel chunks as a "Pod2" animation pod, entry i named "i".
inline void WriteCelPod(const std::string &path, const std::vector<std::vector<uint8_t>> &cels) {
    SOSFile file;
    ASSERT_TRUE(file.OpenQuietly(SString(path.c_str()), kVFileReadWrite));
    file.Truncate();
    {
        SPod pod(&file, kPodOpenCreate, kPodLayoutPod2);
        for (size_t i = 0; i < cels.size(); ++i) {
            SPodFile entry(&pod);
            ASSERT_TRUE(entry.Open(SString(std::to_string(i).c_str()), kVFileWrite));
            entry.Write(cels[i].data(), static_cast<int32_t>(cels[i].size()));
            entry.Close();
        }
    }
    file.Close();
}

class GraphicsTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        frame = std::make_unique<SFrame>();
        ASSERT_EQ(frame->Create(SRect(0, 0, 640, 480), "graphics", 0, 0), 1);
        viewport = std::make_unique<SViewport>(frame.get(), SRect(0, 0, 640, 480));
        back = std::make_unique<SOSBuffer>(viewport.get(), SRect(0, 0, 640, 480));
    }
    void TearDown() override {
        back.reset();
        viewport.reset();
        frame.reset();
        QorHostTest::TearDown();
    }

    // The 8-bit picture the window shows.
    host_surface *Shown() { return frame->GetDC()->GetPicture(); }
    void ClearShown() {
        host_rect all = {0, 0, Shown()->width, Shown()->height};
        host_surface_fill_rect(Shown(), &all, 0);
    }
    uint8_t ShownAt(int x, int y) { return Shown()->pixels[y * Shown()->pitch + x]; }
    // The window's 32-bit pixel.
    uint32_t WindowAt(int x, int y) {
        host_surface *s = host_window_surface(frame->GetWindow());
        return reinterpret_cast<uint32_t *>(s->pixels + y * s->pitch)[x] & 0xFFFFFF;
    }
    uint8_t BackAt(int x, int y) { return back->GetBits()[y * back->GetStride() + x]; }

    std::unique_ptr<SFrame> frame;
    std::unique_ptr<SViewport> viewport;
    std::unique_ptr<SOSBuffer> back;
};
