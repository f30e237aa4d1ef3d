#pragma once
// A run of palette entries {red, green, blue, palette index}; tables are
// matched by the index byte, not by position.
#include <cstdint>

struct SPaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t index;
};

class SPaletteTable {
public:
    // count black entries with the indexes first, first + 1, ...
    SPaletteTable(int32_t count, int32_t first);
    ~SPaletteTable();
    SPaletteTable(const SPaletteTable &) = delete;
    SPaletteTable &operator=(const SPaletteTable &) = delete;

    // Each copies the colours of the given entries whose index lies within
    // the table, ignores the others, and marks the table changed.
    // items: count x {index, red, green, blue}.
    void SetEntries(int32_t count, const uint8_t *items);
    void SetEntry(const SPaletteEntry &entry);
    void SetColor(int32_t index, int32_t red, int32_t green, int32_t blue);
    void CopyFrom(const SPaletteTable &other);

    int32_t GetCount() const { return m_nCount; }
    int32_t GetFirst() const { return m_nFirst; }
    int32_t GetLast() const { return m_nFirst + m_nCount - 1; }
    bool Contains(int32_t index) const { return index >= m_nFirst && index < m_nFirst + m_nCount; }
    // The entry of palette index (must lie within the table).
    SPaletteEntry &At(int32_t index) { return m_pEntries[index - m_nFirst]; }
    const SPaletteEntry &At(int32_t index) const { return m_pEntries[index - m_nFirst]; }
    SPaletteEntry *GetEntries() { return m_pEntries; }
    const SPaletteEntry *GetEntries() const { return m_pEntries; }
    int32_t IsChanged() const { return m_bChanged; }
    void SetChanged(int32_t changed) { m_bChanged = changed; }

private:
    SPaletteEntry *m_pEntries;
    int32_t m_nCount;
    int32_t m_nFirst;
    int32_t m_bChanged;
};
