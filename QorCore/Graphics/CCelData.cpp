/*
 * Parses a cel chunk once and afterwards serves its rows, palette and size from the recorded
 * fields. The constructor locks the memory, lets ExtractInfo record where each sub-chunk lies,
 * then lets CheckRows walk the rows using those records, so the order of the two matters.
 * Positions are kept as offsets, not pointers, because the data address is known only between
 * OnLock and OnUnlock. GetRow does no bounds check on the data itself and relies on CheckRows
 * having passed.
 */
#include "CCelData.h"

#include <string>

#include "CCelSpans.h"
#include "PlatformServices.h"
#include "SResourceManager.h"
#include "host/bytes.h"

namespace {
// These are compared with what Word returns, so one constant serves both byte orders.
constexpr uint32_t kInfo = fourcc("INFO");
constexpr uint32_t kData = fourcc("DATA");
constexpr uint32_t kLinz = fourcc("LINZ");
constexpr uint32_t kPal = fourcc("PAL ");
constexpr uint32_t kBltm = fourcc("BLTM");
constexpr int32_t kInfoSize = 36;  // header and seven words

// Callers go on as if the fault were ruled out, so ShowAssertion must not return.
[[noreturn]] void FailCel(const char *owner, const char *celName, const char *reason, int line) {
    std::string text = "celBlock: ";
    text += owner;
    text += " cel ";
    text += celName;
    text += ": ";
    text += reason;
    ShowAssertion(kAssertGeneral, text.c_str(), "CCelData", line);
}
}  // namespace

// The origin flag starts non-zero and the rectangle empty, so a chunk without INFO counts as a cel
// with no rows.
CCelData::CCelData(PMemHandle *handle, const char *owner, const char *celName)
    : m_hMem(handle),
      m_pData(nullptr),
      m_nChunkLength(0),
      m_bSwap(0),
      m_nInfo1(0),
      m_nOriginFlag(-1),
      m_nInfo3(-1),
      m_nLeft(0),
      m_nTop(0),
      m_nRight(0),
      m_nBottom(0),
      m_nDataLength(0),
      m_nDataOffset(0),
      m_nPalCount(0),
      m_nPalOffset(0),
      m_nLinzCount(0),
      m_nLinzOffset(0),
      m_nBltmWord(0),
      m_nBltmOffset(0),
      m_nLinzLength(0),
      m_nRows(0),
      m_nPictureRows(0) {
    if (!handle) FailCel(owner, celName, "no cel source", __LINE__);
    int32_t size = PMemory::GetSize(handle);
    if (size <= 0) FailCel(owner, celName, "empty cel source", __LINE__);
    Lock();
    const char *fault = ExtractInfo(size);
    if (!fault) fault = CheckRows();
    // Unlocked before a fault is reported, so both outcomes leave the lock balanced.
    Unlock();
    if (fault) FailCel(owner, celName, fault, __LINE__);
}

CCelData::~CCelData() {
    if (m_nLockCount > 0 && m_hMem) PMemory::Unlock(m_hMem);
}

CCelData *CCelData::Load(SResourceManager &manager, const SString &animation, const SString &celName) {
    PMemHandle *handle = nullptr;
    // Paths are tried from the head of the list and the first one that yields a handle wins.
    for (auto *n = manager.GetActivePaths().GetHead(); n && !handle; n = n->next)
        handle = n->data->LoadAsset(manager, celName);
    if (!handle) FailCel(animation, celName, "missing cel source", __LINE__);
    // The constructor tests the size too, but only here can the asset be given back to the manager
    // first.
    if (PMemory::GetSize(handle) <= 0) {
        manager.ReleaseAsset(handle);
        FailCel(animation, celName, "empty cel source", __LINE__);
    }
    return new CCelData(handle, animation, celName);
}

void CCelData::OnLock() { m_pData = static_cast<const uint8_t *>(PMemory::Lock(m_hMem)); }

void CCelData::OnUnlock() {
    PMemory::Unlock(m_hMem);
    m_pData = nullptr;
}

