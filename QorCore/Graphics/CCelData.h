#pragma once
// One 'CEL ' picture: a resource parsed once, whose run-coded rows, row table
// and palette are handed out while it is locked.
//
// Cels come from outside (pods and folders), so construction also checks the
// whole chunk once: every sub-chunk inside its chunk, every row of the row
// table inside DATA, ending with an end code and no wider than the cel. A bad
// cel stops the program with an assertion that names its animation; after
// that the row decoders may trust every row they are given.
#include <cstdint>
#include <memory>

#include "MLockable.h"
#include "PMemory.h"
#include "SRect.h"
#include "SString.h"

class CCelSpans;
class SResourceManager;

class CCelData : public MLockable {
public:
    // Parses and checks the cel held by handle; owner (the animation's name)
    // and celName go into the assertion text of a bad cel.
    explicit CCelData(PMemHandle *handle, const char *owner = "", const char *celName = "");
    ~CCelData() override;
    CCelData(const CCelData &) = delete;
    CCelData &operator=(const CCelData &) = delete;

    // Finds the cel resource celName along the manager's search paths and
    // wraps it. A missing, empty or unreadable (folder) source stops the
    // program with the assertion "celBlock" naming the animation.
    static CCelData *Load(SResourceManager &manager, const SString &animation, const SString &celName);

    void OnLock() override;
    void OnUnlock() override;

    int32_t GetWidth() const;
    int32_t GetHeight() const;
    void GetRect(SRect &rect) const;
    // The run-coded row, or null past the cel's rows (the height word, or the
    // height of an absolute rectangle) or past the row whose end code 1 ends
    // the picture. Valid while locked.
    const uint8_t *GetRow(int32_t row) const;
    // The first PAL entry {index, red, green, blue} (valid while locked), or
    // null without a palette.
    const uint8_t *GetPalette() const;
    int32_t GetPaletteCount() const { return m_nPalCount; }
    bool HasImage() const { return m_nDataLength != 0; }

    PMemHandle *GetHandle() const { return m_hMem; }
    bool IsSwapped() const { return m_bSwap != 0; }
    int32_t GetOriginFlag() const { return m_nOriginFlag; }

    // The rows prepared for fast unscaled drawing, built at the first call
    // (the cel must be locked) and kept while the cel lives; null when they
    // do not fit in the prepared forms' memory budget.
    const CCelSpans *GetSpans();

    static constexpr uint32_t kCelCode = 0x43454C20;  // 'CEL '

private:
    // Both answer null for a good cel, else what is wrong with it.
    const char *ExtractInfo(int32_t blockSize);
    const char *CheckRows();
    int32_t Word(int64_t offset) const;

    PMemHandle *m_hMem;
    const uint8_t *m_pData;
    int32_t m_nChunkLength;
    int32_t m_bSwap;
    int32_t m_nInfo1;
    int32_t m_nOriginFlag;
    int32_t m_nInfo3;
    int32_t m_nLeft;
    int32_t m_nTop;
    int32_t m_nRight;
    int32_t m_nBottom;
    int32_t m_nDataLength;
    int32_t m_nDataOffset;
    int32_t m_nPalCount;
    int32_t m_nPalOffset;
    int32_t m_nLinzCount;
    int32_t m_nLinzOffset;
    int32_t m_nBltmWord;
    int32_t m_nBltmOffset;
    // Bytes of the LINZ offset table (checking only).
    int32_t m_nLinzLength;
    // The rows of the picture: all of them, and those up to and including
    // the first that ends the picture (code 1).
    int32_t m_nRows;
    int32_t m_nPictureRows;
    std::unique_ptr<CCelSpans> m_pSpans;
    bool m_bSpansTried = false;
};
