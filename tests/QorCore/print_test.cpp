// Printing: the page canvas with its "copyrite" strip, the placement of the
// canvas on the file printer's page, and the printer's failures.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "APIAnimation.h"
#include "APIPrintJob.h"
#include "SAnimation.h"
#include "SOSFile.h"
#include "SPaletteManager.h"
#include "SPod.h"
#include "SPrinter.h"
#include "SResourceManager.h"
#include "cel_writer.h"
#include "graphics_fixture.h"
#include "host/box.h"
#include "host/settings.h"

namespace {

// A pod whose frame 1 is a w x h picture of colour (origin 0, 0).
void WritePicturePod(const std::string &path, int w, int h, int colour) {
    // `base` stays an empty picture and becomes cel 0, so the drawn picture is cel 1; that is why
    // the tests ask DrawAnimationFrame for frame 1.
    CelPicture base, frame;
    frame.width = w;
    frame.height = h;
    frame.pixels.assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(colour));
    std::vector<std::vector<uint8_t>> cels = {BuildCelChunk(base, nullptr, 0, -1, false),
                                              BuildCelChunk(frame, nullptr, 0, -1, false)};
    WriteCelPod(path, cels);
}

// A fixture for a file printer that writes into a private "out" folder. Index 40 is red and fills
// the strip, index 41 is blue and fills the test picture, so a canvas byte or a page pixel tells
// which picture landed there.
class PrintTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        WritePicturePod(dir / "copyrite.pod", 200, 20, 40);
        WritePicturePod(dir / "page.pod", 100, 60, 41);
        dir.mkdir("out");
        settings = host_settings_open(nullptr);
        // The folder must be set before a test body builds its first job; a job built without one
        // gets no canvas.
        SetFolder((dir / "out").c_str());
        resources = std::make_unique<SResourceManager>();
        resources->AddSearchPath(SString(dir.path().c_str()));
        PMemory::SetScavenger(SResourceManager::Scavenge);
        palettes = std::make_unique<SPaletteManager>(frame->GetPalette());
        SetAppPaletteManager(palettes.get());
        palettes->GetCurrentTable().SetColor(40, 255, 0, 0);
        palettes->GetCurrentTable().SetColor(41, 0, 0, 255);
        SetAppBackBuffer(back.get());
    }
    void TearDown() override {
        SetAppBackBuffer(nullptr);
        palettes.reset();
        resources.reset();
        // Format and Color go as well as Folder, so a test that picks pdf or grey leaves nothing
        // behind for the next one.
        for (const char *name : {"Folder", "Format", "Color", "Resolution"}) host_settings_remove(settings, "Printer", name);
        host_settings_close(settings);
        GraphicsTest::TearDown();
    }
    void SetFolder(const char *folder) {
        if (folder)
            host_settings_set_string(settings, "Printer", "Folder", folder, std::strlen(folder));
        else
            host_settings_remove(settings, "Printer", "Folder");
    }
    std::vector<std::string> Pages() {
        std::vector<std::string> out;
        // Directory order is unspecified, so a caller may index the result only once it knows
        // there is a single page. The iterator throws when "out" does not exist.
        for (auto &e : std::filesystem::directory_iterator(dir / "out")) out.push_back(e.path().string());
        return out;
    }
    int Alerts102() {
        int n = 0;
        for (auto &b : Boxes()) n += b.size() > 1 && b[1].find("Cannot open printer device") != std::string::npos;
        return n;
    }

    QorTempDir dir;
    host_settings *settings = nullptr;
    std::unique_ptr<SResourceManager> resources;
    std::unique_ptr<SPaletteManager> palettes;
};

