// Fonts: which file serves a name and style, loading faces, sizes, metrics
// and the per-font glyph cache.
#include "font_internal.h"

#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <sys/stat.h>
#include <strings.h>

namespace host_text {
namespace {

// One family's faces, by style bit (bold = 1, italic = 2).
struct Family {
    // The style bits are the index: 0 regular, 1 bold, 2 italic, 3 both. LoadFace depends on this
    // order.
    const char *files[4];
};

const Family kSans = {{"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                       "LiberationSans-BoldItalic.ttf"}};
const Family kSerif = {{"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
                        "LiberationSerif-BoldItalic.ttf"}};
const Family kMono = {{"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf",
                       "LiberationMono-BoldItalic.ttf"}};
// Serves twice: as the family for names without an alias, and as the source of characters the
// primary face lacks.
const Family kFallback = {
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}};

// The Liberation families are metric-compatible with Arial, Times New Roman
// and Courier New (and so with Helvetica, Times and Courier); the old
// Windows dialog font is closest to Arial.
struct Alias {
    const char *name;
    const Family *family;
};
const Alias kAliases[] = {
    {"Arial", &kSans},          {"Helvetica", &kSans},      {"MS Sans Serif", &kSans},
    {"Microsoft Sans Serif", &kSans},                       {"Times New Roman", &kSerif},
    {"Times", &kSerif},         {"Courier New", &kMono},    {"Courier", &kMono},
};

// Searched in this order, and the first folder that holds the file wins.
const char *const kFontFolders[] = {
    "/usr/share/fonts/truetype/liberation",
    "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/truetype/dejavu",
    "/usr/local/share/fonts",
};

// Shared by all fonts, unlike host_font::lock, which guards a single font's faces and cache.
std::mutex g_library_lock;  // FT_Library: face creation and destruction
FT_Library g_library = nullptr;

// Returns the full path of the first match that is a regular file, or an empty string when no
// folder has it.
std::string FindFontFile(const char *file) {
    for (const char *folder : kFontFolders) {
        std::string path = std::string(folder) + "/" + file;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return std::string();
}

// Ignores case and never returns null: a null or unknown name gets the fallback family.
const Family *FamilyFor(const char *name) {
    if (name) {
        for (const Alias &alias : kAliases) {
            if (strcasecmp(alias.name, name) == 0) return alias.family;
        }
    }
    return &kFallback;
}

// Loads the family's face for the style; without one, the regular face with
// the style synthesised. Caller holds g_library_lock.
bool LoadFace(const Family &family, unsigned style, Face *out) {
    // The library is created by the first font that needs it and then kept for later ones.
    if (!g_library && FT_Init_FreeType(&g_library) != 0) return false;
    // Keeps the index within the four files, whatever other bits the caller sets.
    style &= 3;
    unsigned tries[2] = {style, 0};
    // The second attempt is the regular face, and a plain style has no use for it. Style 3 tries
    // files[3], then files[0] with both synthetic flags set.
    for (unsigned attempt = 0; attempt < (style ? 2u : 1u); attempt++) {
        std::string path = FindFontFile(family.files[tries[attempt]]);
        if (path.empty()) continue;
        FT_Face face = nullptr;
        if (FT_New_Face(g_library, path.c_str(), 0, &face) != 0) continue;
        out->face = face;
        out->file = path;
        // Set only when the regular face stands in, so that a real bold or italic face is not
        // thickened or slanted again.
        out->synthetic_bold = attempt == 1 && (style & HOST_FONT_BOLD);
        out->synthetic_italic = attempt == 1 && (style & HOST_FONT_ITALIC);
        return true;
    }
    return false;
}

// Accepts a face that was never loaded, which is normal for the fallback. The caller holds
// g_library_lock.
void DropFace(Face *face) {
    if (face->face) FT_Done_Face(face->face);
    face->face = nullptr;
}

// Turns the requested size into whole em pixels, ignoring its sign. Points are taken at 96 per
// inch, so 12 points give 16 pixels. A cell height is scaled by the em's share of the cell: 20
// pixels with 1000 units per em and a cell of 1250 units give 16.
int EmPixels(FT_Face face, double size, host_font_unit unit) {
    double em = std::fabs(size);
    if (unit == HOST_FONT_POINTS) {
        em = em * 96.0 / 72.0;
    } else if (unit == HOST_FONT_CELL_PIXELS) {
        // Windows measures a positive height as the cell: the font's Windows
        // ascent plus descent.
        auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // The descender is negative below the baseline, so subtracting it adds its depth. The OS/2
        // values are both added as they are.
        double cell = os2 ? double(os2->usWinAscent) + double(os2->usWinDescent)
                          : double(face->ascender) - double(face->descender);
        if (cell > 0) em = em * face->units_per_EM / cell;
    }
    int pixels = static_cast<int>(std::lround(em));
    // Size 0 or a tiny size still yields a usable face of one pixel.
    return pixels < 1 ? 1 : pixels;
}

}  // namespace

// Looks in the cache first and otherwise renders and stores the glyph. The reference stays valid
// while the font lives, because unordered_map does not move its elements when it grows and nothing
// here erases them.
const Glyph &GlyphFor(host_font *font, uint32_t cp) {
    auto found = font->glyphs.find(cp);
    if (found != font->glyphs.end()) return found->second;

    Face *face = &font->primary;
    FT_UInt index = FT_Get_Char_Index(face->face, cp);
    // Index 0 means the face has no such character. If the fallback lacks it too, index 0 of the
    // primary face is kept and its missing-glyph shape is rendered.
    if (index == 0 && font->fallback.face) {
        FT_UInt other = FT_Get_Char_Index(font->fallback.face, cp);
        if (other != 0) {
            face = &font->fallback;
            index = other;
        }
    }

    Glyph glyph;
    // The slot belongs to the face chosen above and is overwritten by that face's next load, which
    // is why the pixels are copied into the Glyph.
    FT_GlyphSlot slot = face->face->glyph;
    // Embedded bitmaps are refused so that the slot holds an outline where the font has one, which
    // the synthetic styles work on.
    if (FT_Load_Glyph(face->face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
        // The styles must be added after loading and before rendering. Emboldening also widens the
        // advance, so the advance is read afterwards.
        if (face->synthetic_bold) FT_GlyphSlot_Embolden(slot);
        if (face->synthetic_italic) FT_GlyphSlot_Oblique(slot);
        // FreeType gives the advance in 64ths of a pixel, and adding 32 rounds to nearest: 680
        // becomes 712 >> 6 = 11.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap &bitmap = slot->bitmap;
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = static_cast<int>(bitmap.width);
            glyph.height = static_cast<int>(bitmap.rows);
            glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
            for (int row = 0; row < glyph.height; row++) {
                const uint8_t *src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
                // With a negative pitch the rows are stored bottom up, so they are read from the
                // far end to keep coverage top down. Copying row by row also drops the padding
                // between rows.
                if (bitmap.pitch < 0) src = bitmap.buffer + static_cast<ptrdiff_t>(glyph.height - 1 - row) * -bitmap.pitch;
                std::copy(src, src + glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(row) * glyph.width);
            }
        }
    }
    // A glyph that failed to load or render is stored too, with no pixels, so it is not tried
    // again on each use.
    return font->glyphs.emplace(cp, std::move(glyph)).first->second;
}

}  // namespace host_text

using namespace host_text;

// Opens the family's face for the style, or the fallback family's when that fails, and returns
// null when neither loads. The caller owns the font and releases it with host_font_close.
host_font *host_font_open(const char *name, double size, host_font_unit unit, unsigned style) {
    const Family *family = FamilyFor(name);
    auto *font = new host_font;
    {
        std::lock_guard<std::mutex> hold(g_library_lock);
        if (!LoadFace(*family, style, &font->primary)) {
            family = &kFallback;
            if (!LoadFace(kFallback, style, &font->primary)) {
                delete font;
                return nullptr;
            }
        }
        // A primary face from the fallback family needs no second copy. A failure here is ignored:
        // fallback.face stays null and GlyphFor checks for that.
        if (family != &kFallback) LoadFace(kFallback, style, &font->fallback);
    }
    // Computed from the primary face alone and applied to both, so that substituted characters
    // share its em size. A width of 0 below means the same as the height.
    int em = EmPixels(font->primary.face, size, unit);
    FT_Set_Pixel_Sizes(font->primary.face, 0, static_cast<FT_UInt>(em));
    if (font->fallback.face) FT_Set_Pixel_Sizes(font->fallback.face, 0, static_cast<FT_UInt>(em));

    const FT_Size_Metrics &m = font->primary.face->size->metrics;
    font->metrics.em = em;
    // These are in 64ths of a pixel too, but rounded up so that no part of a line is cut: 900
    // becomes 963 >> 6 = 15. The descender is negated first to give a positive depth.
    font->metrics.ascent = static_cast<int>((m.ascender + 63) >> 6);
    font->metrics.descent = static_cast<int>((-m.descender + 63) >> 6);
    font->metrics.line_height = static_cast<int>((m.height + 63) >> 6);
    // Rounding the parts up separately can make them exceed the rounded height. Raising it keeps
    // consecutive lines from overlapping.
    if (font->metrics.line_height < font->metrics.ascent + font->metrics.descent)
        font->metrics.line_height = font->metrics.ascent + font->metrics.descent;
    return font;
}

// Releases the faces under the library lock before the font itself. The font's own lock is not
// taken, so no other thread may still be using it. Null is accepted.
void host_font_close(host_font *font) {
    if (!font) return;
    {
        std::lock_guard<std::mutex> hold(g_library_lock);
        DropFace(&font->primary);
        DropFace(&font->fallback);
    }
    delete font;
}

// The pointer refers to the font's own string, so it is good only until host_font_close.
const char *host_font_file(const host_font *font) { return font ? font->primary.file.c_str() : ""; }

host_font_metrics host_font_get_metrics(const host_font *font) { return font ? font->metrics : host_font_metrics{}; }
