/*
 * Keeps two sets of colours: pending entries for 10 to 245, and the full list of 256 that buffers
 * and window are given. The setters end in SetEntry, which touches the pending set alone; Animate
 * packs that set into the full list and passes it on. Init has to supply the frame first, or
 * Animate reaches neither buffers nor window. NearestIndex searches the full list while GetTable
 * copies the pending set, so the two can disagree between a setter and Animate.
 */
#include "SPalette.h"

#include "SFrame.h"
#include "SOSBuffer.h"
#include "SWindowDC.h"

namespace {
// The twenty static colours of a 256-colour display: indexes 0 to 9, then
// 246 to 255.
const uint32_t kStaticLow[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
const uint32_t kStaticHigh[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                  0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Red 0x12, green 0x34 and blue 0x56 give 0x123456.
uint32_t Pack(const SPaletteEntry &e) {
    return (static_cast<uint32_t>(e.red) << 16) | (static_cast<uint32_t>(e.green) << 8) | e.blue;
}
}  // namespace

uint32_t SPalette::StaticColour(int32_t index) {
    if (index >= 0 && index < 10) return kStaticLow[index];
    // The high table starts at index 246, so 250 reads its element 4, 0x00FF00. Indexes between
    // the two tables, or out of range, give black.
    if (index >= 246 && index < 256) return kStaticHigh[index - 246];
    return 0;
}

SPalette::SPalette() {
    for (int i = 0; i < 256; ++i) m_Colours[i] = StaticColour(i);
    for (int k = 0; k < kEntryCount; ++k) m_Entries[k] = {0, 0, 0, static_cast<uint8_t>(kFirstEntry + k)};
}

SPalette::~SPalette() = default;

void SPalette::Init(SFrame *frame) {
    // Our windows are 32-bit and show the 8-bit palette pictures converted,
    // so every display can run the framework; the start palette holds the
    // static colours and greys in the framework's entries.
    m_pFrame = frame;
    for (int i = 0; i < 256; ++i) m_Colours[i] = StaticColour(i);
    // The grey level equals the index: entry 10 becomes 0x0A0A0A and entry 245 becomes 0xF5F5F5.
    for (int i = kFirstEntry; i < kFirstEntry + kEntryCount; ++i) m_Colours[i] = static_cast<uint32_t>(i) * 0x010101u;
    if (m_pFrame && m_pFrame->GetDC())
        for (int i = 0; i < 256; ++i) m_pFrame->GetDC()->SetColour(i, m_Colours[i]);
    for (int k = 0; k < kEntryCount; ++k) {
        // The pending greys count from 1 rather than from the index, so entry 10 waits as grey 1
        // and entry 245 as grey 236 until Animate.
        uint8_t g = static_cast<uint8_t>(k + 1);
        m_Entries[k] = {g, g, g, static_cast<uint8_t>(kFirstEntry + k)};
    }
}

void SPalette::Realize() {
    if (m_pFrame && m_pFrame->GetDC())
        for (int i = 0; i < 256; ++i) m_pFrame->GetDC()->SetColour(i, m_Colours[i]);
    Animate();
}

void SPalette::SetFromTable(const SPaletteTable &table) {
    for (int32_t i = 0; i < table.GetCount(); ++i) SetEntry(table.GetEntries()[i]);
}

void SPalette::SetColor(int32_t index, int32_t red, int32_t green, int32_t blue) {
    // The test comes before the cast to 8 bits; otherwise index 266 would wrap to 10 and overwrite
    // a valid entry.
    if (index < 0 || index > 255) return;
    SetEntry({static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue),
              static_cast<uint8_t>(index)});
}

void SPalette::SetEntry(const SPaletteEntry &entry) {
    // Entries for the static colours are dropped silently, which lets callers pass full 256-colour
    // tables.
    if (entry.index < kFirstEntry || entry.index >= kFirstEntry + kEntryCount) return;
    m_Entries[entry.index - kFirstEntry] = entry;
}

void SPalette::SetEntries(int32_t count, const uint8_t *items) {
    for (int32_t i = 0; i < count && items; ++i) {
        // Each item is four bytes: index, red, green, blue. A null items pointer ends the loop at
        // once.
        const uint8_t *item = items + 4 * i;
        SetEntry({item[1], item[2], item[3], item[0]});
    }
}

void SPalette::Animate() {
    // The full list is updated first because the buffers and the window below both read it; the
    // window presents last, once its colours are set.
    for (int k = 0; k < kEntryCount; ++k) m_Colours[kFirstEntry + k] = Pack(m_Entries[k]);
    if (!m_pFrame) return;
    for (auto *n = m_pFrame->GetBuffers().GetHead(); n; n = n->next) n->data->SyncPalette(m_Colours);
    SWindowDC *dc = m_pFrame->GetDC();
    if (!dc) return;
    for (int i = 0; i < 256; ++i) dc->SetColour(i, m_Colours[i]);
    // The window shows its last picture through the new colours.
    dc->PresentAll();
}

int32_t SPalette::NearestIndex(int32_t red, int32_t green, int32_t blue) {
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < 256; ++i) {
        int64_t dr = red - int32_t((m_Colours[i] >> 16) & 0xFF), dg = green - int32_t((m_Colours[i] >> 8) & 0xFF),
                db = blue - int32_t(m_Colours[i] & 0xFF);
        int64_t d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index among equally near colours, so black gives
        // 0 even if other entries are black as well.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

SPaletteTable *SPalette::GetTable() {
    SPaletteTable *table = new SPaletteTable(kEntryCount, kFirstEntry);
    for (int k = 0; k < kEntryCount; ++k) table->SetEntry(m_Entries[k]);
    table->SetChanged(0);
    return table;
}