// Reads four bytes with no check of its own; the caller must have shown that they lie inside the
// block.
int32_t CCelData::Word(int64_t offset) const {
    const uint8_t *p = m_pData + offset;
    return static_cast<int32_t>(m_bSwap ? be_load_u32(p) : le_load_u32(p));
}

// Walks the sub-chunks. Every length is checked against the chunk and the
// chunk against the block before anything is read.
const char *CCelData::ExtractInfo(int32_t blockSize) {
    if (blockSize < 8) return "chunk shorter than its header";
    uint32_t first = le_load_u32(m_pData);
    // The tag is loaded as little-endian, so a match here means the words are little-endian. Bytes
    // stored in the order C, E, L, space load as 0x204C4543 instead and select big-endian reads.
    if (first == kCelCode)
        m_bSwap = 0;
    else if (first == 0x204C4543)
        m_bSwap = 1;
    else
        DebugTrace("CCelData::ExtractInfo: Not a 'CEL ' chunk");
    m_nChunkLength = Word(4);
    if (m_nChunkLength > blockSize) return "chunk length past the end of its source";
    // 64-bit, so adding a header or a length near the 32-bit limit cannot overflow.
    int64_t offset = 8;
    while (offset < m_nChunkLength) {
        if (offset + 8 > m_nChunkLength) return "sub-chunk header past its chunk";
        uint32_t code = static_cast<uint32_t>(Word(offset));
        int32_t length = Word(offset + 4);
        // A length of 0 would keep the walk on the same sub-chunk for ever, and a negative one
        // would send it backwards.
        if (length < 8) return "sub-chunk length below 8";
        if (length > m_nChunkLength - offset) return "sub-chunk length past its chunk";
        int64_t next = offset + length;
        int64_t payload = offset + 8;
        int32_t payloadLength = length - 8;
        if (code == kInfo) {
            if (length < kInfoSize) return "short INFO";
            m_nInfo1 = Word(payload);
            m_nOriginFlag = Word(payload + 4);
            m_nInfo3 = Word(payload + 8);
            m_nLeft = Word(payload + 12);
            m_nTop = Word(payload + 16);
            m_nRight = Word(payload + 20);
            m_nBottom = Word(payload + 24);
            // INFO is stepped over by its fixed 36 bytes, whatever length it states.
            next = offset + kInfoSize;
        } else if (code == kData) {
            // A payload starts at 16 or later, so CheckRows can take offset 0 to mean that the
            // sub-chunk is absent.
            m_nDataOffset = static_cast<int32_t>(payload);
            m_nDataLength = payloadLength;
        } else if (code == kLinz) {
            if (payloadLength < 4) return "short LINZ";
            m_nLinzCount = Word(payload);
            m_nLinzOffset = static_cast<int32_t>(payload + 4);
            m_nLinzLength = payloadLength - 4;
        } else if (code == kPal) {
            if (payloadLength < 4) return "short PAL";
            int32_t count = Word(payload);
            // Dividing the space avoids overflow in count * 4: a payload of 1028 bytes allows at
            // most 256 entries.
            if (count < 0 || count > (payloadLength - 4) / 4) return "PAL count past its sub-chunk";
            m_nPalCount = count;
            m_nPalOffset = static_cast<int32_t>(payload + 4);
        } else if (code == kBltm) {
            if (payloadLength < 4) return "short BLTM";
            m_nBltmWord = Word(payload);
            m_nBltmOffset = static_cast<int32_t>(payload + 4);
        }
        offset = next;
    }
    return nullptr;
}