TEST_F(PrintTest, CanvasTakesTheCopyrightStripCentredAtItsBottom) {
    APIPrintJob job(640, 480, 2);
    ASSERT_NE(job.GetCanvas(), nullptr);
    EXPECT_EQ(job.GetCanvas()->GetWidth(), 640);
    // The 480 rows asked for plus 22 for the strip. The strip is 20 rows high and ends on the last
    // row, so it fills rows 482 to 501; across, (640 - 200) / 2 = 220, so it fills columns 220 to
    // 419.
    EXPECT_EQ(job.GetCanvas()->GetHeight(), 502);
    job.DrawAnimationFrame(SString("page"), 10, 20, 1);
    EXPECT_EQ(job.Print(), 1);
    const uint8_t *bits = job.GetCanvas()->GetBits();
    int stride = job.GetCanvas()->GetStride();
    auto at = [&](int x, int y) { return bits[y * stride + x]; };
    EXPECT_EQ(at(220, 482), 40);
    EXPECT_EQ(at(419, 501), 40);
    EXPECT_EQ(at(219, 482), 255);
    EXPECT_EQ(at(220, 481), 255);
    EXPECT_EQ(at(10, 20), 41);
    EXPECT_EQ(at(109, 79), 41);
    EXPECT_EQ(at(110, 79), 255);
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_NE(Pages()[0].find("Brisvale Interactive Document 1.png"), std::string::npos);
    EXPECT_EQ(Alerts102(), 0);
}

TEST_F(PrintTest, PageFitsTheCanvasInsideEvenedMargins) {
    // In the first case a quarter inch is 150 / 4 = 37 dots, so 1275 - 2 x 37 = 1201 rows remain
    // and the height sets the scale. The width of 1532 follows from the canvas's shape and is
    // centred: (1650 - 1532) / 2 = 59. The second and third cases differ only in the device name,
    // and the HP name gives the smaller square, 498 instead of 570.
    struct Case {
        const char *what;
        SPageMeasures m;
        int cw, ch;
        const char *device;
        SRect expect;  // left, top, width, height
    } cases[] = {
        // The file printer's letter page at 150 dpi, landscape: paper and
        // printable area agree; a quarter inch all round, then the fit.
        {"file page", {1650, 1275, 150, 150, 0, 0, 1650, 1275}, 640, 502, "File printer", {59, 37, 1532, 1201}},
        // Escapes failed: offsets half an inch, the paper equal to the
        // printable area, so R and B start at -ox and -oy.
        {"no escapes", {1000, 800, 100, 100, 50, 50, 1000, 800}, 100, 100, "Printer", {165, 65, 570, 570}},
        {"HP device", {1000, 800, 100, 100, 50, 50, 1000, 800}, 100, 100, "HP LaserJet", {288, 113, 498, 498}},
        {"uneven margins", {900, 1000, 100, 100, 20, 10, 1000, 1100}, 300, 100, "Printer", {121, 420, 718, 240}},
    };
    for (const Case &c : cases) {
        SRect r = SPrinter::PlacePage(c.m, c.cw, c.ch, c.device);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.expect.left, c.expect.top, c.expect.right, c.expect.bottom}))
            << c.what;
    }
    // The written page: white margins, the canvas stretched into its place.
    APIPrintJob job(640, 480, 2);
    job.DrawAnimationFrame(SString("page"), 0, 0, 1);
    ASSERT_EQ(job.Print(), 1);
    host_surface *page = host_png_read(job.GetPrinter()->GetLastFile().c_str());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 1650);
    EXPECT_EQ(page->height, 1275);
    EXPECT_EQ(host_surface_get_rgb(page, 10, 10), 0xFFFFFFu);
    // The canvas starts at column 59 and row 37, as in the first case above, so column 58 and row
    // 36 are the last white ones before it.
    EXPECT_EQ(host_surface_get_rgb(page, 58, 100), 0xFFFFFFu);
    EXPECT_EQ(host_surface_get_rgb(page, 100, 36), 0xFFFFFFu);
    EXPECT_EQ(host_surface_get_rgb(page, 62, 40), 0x0000FFu);  // the "page" picture, in the palette's colour
    // Scaled back to the canvas, (825 - 59) x 640 / 1532 = 320 and (1230 - 37) x 502 / 1201 = 498,
    // a point inside the strip.
    EXPECT_EQ(host_surface_get_rgb(page, 825, 1230), 0xFF0000u);  // the strip near the bottom
    host_surface_destroy(page);
}

