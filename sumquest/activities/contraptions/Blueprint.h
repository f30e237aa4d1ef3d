#pragma once
// One line of the contraption's blueprint sheet: the picture of the part
// that goes into the machine at that place of the build order, its tick
// once the part is in, the pointer at the line to fill next, and at the
// last level the line's number (the lines are then shuffled on the sheet).
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "SSimpleTable.h"
#include "SString.h"

class Blueprint {
public:
    Blueprint() = default;
    Blueprint(const Blueprint &) = delete;
    Blueprint &operator=(const Blueprint &) = delete;

    // The part name's row of the parts table gives the line's picture;
    // index is the build position (0..7), line the place on the sheet.
    void SetUp(const SString &name, const SSimpleTable &table, const char *tableName, int32_t index, int32_t line,
               int32_t level);
    void Show();
    // The tick shows and the tick sound plays; event id(int2) at its end.
    void MarkDone(int32_t id, int32_t int2);
    void ShowPointer();
    void HidePointer();
    void Release();

    const SString &GetName() const { return m_sName; }
    int32_t GetIndex() const { return m_nIndex; }
    int32_t GetLine() const { return m_nLine; }
    // The y of a sheet line for the level.
    static int32_t LineY(int32_t level, int32_t line);

    APIAnimation m_cImage;
    APIAnimation m_cTick;
    APIAnimation m_cNumber;
    APIAnimation m_cPointer;
    APIAnimation m_cSheet;
    APISounds m_cSound;

private:
    SString m_sName;
    int32_t m_nLevel = 0;
    int32_t m_nIndex = 0;
    int32_t m_nLine = 0;
};
