/*
 * Reads the format and sample data position out of an AIFF file, chunk by chunk. Parse reads each
 * header, takes in or skips the body, and passes both to Dispatch, which records the fields and
 * decides whether the walk goes on. The two share mConsumed, the running count that ends the loop,
 * and mSwap, which is set by the form header and governs how later chunks are read. After the
 * walk, Parse cuts the data size to the file and converts 16-bit samples.
 */
#include "SAIFFParser.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "PMemory.h"
#include "PlatformServices.h"

namespace {

// Packs the first character into the highest byte, so 'FORM' becomes 0x464F524D. Ids read from a
// file match these constants only after a big-endian file's words have been swapped.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

constexpr uint32_t kFORM = FourCC('F', 'O', 'R', 'M');
constexpr uint32_t kAIFF = FourCC('A', 'I', 'F', 'F');
constexpr uint32_t kCOMM = FourCC('C', 'O', 'M', 'M');
constexpr uint32_t kSSND = FourCC('S', 'S', 'N', 'D');
// The bytes "FORM" and "GORM" read as one little-endian word: the header of
// a big-endian file, and of an image an earlier parse converted.
constexpr uint32_t kFormBytes = 0x4D524F46;
constexpr uint32_t kGormBytes = 0x4D524F47;

// Chunks that are recognised and passed over, with their flags.
struct KnownChunk {
    uint32_t id;
    uint16_t flag;
};
constexpr KnownChunk kPassedChunks[] = {
    {FourCC('F', 'V', 'E', 'R'), kAIFFVersion},     {FourCC('M', 'A', 'R', 'K'), kAIFFMarker},
    {FourCC('I', 'N', 'S', 'T'), kAIFFInstrument},  {FourCC('M', 'I', 'D', 'I'), kAIFFMidi},
    {FourCC('A', 'E', 'S', 'D'), kAIFFRecording},   {FourCC('A', 'P', 'P', 'L'), kAIFFApplication},
    {FourCC('C', 'O', 'M', 'T'), kAIFFComment},     {FourCC('N', 'A', 'M', 'E'), kAIFFName},
    {FourCC('A', 'U', 'T', 'H'), kAIFFAuthor},      {FourCC('(', 'c', ')', ' '), kAIFFCopyright},
    {FourCC('A', 'N', 'N', 'O'), kAIFFAnnotation},
};

// Bytes of a chunk body kept for interpretation; longer bodies are passed.
constexpr int32_t kBodyKept = 120;

uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Load32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Load16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Assert(const char *expression, int line) { ShowAssertion(kAssertGeneral, expression, "SAIFFParser", line); }

// Exchanges the two bytes of each 16-bit word in place. A second run over the same data would undo
// the first, which is why the callers track conversion.
void SwapWords(uint8_t *p, int64_t words) {
    for (int64_t i = 0; i < words; ++i, p += 2) std::swap(p[0], p[1]);
}

}  // namespace

// A null file gives size 0, and Parse then returns at once with the fields at their defaults.
SAIFFParser::SAIFFParser(VFile *file) : mFile(file), mFileSize(file ? file->GetSize() : 0) {}

// The type is kept as loaded, and Dispatch swaps it when needed. A short read leaves zero bytes,
// which fail the type check there.
void SAIFFParser::ReadForm() {
    uint8_t type[4] = {};
    mFile->Read(type, 4);
    mFormType = Load32(type);
}

