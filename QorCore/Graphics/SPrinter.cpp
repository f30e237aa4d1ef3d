/*
 * Renders an 8-bit canvas onto a page surface in memory and saves it as a PNG or PDF in the folder
 * named by the host settings. Print takes the paper size from FilePageMeasures, lets PlacePage fit
 * the canvas, maps pixels through a colour table and then writes the file. Settings are read again
 * at each use, so a change takes effect without a new printer object. The abort flag is static and
 * thus shared by all printers.
 */
#include "SPrinter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <zlib.h>

#include "PlatformServices.h"
#include "SOSBuffer.h"
#include "host/settings.h"
#include "host/surface.h"

int32_t SPrinter::sAbort = 0;

namespace {

constexpr const char *kKey = "Printer";
constexpr const char *kDocumentName = "Brisvale Interactive Document";

// The fallback is assigned again on failure, so the answer does not depend on what the failed call
// left in v.
int64_t Number(const char *name, int64_t fallback) {
    host_settings *s = host_settings_open(nullptr);
    int64_t v = fallback;
    if (!host_settings_get_number(s, kKey, name, &v)) v = fallback;
    host_settings_close(s);
    return v;
}

// Asks for the length first, then reads into a buffer with one byte more for the terminator, which
// the last resize drops. A setting of another kind gives an empty string.
std::string Text(const char *name) {
    host_settings *s = host_settings_open(nullptr);
    size_t len = 0;
    std::string out;
    if (host_settings_kind(s, kKey, name) == HOST_SETTING_STRING) {
        host_settings_get_string(s, kKey, name, nullptr, 0, &len);
        out.resize(len + 1);
        if (!host_settings_get_string(s, kKey, name, out.data(), out.size(), &len)) len = 0;
        out.resize(len);
    }
    host_settings_close(s);
    return out;
}

// A one-page PDF showing the page's pixels over the whole paper.
bool WritePdf(const host_surface *page, int32_t dpi, const std::string &path) {
    const int w = page->width, h = page->height;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // The pitch counts bytes, so the row address is worked out before the cast to 32-bit
        // pixels.
        const uint32_t *row = reinterpret_cast<const uint32_t *>(page->pixels + static_cast<size_t>(y) * page->pitch);
        for (int x = 0; x < w; ++x) {
            uint8_t *o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = static_cast<uint8_t>(row[x] >> 16);
            o[1] = static_cast<uint8_t>(row[x] >> 8);
            o[2] = static_cast<uint8_t>(row[x]);
        }
    }
    // compressBound gives the worst-case size, so the output buffer cannot be too small. compress2
    // then replaces packedSize with the real length, which the image object must state.
    uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), 6) != Z_OK) return false;
    // PDF units are 1/72 inch: 1275 pixels at 150 dpi become 612.
    double pw = w * 72.0 / dpi, ph = h * 72.0 / dpi;
    char content[128];
    int contentLength = std::snprintf(content, sizeof content, "q %.2f 0 0 %.2f 0 0 cm /Im0 Do Q\n", pw, ph);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<long> offsets;
    // Notes the byte offset before writing. The cross-reference table lists offsets by position,
    // so objects must pass through here in number order, starting at 1.
    auto object = [&](const char *text) {
        offsets.push_back(std::ftell(f));
        std::fputs(text, f);
    };
    // The bytes above 127 in the second line mark the file as binary for tools that would
    // otherwise treat it as text.
    std::fputs("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", f);
    object("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n");
    object("2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n");
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Contents 4 0 R "
                  "/Resources << /XObject << /Im0 5 0 R >> >> >> endobj\n",
                  pw, ph);
    object(buf);
    std::snprintf(buf, sizeof buf, "4 0 obj << /Length %d >> stream\n", contentLength);
    object(buf);
    std::fputs(content, f);
    std::fputs("endstream endobj\n", f);
    std::snprintf(buf, sizeof buf,
                  "5 0 obj << /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8 /Filter /FlateDecode /Length %lu >> stream\n",
                  w, h, static_cast<unsigned long>(packedSize));
    object(buf);
    std::fwrite(packed.data(), 1, packedSize, f);
    std::fputs("\nendstream endobj\n", f);
    long xref = std::ftell(f);
    // Entry 0 is the head of the free list, hence size() + 1. Each entry must be exactly 20 bytes,
    // so the space before the newline has to stay.
    std::fprintf(f, "xref\n0 %zu\n0000000000 65535 f \n", offsets.size() + 1);
    for (long o : offsets) std::fprintf(f, "%010ld 00000 n \n", o);
    std::fprintf(f, "trailer << /Size %zu /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", offsets.size() + 1, xref);
    // The error state is read before the close, and fclose must succeed too, since it flushes the
    // last buffered bytes.
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

