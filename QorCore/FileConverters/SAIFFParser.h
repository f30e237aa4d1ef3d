#pragma once
// Walks an AIFF sound ('FORM' of type 'AIFF' with 'COMM' and 'SSND' chunks,
// big-endian) through a VFile and records its format and where the sample
// data lies. Only mono sounds of 8 or 16 bits are accepted; anything else
// breaks an assertion.
//
// Given the in-memory image of the whole file (mode 2), it converts 16-bit
// data to the machine's byte order in place, once: the image's first byte
// becomes 'G' ("GORM"), so a later parse of the same cached image knows the
// data is converted already.
//
// Every chunk size is checked against what is left of the file, so that a
// lying size never takes a reader past the end: the sound data is cut to
// the bytes between its offset and the end of the file.
#include <cstdint>

#include "VFile.h"

// Chunk flags: one bit per chunk kind seen.
enum : uint16_t {
    kAIFFForm = 0x1,
    kAIFFVersion = 0x2,
    kAIFFCommon = 0x4,
    kAIFFSoundData = 0x8,
    kAIFFMarker = 0x10,
    kAIFFInstrument = 0x20,
    kAIFFMidi = 0x40,
    kAIFFRecording = 0x80,
    kAIFFApplication = 0x100,
    kAIFFComment = 0x200,
    kAIFFName = 0x400,
    kAIFFAuthor = 0x1000,
    kAIFFCopyright = 0x2000,
    kAIFFAnnotation = 0x4000,
};

// Modes of Parse.
enum : int32_t {
    kAIFFLoadData = 1,  // read the sample data into a new block (PMemory::AllocPtr; the caller frees it)
    kAIFFSkipData = 2,  // note where the data lies and walk on
    kAIFFStopAtData = 3,  // note where the data lies and stop there
};

class SAIFFParser {
public:
    explicit SAIFFParser(VFile *file);
    SAIFFParser(const SAIFFParser &) = delete;
    SAIFFParser &operator=(const SAIFFParser &) = delete;

    // Mode 2: pointer is the locked image of the whole file (or null: only
    // positions are noted). Mode 1: pointer is a void** that receives the
    // new data block.
    void Parse(int32_t mode, void *pointer);

    int32_t GetChannels() const { return mChannels; }
    int32_t GetSampleRate() const { return mSampleRate; }
    int32_t GetBitsPerSample() const { return mBits; }
    int32_t GetSampleFrames() const { return mFrames; }
    int32_t GetDataSize() const { return mDataSize; }
    int32_t GetDataOffset() const { return mDataOffset; }
    uint16_t GetChunkFlags() const { return mChunkFlags; }
    int32_t GetConsumed() const { return mConsumed; }
    int32_t IsConverted() const { return mConverted; }

private:
    void Dispatch(uint32_t id, uint32_t size, const uint8_t *body);
    void ReadForm();
    void SwapData(uint8_t *image);

    int32_t mChannels = 0;
    int32_t mSampleRate = 0;
    int32_t mBits = 0;
    int32_t mFrames = 0;
    int32_t mDataSize = 0;
    int32_t mDataOffset = 0;
    int32_t mMode = 0;
    VFile *mFile;
    uint16_t mChunkFlags = 0;
    int32_t mConsumed = 0;
    int32_t mFileSize;
    int32_t mStop = 0;
    int32_t mSwap = 0;
    int32_t mConverted = 0;
    uint32_t mFormType = 0;
};
