/*
 * Lays out one blueprint line and shows or hides its pictures. SetUp places them all from the
 * level and the line, and has to come before the showing calls. The pointer and the tick stay out
 * of Show, since they appear during play.
 */
#include "Blueprint.h"

#include <initializer_list>

#include "shell/SceneMedia.h"
#include "shell/TableLookup.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;
const char *const kSheets[3] = {"ybne0546", "ybne0547", "ybne0601"};
const int32_t kLineY0[] = {40, 91, 142, 193, 244};
const int32_t kLineY1[] = {32, 68, 103, 140, 176, 211, 249};
const int32_t kLineY2[] = {30, 61, 93, 124, 156, 188, 221, 252};
const int32_t kTickOffset[3] = {5, 8, 11};

int32_t ClampLevel(int32_t level) { return level < 0 ? 0 : level > 2 ? 2 : level; }

void ShowStill(APIAnimation &picture) {
    if (!picture.GetObject()) picture.ShowFrame();
    else picture.Show();
}

}  // namespace

int32_t Blueprint::LineY(int32_t level, int32_t line) {
    static const int32_t *const kLines[3] = {kLineY0, kLineY1, kLineY2};
    static const int32_t kCounts[3] = {5, 7, 8};
    level = ClampLevel(level);
    return kLines[level][line < 0 ? 0 : line >= kCounts[level] ? kCounts[level] - 1 : line];
}

void Blueprint::SetUp(const SString &name, const SSimpleTable &table, const char *tableName, int32_t index,
                      int32_t line, int32_t level) {
    // A line object is used again for each contraption, so the old pictures and sound go first.
    Release();
    m_sName = name;
    m_nIndex = index;
    m_nLine = line;
    m_nLevel = ClampLevel(level);
    int32_t row = FindRowChecked(table, tableName, "name", name.c_str());
    int32_t y = LineY(m_nLevel, line);
    const char *image = table.GetStr("bpimage", row);
    m_cSheet.Set(SString(kSheets[m_nLevel]), 600);
    m_cImage.Set(SString(image ? image : ""), 500, kNone, kNone, kNone, kNone, 75, y);
    m_cTick.Set(SString("ybne0004"), 500, kNone, kNone, kNone, kNone, 65, y + kTickOffset[m_nLevel]);
    m_cPointer.Set(SString("ybne0005"), 500, kNone, kNone, kNone, kNone, 60, y - 5);
    if (m_nLevel == 2) m_cNumber.Set(SString("ybna1035"), 500, index + 1, index + 1, kNone, kNone, 65, y + 22);
}

void Blueprint::Show() {
    ShowStill(m_cSheet);
    ShowStill(m_cImage);
    if (m_nLevel == 2) ShowStill(m_cNumber);
}

void Blueprint::MarkDone(int32_t id, int32_t int2) {
    SAppEvent done(id, int2, kNotGiven, kNotGiven, SString());
    // The next step hangs on the end of this sound, not on the tick picture.
    PlayClip(m_cSound, "ybns5005", &done);
    ShowStill(m_cTick);
}

void Blueprint::ShowPointer() { ShowStill(m_cPointer); }

void Blueprint::HidePointer() { m_cPointer.Release(); }

void Blueprint::Release() {
    for (APIAnimation *picture : {&m_cImage, &m_cTick, &m_cNumber, &m_cPointer, &m_cSheet}) picture->Release();
    m_cSound.Stop();
}
