// The programs' cursor images, drawn here as 16 x 16 pictures: '#' black,
// 'o' white, '.' transparent. Directional arrows are one picture turned.
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/resources.h"

namespace {

// Turns character pictures into 32-bit pixel images once, on the first lookup, and then hands out
// pointers to them by index or by name. Two tables pair each cursor name with a picture, a turn
// and a hot spot; the plain cursors fill the first slots of the shared image array and the larger
// game cursors the slots after them. The images point into pixel vectors that live as long as the
// program, so callers neither free them nor need a lock. Separately, a list guarded by a mutex
// keeps pointers to resources that callers register, searched from the newest back.
const char *const kArrow[16] = {
    "#...............", "##..............", "#o#.............", "#oo#............",
    "#ooo#...........", "#oooo#..........", "#ooooo#.........", "#oooooo#........",
    "#ooooooo#.......", "#oooooooo#......", "#ooooo#####.....", "#oo#oo#.........",
    "#o#.#oo#........", "##..#oo#........", "#....#oo#.......", ".....####.......",
};

// A pointing finger; the finger tip is the hot spot.
const char *const kTouch[16] = {
    ".....##.........", "....#oo#........", "....#oo#........", "....#oo#........",
    "....#oo###......", "....#oo#oo###...", "..###oo#oo#oo##.", ".#oo#oooooooo#o#",
    ".#oo#oooooooooo#", "..#ooooooooooo#.", "...#oooooooooo#.", "...#ooooooooo#..",
    "....#oooooooo#..", ".....#ooooooo#..", ".....#ooooooo#..", ".....#########..",
};

// An open hand.
const char *const kHand[16] = {
    "......##........", "...##.#o#.##....", "..#oo##o##oo#...", "..#oo##o##oo#...",
    "..#oo##o##oo#.#.", "..#oo##o##oo##o#", "..#oooooooooo#o#", "##.#ooooooooooo#",
    "#o##ooooooooooo#", "#ooooooooooooo#.", ".#oooooooooooo#.", "..#ooooooooooo#.",
    "...#oooooooooo#.", "....#oooooooo#..", ".....#ooooooo#..", ".....#########..",
};

// A closed hand.
const char *const kFist[16] = {
    "................", "................", "................", "....##.##.##....",
    "...#oo#oo#oo##..", "...#oo#oo#oo#o#.", ".###oooooooo#o#.", "#oo#oooooooooo#.",
    "#ooooooooooooo#.", ".#oooooooooooo#.", "..#ooooooooooo#.", "..#oooooooooo#..",
    "...#ooooooooo#..", "....#oooooooo#..", "....#oooooooo#..", "....##########..",
};

// A mitten, for grabbing and rolling.
const char *const kMitt[16] = {
    "................", ".....######.....", "....#oooooo#....", "...#oooooooo#...",
    "...#oooooooo#...", "...#oooooooo#.#.", "...#oooooooo##o#", "...#oooooooo#oo#",
    "...#ooooooooooo#", "...#oooooooooo#.", "...#ooooooooo#..", "...#oooooooo#...",
    "...##########...", "...#oooooooo#...", "...##########...", "................",
};

// A rolling mitten: the mitten turned on its side with motion lines.
const char *const kMittRoll[16] = {
    "................", "................", "..#######.......", ".#ooooooo##.....",
    "#ooooooooo#.....", "#oooooooooo###..", "#ooooooooooooo#.", "#oooooooooooooo#",
    "#oooooooooooooo#", ".#ooooooooooooo#", "..#############.", "................",
    ".####..####.....", "................", "...####..####...", "................",
};

// A magic wand with a star.
const char *const kMagic[16] = {
    "...#............", "..#o#...........", "###o###.........", "#ooooo#.........",
    ".#ooo#..........", "#oo#oo#.........", "##...##.........", ".......##.......",
    ".......#o#......", "........#o#.....", ".........#o#....", "..........#o#...",
    "...........#o#..", "............#o#.", ".............#o#", "..............##",
};

// A wide arrow pointing up, turned for the other directions.
const char *const kGo[16] = {
    ".......##.......", "......#oo#......", ".....#oooo#.....", "....#oooooo#....",
    "...#oooooooo#...", "..#oooooooooo#..", ".#oooooooooooo#.", "#######oo#######",
    "......#oo#......", "......#oo#......", "......#oo#......", "......#oo#......",
    "......#oo#......", "......#oo#......", "......#oo#......", "......####......",
};

// Forward: an arrow up with a bar under it.
const char *const kGoStraight[16] = {
    ".......##.......", "......#oo#......", ".....#oooo#.....", "....#oooooo#....",
    "...#oooooooo#...", "..#####oo#####..", "......#oo#......", "......#oo#......",
    "......#oo#......", "......#oo#......", "......#oo#......", "......####......",
    "................", "..############..", "..#oooooooooo#..", "..############..",
};

// Crosshair.
const char *const kSight[16] = {
    ".......#........", ".......#........", ".......#........", ".....#####......",
    "....#..#..#.....", "...#...#...#....", "...#.......#....", "#######.#######.",
    "...#.......#....", "...#...#...#....", "....#..#..#.....", ".....#####......",
    ".......#........", ".......#........", ".......#........", "................",
};

// A watch face: the busy cursor.
const char *const kWatch[16] = {
    ".....######.....", ".....#oooo#.....", "....########....", "...#oooooooo#...",
    "..#ooooo#oooo#..", ".#oooooo#ooooo#.", ".#oooooo#ooooo#.", ".#oooooo####oo##",
    ".#oooooooooooo#.", ".#oooooooooooo#.", "..#oooooooooo#..", "...#oooooooo#...",
    "....########....", ".....#oooo#.....", ".....######.....", "................",
};

// Clockwise turns of a picture: a quarter, a half and three quarters. The names say where an
// upward arrow ends up pointing. For kDiagonal, which points up and to the right, kRight gives
// down-right, kDown down-left and kLeft up-left.
enum Turn { kNone, kRight, kDown, kLeft };

// The hot spot is given in the finished image. It is not turned with the picture, so an entry with
// a turn must state where the spot lies afterwards.
struct CursorDef {
    const char *name;
    const char *const *art;
    Turn turn;
    int hot_x, hot_y;
};

// The position in this table is also the index that host_cursor_at takes, so inserting an entry
// shifts the index of those after it. Names are compared without regard to case.
const CursorDef kDefs[] = {
    {"CURS.ARROW", kArrow, kNone, 0, 0},
    {"CURS.FIST", kFist, kNone, 8, 8},
    {"CURS.GODOWN", kGo, kDown, 8, 8},
    {"CURS.GOLEFT", kGo, kLeft, 8, 8},
    {"CURS.GORIGHT", kGo, kRight, 8, 8},
    {"CURS.GOSTRAIGHT", kGoStraight, kNone, 8, 8},
    {"CURS.GOUP", kGo, kNone, 8, 8},
    {"CURS.HAND", kHand, kNone, 8, 8},
    {"CURS.MAGIC", kMagic, kNone, 3, 3},
    {"CURS.MITTROLL", kMittRoll, kNone, 8, 8},
    {"CURS.MITTSTD", kMitt, kNone, 8, 8},
    {"CURS.SIGHT", kSight, kNone, 7, 7},
    {"CURS.TOUCH", kTouch, kNone, 6, 0},
    {"CURS.WATCH", kWatch, kNone, 8, 8},
    // The numbered cursors: 2000 the start-up arrow, 4000 the pointing hand,
    // 5000..8000 the four directions, 9000 busy.
    {"CURS2000", kArrow, kNone, 0, 0},
    {"CURS4000", kTouch, kNone, 6, 0},
    {"CURS5000", kGo, kNone, 8, 8},
    {"CURS6000", kGo, kRight, 8, 8},
    {"CURS7000", kGo, kDown, 8, 8},
    {"CURS8000", kGo, kLeft, 8, 8},
    {"CURS9000", kWatch, kNone, 8, 8},
};
// Taken from the table itself, so a new entry enlarges the image arrays and moves the game
// cursors' first slot without further edits.
constexpr size_t kPlainCount = sizeof kDefs / sizeof kDefs[0];

// sumquest's cursors, by its resource ids: 32 x 32, a bee in the top left
// and a sign beside it in the bottom right (an arrow, the hourglass), or one
// tool (a crayon, the net). 'y' is the bee's yellow; 'c' in a tool and 'o'
// in a sign take the cursor's tint.
const char *const kBee[16] = {
    "................", "................", ".....oooo.......", "....o####o......",
    "....o####o......", ".....oooo.......", "...#########....", "..#yy##yy##y#...",
    ".#yyy##yy##yy#..", "#yyyy##yy##yyy#.", ".#yyy##yy##yy#..", "..#yy##yy##y#...",
    "...#########....", "................", "................", "................",
};
// The body in rows 7 to 12 is the same as in kBee, and only the rows above it differ. The hot spot
// (0, 9), the left tip of the body, therefore suits all three bees; keep that row in place when
// changing one.
const char *const kBeeWingsUp[16] = {
    "....oo...oo.....", "...o##o.o##o....", "...o##o.o##o....", "....o#o.o#o.....",
    ".....oo.oo......", "......o.o.......", "...#########....", "..#yy##yy##y#...",
    ".#yyy##yy##yy#..", "#yyyy##yy##yyy#.", ".#yyy##yy##yy#..", "..#yy##yy##y#...",
    "...#########....", "................", "................", "................",
};
// The wings lie across rows 4 to 6, so the top edge of the body in row 6 is partly wing here.
const char *const kBeeWingsFlat[16] = {
    "................", "................", "................", "................",
    "oooooo...oooooo.", "o####oo.oo####o.", "oooooo#######oo.", "..#yy##yy##y#...",
    ".#yyy##yy##yy#..", "#yyyy##yy##yyy#.", ".#yyy##yy##yy#..", "..#yy##yy##y#...",
    "...#########....", "................", "................", "................",
};
// An arrow pointing up and to the right, turned for the other diagonals.
const char *const kDiagonal[16] = {
    "........########", ".........#ooooo#", "..........#oooo#", ".........#ooooo#",
    "........#ooo#oo#", ".......#ooo#.#o#", "......#ooo#...##", ".....#ooo#......",
    "....#ooo#.......", "...#ooo#........", "..#ooo#.........", ".#ooo#..........",
    "#ooo#...........", "#oo#............", "###.............", "................",
};
// Occupies only the upper left of its 16 x 16 cell. As a sign it is shifted by (16, 16), which
// puts it in columns 18 to 27 and rows 16 to 26 of the cursor.
const char *const kHourglass[16] = {
    "..##########....", "..#oooooooo#....", "...#oooooo#.....", "....#oooo#......",
    ".....#oo#.......", "......##........", ".....#..#.......", "....#....#......",
    "...#..oo..#.....", "..#.oooooo.#....", "..##########....", "................",
    "................", "................", "................", "................",
};
// The tip is at the lower left, in row 14. Drawn at double size that row starts at y = 28, which
// is where the hot spot (0, 28) of the three crayons comes from.
const char *const kCrayon[16] = {
    "............##..", "...........#cc#.", "..........#cccc#", ".........#cccc#.",
    "........#cccc#..", ".......#cccc#...", "......#cccc#....", ".....#cccc#.....",
    "....#cccc#......", "...#oooo#.......", "..#oooo#........", ".#ccc#..........",
    "#ccc#...........", "#cc#............", "##..............", "................",
};
// The gaps in the mesh are transparent, so the screen shows through. The hot spot (20, 8) is cell
// (10, 4) at double size, in the middle of the hoop.
const char *const kNet[16] = {
    "........#####...", "......##ooooo##.", ".....#o.o.o.o.o#", ".....#.o.o.o.o.#",
    ".....#o.o.o.o.o#", ".....#.o.o.o.o.#", "......#o.o.o.o#.", ".....#.##ooo##..",
    "....#.#..###....", "...#.#..........", "..#.#...........", ".#.#............",
    "#.#.............", "##..............", "................", "................",
};

// Alpha is the top byte, followed by red, green and blue. A tint must not be 0, because draw_art
// takes a zero pixel as transparent and skips it.
constexpr uint32_t kBlue = 0xFF2060E0u, kGreen = 0xFF20A040u, kRed = 0xFFE02020u, kWhite = 0xFFFFFFFFu;

// Describes a 32 x 32 cursor made of one or two pictures. The tint goes to the sign if there is
// one, otherwise to the picture, and the hot spot is in pixels of the finished cursor, after any
// scaling.
struct GameCursorDef {
    const char *name;
    const char *const *picture;  // top left (a tool fills the whole cursor)
    const char *const *sign;     // bottom right, or null
    Turn turn;                   // of the sign
    uint32_t tint;
    int hot_x, hot_y;
};

// Several names share one look, such as the four bees with a right arrow. Each still needs its own
// entry, since a lookup matches the whole name and returns an image carrying that name.
const GameCursorDef kGameDefs[] = {
    {"CURS101", kBee, nullptr, kNone, kWhite, 0, 9},
    {"CURS103", kBeeWingsUp, nullptr, kNone, kWhite, 0, 9},
    {"CURS119", kBeeWingsFlat, nullptr, kNone, kWhite, 0, 9},
    {"CURS102", kBee, kGo, kRight, kBlue, 0, 9},
    {"CURS105", kBee, kGo, kRight, kBlue, 0, 9},
    {"CURS113", kBee, kGo, kRight, kBlue, 0, 9},
    {"CURS116", kBee, kGo, kRight, kBlue, 0, 9},
    {"CURS104", kBee, kGo, kLeft, kBlue, 0, 9},
    {"CURS108", kBee, kGo, kLeft, kBlue, 0, 9},
    {"CURS114", kBee, kGo, kLeft, kBlue, 0, 9},
    {"CURS117", kBee, kGo, kLeft, kBlue, 0, 9},
    {"CURS106", kBee, kGo, kNone, kBlue, 0, 9},
    {"CURS107", kBee, kGo, kDown, kBlue, 0, 9},
    {"CURS109", kBee, kDiagonal, kDown, kBlue, 0, 9},
    {"CURS115", kBee, kDiagonal, kDown, kBlue, 0, 9},
    {"CURS110", kBee, kDiagonal, kLeft, kBlue, 0, 9},
    {"CURS111", kBee, kDiagonal, kNone, kBlue, 0, 9},
    {"CURS118", kBee, kDiagonal, kNone, kBlue, 0, 9},
    {"CURS112", kBee, kDiagonal, kRight, kBlue, 0, 9},
    {"CURS121", kBee, kHourglass, kNone, kWhite, 0, 9},
    {"CURS125", kCrayon, nullptr, kNone, kBlue, 0, 28},
    {"CURS126", kCrayon, nullptr, kNone, kGreen, 0, 28},
    {"CURS127", kCrayon, nullptr, kNone, kRed, 0, 28},
    {"CURS128", kNet, nullptr, kNone, kWhite, 20, 8},
};
constexpr size_t kGameCount = sizeof kGameDefs / sizeof kGameDefs[0];
// Sizes both arrays below: 21 plain cursors and 24 game cursors make 45 slots, with the game
// cursors starting at index 21.
constexpr size_t kCount = kPlainCount + kGameCount;

// Lets exactly one thread run build while others that arrive wait for it. The lookups go through
// it before they touch g_images, and nothing changes the images afterwards, so reading them needs
// no lock.
std::once_flag g_once;
// Owns the pixels that g_images points to. Resizing or reassigning a vector after build would
// leave the pointers already handed out dangling.
std::vector<uint32_t> g_pixels[kCount];
host_cursor_image g_images[kCount];

// Maps a picture character to its colour. Both 'o' and 'c' take the tint, so a tinted crayon has
// one colour throughout inside its black outline. A character not listed is transparent, so a
// typing slip in a picture shows up as a hole.
uint32_t pixel_of(char c, uint32_t tint = kWhite) {
    switch (c) {
    case '#': return 0xFF000000u;
    case 'o': return tint;
    case 'c': return tint;
    case 'y': return 0xFFF0C020u;
    default: return 0u;
    }
}

// Draws a 16 x 16 picture, turned, scaled by scale, at (dx, dy) of a square
// image of side size.
void draw_art(std::vector<uint32_t> &px, int size, const char *const *art, Turn turn, uint32_t tint, int dx, int dy,
              int scale) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint32_t p = pixel_of(art[y][x], tint);
            // Transparent cells leave the image as it is, so a picture can be laid over what was
            // drawn before. The caller must have filled the image with 0.
            if (!p) continue;
            int tx = x, ty = y;
            // Turns the cell inside the 16 x 16 square before scaling and shifting. An arrow tip
            // at (7, 0) goes to (15, 7) for kRight, to (8, 15) for kDown and to (0, 8) for kLeft.
            switch (turn) {
            case kNone: break;
            case kRight: tx = 15 - y; ty = x; break;
            case kDown: tx = 15 - x; ty = 15 - y; break;
            case kLeft: tx = y; ty = 15 - x; break;
            }
            // Each cell becomes a block of scale by scale pixels: at scale 2, cell (0, 14) fills x
            // 0 to 1 and y 28 to 29. Nothing is clipped, so dx and dy plus 16 * scale must not
            // exceed size. The callers just reach 32, with 16 + 16 or 0 + 32.
            for (int sy = 0; sy < scale; ++sy)
                for (int sx = 0; sx < scale; ++sx) px[(dy + ty * scale + sy) * size + dx + tx * scale + sx] = p;
        }
    }
}