SPrinter::SPrinter() {
    for (int i = 0; i < 256; ++i) {
        // A grey ramp shifted up by one: entry 0 is 1, and entries 254 and 255 are both 255.
        uint32_t g = static_cast<uint32_t>(std::min(i + 1, 255));
        m_Palette[i] = g << 16 | g << 8 | g;
    }
}

SPrinter::~SPrinter() = default;

std::string SPrinter::GetPrintFolder() { return Text("Folder"); }

int32_t SPrinter::HasDefaultPrinter() { return GetPrintFolder().empty() ? 0 : 1; }

int32_t SPrinter::IsColorPrinter() {
    if (!HasDefaultPrinter()) return 0;
    return Number("Color", 1) != 0 ? 1 : 0;
}

SPageMeasures SPrinter::FilePageMeasures(int32_t orientation) {
    // The clamps keep the results within 32 bits, at most 10000 * 1200 / 100 = 120000 pixels. The
    // defaults give 1275 x 1650.
    int64_t dpi = std::clamp<int64_t>(Number("Resolution", 150), 36, 1200);
    int64_t w = std::clamp<int64_t>(Number("PageWidth", 850), 100, 10000) * dpi / 100;
    int64_t h = std::clamp<int64_t>(Number("PageHeight", 1100), 100, 10000) * dpi / 100;
    if (orientation == 2) std::swap(w, h);
    // A file has no unprintable edge: the printable area is the paper.
    SPageMeasures m;
    m.width = static_cast<int32_t>(w);
    m.height = static_cast<int32_t>(h);
    m.dpiX = m.dpiY = static_cast<int32_t>(dpi);
    m.offsetX = m.offsetY = 0;
    m.paperWidth = m.width;
    m.paperHeight = m.height;
    return m;
}

SRect SPrinter::PlacePage(const SPageMeasures &m, int32_t cw, int32_t ch, const char *deviceName) {
    int64_t W = m.width, H = m.height, dx = m.dpiX, dy = m.dpiY, ox = m.offsetX, oy = m.offsetY;
    int64_t pw = m.paperWidth, ph = m.paperHeight;
    DebugTrace("Paper: %ld %ld, DPI: %ld %ld\n", long(pw), long(ph), long(dx), long(dy));
    DebugTrace("Prn Area: %ld %ld, Offset: %ld %ld\n", long(W), long(H), long(ox), long(oy));
    // Unprintable margins on the four sides. Both corrections below need the original values, so
    // they are computed before any margin is overwritten. For the file printer all four are 0 and
    // stay 0.
    int64_t L = ox, T = oy, R = pw - W - ox, B = ph - H - oy;
    // Even out the margins, each division truncating, in the written order.
    int64_t e1 = (W && dx) ? (std::llabs(R - L) * dy / dx * H / W) / 2 : 0;
    int64_t e2 = (H && dy) ? (std::llabs(B - T) * dx / dy * W / H) / 2 : 0;
    T = B = std::max(T, B) + e1;
    L = R = std::max(L, R) + e2;
    DebugTrace("Margins: L %ld R %ld T %ld B %ld\n", long(L), long(R), long(T), long(B));
    L += dx * 25 / 100;
    R += dx * 25 / 100;
    T += dy * 25 / 100;
    B += dy * 25 / 100;
    int64_t aw = pw - L - R, ah = ph - T - B;
    if (cw > 0 && ch > 0) {
        // Cross-multiplying compares the two shapes without a division. A canvas narrower than the
        // area gets wider side margins, otherwise top and bottom grow. A 640 x 480 canvas on 1275
        // x 1650 at 150 dpi has margins of 37, leaving 1201 x 1576; the fitted height is 900, so
        // top and bottom each grow by 338 to 375.
        if (int64_t(cw) * ah < int64_t(ch) * aw) {
            int64_t grow = (aw - int64_t(cw) * ah / ch) / 2;
            L += grow;
            R += grow;
        } else {
            int64_t grow = (ah - int64_t(ch) * aw / cw) / 2;
            T += grow;
            B += grow;
        }
    }
    // Subtracting the offset changes the origin from the paper's corner to that of the printable
    // area.
    int64_t x = L - ox, y = T - oy, w = pw - L - R, h = ph - T - B;
    // The match is a case-sensitive substring search. The name Print passes contains neither text,
    // so its pages skip this scaling.
    if (deviceName && (std::strstr(deviceName, "HP") || std::strstr(deviceName, "Hewlett"))) {
        x = x * 14 / 8;
        y = y * 14 / 8;
        w = w * 7 / 8;
        h = h * 7 / 8;
    }
    return SRect(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                 static_cast<int32_t>(h));
}