void SAIFFParser::Parse(int32_t mode, void *pointer) {
    mMode = mode;
    if (!mFile) return;
    uint8_t *image = mode == kAIFFSkipData ? static_cast<uint8_t *>(pointer) : nullptr;
    void **block = mode == kAIFFLoadData ? static_cast<void **>(pointer) : nullptr;
    uint8_t *loaded = nullptr;
    int64_t consumed = mConsumed;
    while (!mStop && consumed + 6 < mFileSize) {
        uint8_t header[8];
        if (mFile->Read(header, 8) < 8) break;
        uint32_t id = Load32(header), size = Load32(header + 4);
        // mSwap is still 0 for the first header, so that one is compared by its raw bytes; headers
        // after a big-endian form are swapped here.
        if (mSwap) id = Swap32(id), size = Swap32(size);
        // What the file holds after this header: every size is measured
        // against it, so nothing reads or points past the end.
        const int64_t left = std::max<int64_t>(0, int64_t(mFileSize) - mFile->Tell());
        uint8_t body[kBodyKept] = {};
        if (id == kFormBytes || id == kGormBytes) {
            // An unconverted image is marked now but swapped only after the walk, when bits and
            // data offset are known. mConverted stays 0 in this parse, so that the swap still
            // takes place.
            if (id == kGormBytes)
                mConverted = 1;
            else if (!mConverted && image)
                image[0] = 'G';
            mSwap = 1;
            // This header was loaded before mSwap was set, so its size has to be swapped here.
            size = Swap32(size);
            id = kFORM;
            ReadForm();
        } else if (id == kFORM) {
            ReadForm();
        } else if (id == kSSND) {
            mDataOffset = mFile->Tell();
            const int64_t have = std::min<int64_t>(size, left);
            if (mode == kAIFFLoadData) {
                int32_t bytes = static_cast<int32_t>(have);
                // At least one byte is requested, so empty sound data still asks for a real block
                // and null can be taken to mean that memory ran out.
                loaded = static_cast<uint8_t *>(PMemory::AllocPtr(std::max(bytes, 1), 0));
                if (!loaded) {
                    // One probe with room to spare, given back at once, then
                    // one more try.
                    void *probe = PMemory::AllocPtr(bytes + 100, 0);
                    if (!probe) Assert("false", 172);
                    PMemory::FreePtr(probe);
                    loaded = static_cast<uint8_t *>(PMemory::AllocPtr(std::max(bytes, 1), 0));
                    if (!loaded) Assert("*dataHandle", 177);
                }
                mFile->Read(loaded, bytes);
                if (block) *block = loaded;
                mDataSize = bytes;
                consumed += size;
            } else if (mode == kAIFFSkipData) {
                mFile->Seek(static_cast<int32_t>(have), kVFileFromCurrent);
                // The declared size is noted even if the file is shorter; the cut after the loop
                // brings it down to what is there.
                mDataSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
                consumed += size;
            } else {
                // Counting the whole file as consumed ends the loop after this chunk.
                consumed = mFileSize;
                mDataSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
            }
        } else {
            // Any other chunk whose size runs past the end ends the walk, as
            // a file that ends early does.
            if (int64_t(size) > left) break;
            // A body of 300 bytes has 120 read into body and the other 180 skipped. Since body
            // starts zeroed, fields beyond a short chunk read as 0.
            int32_t keep = static_cast<int32_t>(std::min<uint32_t>(size, kBodyKept));
            if (mFile->Read(body, keep) < keep) break;
            if (size > uint32_t(keep)) mFile->Seek(static_cast<int32_t>(size - uint32_t(keep)), kVFileFromCurrent);
        }
        // Dispatch advances the member and not the local count, so the count is stored before the
        // call and fetched back after it.
        mConsumed = static_cast<int32_t>(std::clamp<int64_t>(consumed, INT32_MIN, INT32_MAX));
        Dispatch(id, size, body);
        consumed = mConsumed;
        if (mStop) break;
    }
    mConsumed = static_cast<int32_t>(std::clamp<int64_t>(consumed, INT32_MIN, INT32_MAX));

    // The data never reaches past the end of the file (without an 'SSND'
    // chunk the offset is 0 and the size the one 'COMM' gives).
    const int64_t avail = std::max<int64_t>(0, int64_t(mFileSize) - mDataOffset);
    // With the data at offset 54 of a 1000-byte file, a stated size of 2000 becomes 946.
    if (mDataSize > avail) mDataSize = static_cast<int32_t>(avail);
    if (mDataSize < 0) mDataSize = 0;
    // An odd last byte is half a sample; dropping it keeps the size a whole number of 16-bit words
    // for SwapWords.
    if (mBits == 16) mDataSize &= ~1;

    if (mSwap && mBits == 16 && mChannels == 1) {
        if (image && !mConverted && mDataOffset >= 0) SwapWords(image + mDataOffset, mDataSize / 2);
        if (loaded) SwapWords(loaded, mDataSize / 2);
    }
}