// Fills the slots from kPlainCount on. It runs only from build and so under the once flag.
void build_game_cursors() {
    for (size_t i = 0; i < kGameCount; ++i) {
        const GameCursorDef &d = kGameDefs[i];
        std::vector<uint32_t> &px = g_pixels[kPlainCount + i];
        // Gives the vector its final size and clears it to transparent. This has to come before
        // drawing, which writes by index, and before data() is stored.
        px.assign(32 * 32, 0);
        if (d.sign) {
            // The bee keeps its own colours; the sign takes the tint.
            draw_art(px, 32, d.picture, kNone, kWhite, 0, 0, 1);
            // The offset (16, 16) puts the sign in the lower right quarter. The bee stays in the
            // upper left one, so the two cannot overlap.
            draw_art(px, 32, d.sign, d.turn, d.tint, 16, 16, 1);
        } else if (d.picture == kCrayon || d.picture == kNet) {
            // Tools are recognised by the address of their picture and doubled to fill the cursor.
            // A new tool picture has to be added to this test, or it would be drawn small in the
            // top left corner like a lone bee.
            draw_art(px, 32, d.picture, kNone, d.tint, 0, 0, 2);
        } else {
            // A bee without a sign covers only the upper left quarter; the rest stays transparent.
            // Its table entries have a white tint, which colours the wings.
            draw_art(px, 32, d.picture, kNone, d.tint, 0, 0, 1);
        }
        g_images[kPlainCount + i] = host_cursor_image{d.name, 32, 32, d.hot_x, d.hot_y, px.data()};
    }
}