int32_t SPrinter::Create(SFrame *frame, const SRect &rect) {
    m_pFrame = frame;
    m_Placement = rect;
    if (!HasDefaultPrinter()) return kNoPrinter;
    std::error_code ec;
    // The error_code overload makes a failed lookup count as no folder instead of throwing.
    if (!std::filesystem::is_directory(GetPrintFolder(), ec)) return kNoPrinter;
    // The canvas made on the printer draws into its own memory; the page
    // context only has to exist.
    m_bCreated = 1;
    return 0;
}

void SPrinter::SetPalette(const SPaletteTable &table) {
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const SPaletteEntry &e = table.GetEntries()[i];
        // Entries outside this range keep the constructor's greys.
        if (e.index >= 10 && e.index <= 245)
            m_Palette[e.index] = uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | uint32_t(e.blue);
    }
}

int32_t SPrinter::Print(SOSBuffer &canvas, void (*callback)()) {
    // Cleared before the callback runs, so an Abort made inside the callback still counts while
    // one left from an earlier page does not.
    sAbort = 0;
    if (callback) callback();
    const host_surface *src = canvas.GetSurface();
    SPageMeasures m = FilePageMeasures(m_nOrientation);
    // The surface covers the whole paper, which is why the printable offset is added back to the
    // placement below.
    host_surface *page = host_surface_create(HOST_PIXEL_XRGB8888, m.paperWidth, m.paperHeight);
    if (!src || !page) {
        if (page) host_surface_destroy(page);
        return kStartFailed;
    }
    host_rect all = {0, 0, page->width, page->height};
    host_surface_fill_rect(page, &all, 0xFFFFFF);
    // The colour table: the printer palette, entry 255 white; grey on a
    // printer without colour.
    uint32_t table[256];
    bool colour = IsColorPrinter() != 0;
    for (int i = 0; i < 256; ++i) {
        uint32_t c = i == 255 ? 0xFFFFFF : m_Palette[i];
        if (!colour) {
            // The weights add up to 100, so white stays 255; pure red becomes 76.
            uint32_t g = (((c >> 16) & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + (c & 0xFF) * 11) / 100;
            c = g << 16 | g << 8 | g;
        }
        table[i] = c;
    }
    int32_t cw = canvas.GetWidth(), ch = canvas.GetHeight();
    SRect t = PlacePage(m, cw, ch, "File printer");
    // The right and bottom fields of the placement hold width and height, not edges.
    int64_t tx = int64_t(t.left) + m.offsetX, ty = int64_t(t.top) + m.offsetY, tw = t.right, th = t.bottom;
    if (tw > 0 && th > 0 && cw > 0 && ch > 0) {
        // Starting at -ty skips rows above the page. Each target pixel takes one source pixel by
        // truncating division: with 640 source pixels over 1201, x = 1200 reads column 639, so the
        // index stays inside the canvas.
        for (int64_t y = std::max<int64_t>(0, -ty); y < th && ty + y < page->height; ++y) {
            const uint8_t *in = src->pixels + static_cast<size_t>(y * ch / th) * src->pitch;
            uint32_t *out = reinterpret_cast<uint32_t *>(page->pixels + static_cast<size_t>(ty + y) * page->pitch);
            for (int64_t x = std::max<int64_t>(0, -tx); x < tw && tx + x < page->width; ++x)
                out[tx + x] = table[in[x * cw / tw]];
        }
    }
    int32_t result = 0;
    // The flag is looked at once, after drawing. An abort answers 0 like a success but leaves
    // m_sLastFile as it was.
    if (sAbort) {
        result = 0;  // an aborted document writes nothing
    } else {
        std::string format = Text("Format");
        bool pdf = format == "pdf" || format == "PDF";
        std::string folder = GetPrintFolder();
        std::string path;
        std::error_code ec;
        for (int n = 1; n < 100000; ++n) {
            path = folder + "/" + kDocumentName + " " + std::to_string(n) + (pdf ? ".pdf" : ".png");
            if (!std::filesystem::exists(path, ec)) break;
        }
        // Written whole to a temporary name first, so no half page is left
        // under the final name.
        std::string temp = path + ".part";
        int32_t dpi = m.dpiX;
        // WritePdf answers true on success while the PNG writer answers 0, hence the comparison.
        bool ok = pdf ? WritePdf(page, dpi, temp) : host_surface_write_png(page, temp.c_str()) == 0;
        if (ok) {
            // The temporary file is in the same folder as the final one, so the rename does not
            // have to cross file systems.
            std::filesystem::rename(temp, path, ec);
            ok = !ec;
        }
        if (!ok) {
            std::filesystem::remove(temp, ec);
            result = kEndFailed;
        } else {
            m_sLastFile = path;
        }
    }
    host_surface_destroy(page);
    return result;
}