// The walk is stopped first, and each recognised chunk clears mStop again. An unknown id falls
// through to the end and so ends the walk.
void SAIFFParser::Dispatch(uint32_t id, uint32_t size, const uint8_t *body) {
    mStop = 1;
    if (id == kFORM) {
        if (mChunkFlags & kAIFFForm) Assert("!(mChunkFlags & kFORM)", 262);
        uint32_t type = mSwap ? Swap32(mFormType) : mFormType;
        if (type != kAIFF) Assert("chunkTemplate->container.formType == AIFFID", 266);
        mChunkFlags |= kAIFFForm;
        mStop = 0;
        // Twelve bytes are the id, the size and the form type. The form's own size is not added,
        // because the chunks inside it are counted one by one.
        mConsumed += 12;
        return;
    }
    if (id == kCOMM) {
        if (mChunkFlags & kAIFFCommon) Assert("!(mChunkFlags & kCommon)", 281);
        uint16_t channels = Load16(body), bits = Load16(body + 6);
        uint32_t frames = Load32(body + 2);
        // The rate is stored as an 80-bit extended float. Only its first six bytes are taken: sign
        // and exponent, then the top 32 bits of the mantissa.
        uint16_t rate[3] = {Load16(body + 8), Load16(body + 10), Load16(body + 12)};
        if (mSwap) {
            channels = Swap16(channels);
            bits = Swap16(bits);
            frames = Swap32(frames);
            for (uint16_t &w : rate) w = Swap16(w);
        }
        if (channels != 1) Assert("chunkTemplate->common.numChannels == 1", 296);
        if (bits != 8 && bits != 16)
            Assert("chunkTemplate->common.sampleSize == k8bits || chunkTemplate->common.sampleSize == k16bits", 298);
        mChunkFlags |= kAIFFCommon;
        // The 8 covers the chunk header. The sum is made in 64 bits and held at INT32_MAX, so a
        // huge size cannot wrap the count to a negative one.
        mConsumed = static_cast<int32_t>(std::min<int64_t>(int64_t(mConsumed) + size + 8, INT32_MAX));
        mChannels = channels;
        mFrames = static_cast<int32_t>(std::min<uint32_t>(frames, INT32_MAX));
        mBits = bits;
        mSampleRate = AIFFRateToHz(rate);
        // One channel of 16 bits and 22050 frames gives 44100 bytes. An 'SSND' chunk read later
        // replaces this with its own size.
        mDataSize = static_cast<int32_t>(std::min<int64_t>(int64_t(channels) * bits * frames / 8, INT32_MAX));
        mStop = 0;
        return;
    }
    if (id == kSSND) {
        if (mChunkFlags & kAIFFSoundData) Assert("!(mChunkFlags & kSoundData)", 317);
        mChunkFlags |= kAIFFSoundData;
        if ((mConsumed & 1) && mConsumed < INT32_MAX) ++mConsumed;
        mStop = 0;
        return;
    }
    // For these chunks only the flag and the byte count matter; their contents are not looked at.
    for (const KnownChunk &k : kPassedChunks) {
        if (k.id != id) continue;
        mChunkFlags |= k.flag;
        mConsumed = static_cast<int32_t>(std::min<int64_t>(int64_t(mConsumed) + size + 8, INT32_MAX));
        mStop = 0;
        return;
    }
}