// Every row a sprite can fetch must lie in DATA, end with an end code and
// hold no more pixels than the cel is wide. A sprite draws row 0 at the
// picture's top: a cel placed by its origin has as many rows as its height
// word, one with an absolute rectangle (origin flag set) as many as the
// rectangle is high, its bottom being a screen line and not a row count.
const char *CCelData::CheckRows() {
    // With the flag clear, a bottom of 50 means 50 rows; with it set, top 100 and bottom 150 also
    // give 50. The 64-bit difference cannot wrap.
    int64_t rows = m_nOriginFlag ? int64_t(m_nBottom) - m_nTop : m_nBottom;
    if (rows <= 0) {
        m_nRows = m_nPictureRows = 0;
        return nullptr;
    }
    if (m_nDataOffset == 0) return "rows without DATA";
    if (m_nLinzOffset == 0) return "rows without LINZ";
    // Measured against the table's real bytes, not its count word. Passing also proves that rows
    // fits in 32 bits.
    if (rows > m_nLinzLength / 4) return "LINZ shorter than the cel";
    m_nRows = m_nPictureRows = static_cast<int32_t>(rows);
    int64_t width = GetWidth();
    const uint8_t *data = m_pData + m_nDataOffset;
    // Rows after the end of the picture are checked as well. If row 9 of 50 is the first with end
    // code 1, m_nPictureRows becomes 10 and the loop still runs to 50.
    for (int32_t row = 0; row < m_nRows; ++row) {
        // Row offsets are big-endian whatever m_bSwap says. Being unsigned, one with its top bit
        // set fails the range test below.
        uint32_t p = be_load_u32(m_pData + m_nLinzOffset + 4 * static_cast<int64_t>(row));
        if (p >= static_cast<uint32_t>(m_nDataLength)) return "LINZ offset outside DATA";
        int64_t pixels = 0;
        for (;;) {
            if (p + 2 > static_cast<uint32_t>(m_nDataLength)) return "row without an end code";
            // A non-zero n is a run of n pixels of colour v; n 0 with v of 3 or more is followed
            // by v literal pixels. The bytes 5 7, 0 3 1 2 3, 0 0 give 5 + 3 = 8 pixels and then
            // end the row.
            uint8_t n = data[p], v = data[p + 1];
            p += 2;
            if (n > 0) {
                pixels += n;
            } else if (v < 3) {
                // End code 1 ends the picture: no row after it is drawn.
                if (v == 1 && m_nPictureRows == m_nRows) m_nPictureRows = row + 1;
                break;
            } else {
                if (p + v > static_cast<uint32_t>(m_nDataLength)) return "row without an end code";
                pixels += v;
                p += v;
            }
            if (pixels > width) return "row wider than the cel";
        }
    }
    return nullptr;
}

namespace {
// The difference of two words as the 32-bit machine gives it (wrapping).
int32_t Span(int32_t from, int32_t to) {
    // Subtracts as unsigned because signed overflow is undefined in C++.
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}
}  // namespace

int32_t CCelData::GetWidth() const { return m_nOriginFlag ? Span(m_nLeft, m_nRight) : m_nRight; }

int32_t CCelData::GetHeight() const { return m_nOriginFlag ? Span(m_nTop, m_nBottom) : m_nBottom; }

// Hands out the raw words: with the origin flag clear, right and bottom are a width and a height,
// not edges.
void CCelData::GetRect(SRect &rect) const { rect.Set(m_nLeft, m_nTop, m_nRight, m_nBottom); }

const uint8_t *CCelData::GetRow(int32_t row) const {
    // May refuse rows below GetHeight when the picture ends early, so callers must test for null.
    if (row < 0 || row >= m_nPictureRows) return nullptr;
    return m_pData + m_nDataOffset + be_load_u32(m_pData + m_nLinzOffset + 4 * static_cast<int64_t>(row));
}

const CCelSpans *CCelData::GetSpans() {
    // The attempt is marked before building, so a form refused for lack of budget is not tried
    // again. A call on an unlocked cel does not use up the attempt.
    if (!m_bSpansTried && m_pData) {
        m_bSpansTried = true;
        m_pSpans = CCelSpans::Build(*this);
    }
    return m_pSpans.get();
}

const uint8_t *CCelData::GetPalette() const { return m_nPalCount ? m_pData + m_nPalOffset : nullptr; }