// Runs once through g_once, called by whichever lookup comes first. The two halves write separate
// slots, so their order does not matter.
void build() {
    build_game_cursors();
    for (size_t i = 0; i < kPlainCount; ++i) {
        const CursorDef &d = kDefs[i];
        std::vector<uint32_t> &px = g_pixels[i];
        px.assign(16 * 16, 0);
        // Taken over as they stand, since the table already gives the spot for the turned picture.
        int hx = d.hot_x, hy = d.hot_y;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Where the source pixel (x, y) lands after the turn.
                int tx = x, ty = y;
                // The same mapping as in draw_art; keep the two in step. Each turn sends the 256
                // cells to 256 different places, so no pixel is left out or written twice.
                switch (d.turn) {
                case kNone: break;
                case kRight: tx = 15 - y; ty = x; break;
                case kDown: tx = 15 - x; ty = 15 - y; break;
                case kLeft: tx = y; ty = 15 - x; break;
                }
                // Transparent cells are written too, as 0, because nothing lies underneath.
                // Without a tint argument 'o' comes out white.
                px[ty * 16 + tx] = pixel_of(d.art[y][x]);
            }
        }
        // The name and the pixels are stored as pointers, to a string literal and to the vector's
        // buffer, and both outlast the lookups.
        g_images[i] = host_cursor_image{d.name, 16, 16, hx, hy, px.data()};
    }
}