TEST_F(PrintTest, GreyPagesAndPdfFiles) {
    host_settings_set_number(settings, "Printer", "Color", 0);
    host_settings_set_string(settings, "Printer", "Format", "pdf", 3);
    EXPECT_EQ(SPrinter::IsColorPrinter(), 0);
    APIPrintJob job(200, 100, 1);
    ASSERT_EQ(job.Print(), 1);
    std::string pdf = dir.read("out/Brisvale Interactive Document 1.pdf");
    EXPECT_EQ(pdf.compare(0, 8, "%PDF-1.4"), 0);
    // Letter paper in points: 8.5 x 72 by 11 x 72. The job's last argument of 1 gives an upright
    // page although the canvas is wider than high; the 2 used in the tests above gives the 1650 x
    // 1275 page.
    EXPECT_NE(pdf.find("/MediaBox [0 0 612.00 792.00]"), std::string::npos);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    // A second job takes the next number.
    APIPrintJob again(200, 100, 1);
    ASSERT_EQ(again.Print(), 1);
    EXPECT_EQ(Pages().size(), 2u);
}

TEST_F(PrintTest, NoPrintFolderGivesOneAlertAndAnEmptyJob) {
    SetFolder(nullptr);
    EXPECT_EQ(SPrinter::HasDefaultPrinter(), 0);
    EXPECT_EQ(SPrinter::IsColorPrinter(), 0);
    // One answer is scripted for one box. The count of 1 at the end shows that drawing and
    // printing without a canvas raise no further alert.
    host_box_script_push(HOST_ANSWER_OK);
    APIPrintJob job(640, 480, 2);
    EXPECT_EQ(job.GetCanvas(), nullptr);
    job.DrawAnimationFrame(SString("page"), 0, 0, 1);
    EXPECT_EQ(job.Print(), 0);
    EXPECT_EQ(Alerts102(), 1);
}

TEST_F(PrintTest, UnwritableFolderIsReportedOnce) {
    APIPrintJob job(640, 480, 2);
    ASSERT_NE(job.GetCanvas(), nullptr);
    // The folder goes away after the printer was opened.
    std::filesystem::remove_all(dir / "out");
    host_box_script_push(HOST_ANSWER_OK);
    // The printer opened while the folder was there, so this reaches the failure inside Print,
    // which must not make the folder again.
    EXPECT_EQ(job.Print(), 0);
    EXPECT_EQ(Alerts102(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST_F(PrintTest, FramesPastTheCanvasAreCut) {
    APIPrintJob job(120, 70, 1);
    ASSERT_NE(job.GetCanvas(), nullptr);
    // 100 x 60 at (60, 40): right and bottom reach past a 120 x 92 canvas.
    job.DrawAnimationFrame(SString("page"), 60, 40, 1);
    // The draw above keeps 120 - 60 = 60 of its 100 columns and 92 - 40 = 52 of its 60 rows; this
    // one keeps a single pixel, the last of the canvas.
    job.DrawAnimationFrame(SString("page"), 119, 91, 1);
    const uint8_t *bits = job.GetCanvas()->GetBits();
    int stride = job.GetCanvas()->GetStride();
    EXPECT_EQ(bits[40 * stride + 60], 41);
    EXPECT_EQ(bits[91 * stride + 119], 41);
    EXPECT_EQ(bits[39 * stride + 119], 255);
}

TEST_F(PrintTest, ScreenJobCopiesTheBackBuffer) {
    // The back buffer is filled before the job is built, because the constructor takes the copy;
    // nothing here calls Print.
    back->Clear(41);
    APIPrintJob job(2);
    ASSERT_NE(job.GetCanvas(), nullptr);
    EXPECT_EQ(job.GetCanvas()->GetHeight(), 502);
    EXPECT_EQ(job.GetCanvas()->GetBits()[100 * job.GetCanvas()->GetStride() + 100], 41);
    EXPECT_EQ(job.GetCanvas()->GetBits()[490 * job.GetCanvas()->GetStride() + 100], 255);
}

}  // namespace
