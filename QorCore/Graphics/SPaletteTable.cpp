/*
 * Each setter tests an entry's own index byte with Contains before At turns it into a slot, index
 * minus first, because At does no bounds check itself. With first 10, index 12 lands in slot 2.
 */
#include "SPaletteTable.h"

// A negative count is treated as 0, which leaves a table that contains no index.
SPaletteTable::SPaletteTable(int32_t count, int32_t first)
    : m_pEntries(new SPaletteEntry[count > 0 ? count : 0]), m_nCount(count > 0 ? count : 0), m_nFirst(first),
      m_bChanged(0) {
    for (int32_t i = 0; i < m_nCount; ++i) m_pEntries[i] = {0, 0, 0, static_cast<uint8_t>(first + i)};
}

SPaletteTable::~SPaletteTable() { delete[] m_pEntries; }

void SPaletteTable::SetEntries(int32_t count, const uint8_t *items) {
    for (int32_t i = 0; i < count && items; ++i) {
        // The records put the index first, whereas SPaletteEntry holds it last, so the bytes are
        // reordered here.
        const uint8_t *item = items + 4 * i;
        if (Contains(item[0])) At(item[0]) = {item[1], item[2], item[3], item[0]};
    }
    m_bChanged = 1;
}

void SPaletteTable::SetEntry(const SPaletteEntry &entry) {
    if (Contains(entry.index)) At(entry.index) = entry;
    m_bChanged = 1;
}

void SPaletteTable::SetColor(int32_t index, int32_t red, int32_t green, int32_t blue) {
    if (Contains(index))
        At(index) = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue),
                     static_cast<uint8_t>(index)};
    m_bChanged = 1;
}

void SPaletteTable::CopyFrom(const SPaletteTable &other) {
    for (int32_t i = 0; i < other.m_nCount; ++i) {
        const SPaletteEntry &e = other.m_pEntries[i];
        if (Contains(e.index)) At(e.index) = e;
    }
    m_bChanged = 1;
}