// Compares two strings without regard to case; neither may be null. The casts keep characters
// above 0x7F from reaching toupper as negative values, which it does not accept.
bool same_nocase(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (toupper(static_cast<unsigned char>(*a)) != toupper(static_cast<unsigned char>(*b))) return false;
    // The loop stops at the end of the shorter string, so this is true only if both ended
    // together. "CURS10" against "CURS101" compares a terminator with '1' and fails.
    return *a == *b;
}

}  // namespace

// A compile-time number, so asking for it does not build the images.
size_t host_cursor_count(void) { return kCount; }

// Indexes run from 0 to host_cursor_count() - 1, plain cursors first: 0 is CURS.ARROW and 21 is
// CURS101. Anything beyond gives null, which can serve to end a loop.
const host_cursor_image *host_cursor_at(size_t i) {
    std::call_once(g_once, build);
    return i < kCount ? &g_images[i] : nullptr;
}

// Searches the slots in order and returns the first match, so a name repeated in the tables would
// hide the later entry. A null or unknown name gives null.
const host_cursor_image *host_find_cursor(const char *name) {
    if (!name) return nullptr;
    std::call_once(g_once, build);
    for (size_t i = 0; i < kCount; ++i)
        if (same_nocase(g_images[i].name, name)) return &g_images[i];
    return nullptr;
}

// Raw resources registered by the program.
namespace {
// Guards g_resources, since a push_back may move the list's storage while another thread is
// searching it.
std::mutex g_res_mutex;
// Holds addresses only, in order of registration. Entries are not removed here, so the list only
// grows.
std::vector<const host_resource *> g_resources;
}  // namespace

// Keeps the address of each element instead of a copy, so the array must stay in place and
// unchanged for as long as lookups may happen. Duplicates are accepted: a later one hides the
// earlier.
void host_register_resources(const host_resource *list, size_t count) {
    std::lock_guard<std::mutex> lk(g_res_mutex);
    for (size_t i = 0; i < count; ++i) g_resources.push_back(&list[i]);
}

// Type and name must both match, without regard to case. The result is the caller's own registered
// entry, and the lock is released on return, so it covers the search but not later use of the
// entry.
const host_resource *host_find_resource(const char *type, const char *name) {
    if (!type || !name) return nullptr;
    std::lock_guard<std::mutex> lk(g_res_mutex);
    // The latest registration wins.
    for (auto it = g_resources.rbegin(); it != g_resources.rend(); ++it)
        if (same_nocase((*it)->type, type) && same_nocase((*it)->name, name)) return *it;
    return nullptr;
}
