// The AIFF parser over sox's files and over hand-made ones: formats and
// rates, the one-time byte swap of a cached image, the chunks it passes and
// the ones that end the walk, and sizes that lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SAIFFParser.h"
#include "SMemoryFile.h"
#include "aiff_fixture.h"
#include "qor_test_support.h"

namespace {

class AiffTest : public QorHostTest {
protected:
    void TearDown() override {
        for (PMemHandle *h : handles) PMemory::FreeHandle(h);
        QorHostTest::TearDown();
    }
    // Parses bytes in mode 2 over a memory file, with the locked image when
    // withImage; the image's bytes afterwards go to *after.
    SAIFFParser *Parse(const std::vector<uint8_t> &bytes, bool withImage, std::vector<uint8_t> *after = nullptr) {
        PMemHandle *h = HandleOf(bytes);
        handles.push_back(h);
        return ParseHandle(h, withImage, after);
    }
    SAIFFParser *ParseHandle(PMemHandle *h, bool withImage, std::vector<uint8_t> *after = nullptr) {
        files.emplace_back(new SMemoryFile(h));
        parsers.emplace_back(new SAIFFParser(files.back().get()));
        uint8_t *image = static_cast<uint8_t *>(PMemory::Lock(h));
        parsers.back()->Parse(kAIFFSkipData, withImage ? image : nullptr);
        if (after) after->assign(image, image + PMemory::GetSize(h));
        PMemory::Unlock(h);
        return parsers.back().get();
    }
    // Offset of the first byte after the 'SSND' header in a file.
    static size_t SsndData(const std::vector<uint8_t> &bytes) {
        static const char id[] = "SSND";
        auto at = std::search(bytes.begin(), bytes.end(), id, id + 4);
        return at == bytes.end() ? 0 : static_cast<size_t>(at - bytes.begin()) + 8;
    }
    static uint32_t BE32(const std::vector<uint8_t> &b, size_t at) {
        return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    }

    QorTempDir dir;
    std::vector<PMemHandle *> handles;
    std::vector<std::unique_ptr<SMemoryFile>> files;
    std::vector<std::unique_ptr<SAIFFParser>> parsers;
};

TEST_F(AiffTest, SoxFilesOfEveryRateAndSizeParseAndSwapOnce) {
    for (int bits : {8, 16}) {
        for (int rate : {8000, 11025, 22050, 44100}) {
            SCOPED_TRACE(std::to_string(bits) + " bit at " + std::to_string(rate));
            std::string path = dir.path() + "/t" + std::to_string(bits) + "_" + std::to_string(rate) + ".aif";
            std::vector<uint8_t> file =
                SoxMake(path, "-r " + std::to_string(rate) + " -c 1 -b " + std::to_string(bits), "synth 0.1 sine 440");
            ASSERT_FALSE(file.empty());
            ASSERT_EQ(std::string(file.begin() + 12, file.begin() + 16), "COMT");  // sox's comment comes first
            std::vector<uint8_t> image;
            SAIFFParser *p = Parse(file, true, &image);
            const size_t data = SsndData(file);
            const uint32_t ssndSize = BE32(file, data - 4);
            EXPECT_EQ(p->GetChannels(), 1);
            EXPECT_EQ(p->GetBitsPerSample(), bits);
            EXPECT_EQ(p->GetSampleRate(), rate);
            EXPECT_EQ(p->GetSampleFrames(), (rate + 5) / 10);  // sox rounds the length
            // The recorded data starts right after the chunk header: its
            // offset and block-size words play as part of the sound.
            EXPECT_EQ(p->GetDataOffset(), static_cast<int32_t>(data));
            EXPECT_EQ(p->GetDataSize(), static_cast<int32_t>(ssndSize));
            EXPECT_EQ(p->GetChunkFlags(), kAIFFForm | kAIFFComment | kAIFFCommon | kAIFFSoundData);
            EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "GORM");
            for (size_t i = data; i + 1 < data + ssndSize; i += 2) {
                if (bits == 16) {
                    ASSERT_EQ(image[i], file[i + 1]) << i;
                    ASSERT_EQ(image[i + 1], file[i]) << i;
                } else {
                    ASSERT_EQ(image[i], file[i]) << i;
                }
            }
            // The same cached image parsed again: converted, nothing swapped.
            PMemHandle *h = handles.back();
            std::vector<uint8_t> again;
            SAIFFParser *q = ParseHandle(h, true, &again);
            EXPECT_EQ(q->IsConverted(), 1);
            EXPECT_EQ(q->GetSampleRate(), rate);
            EXPECT_EQ(q->GetDataOffset(), static_cast<int32_t>(data));
            EXPECT_EQ(again, image);
        }
    }
}

TEST_F(AiffTest, WithoutAnImageNothingInMemoryIsTouched) {
    std::vector<uint8_t> file = SoxMake(dir.path() + "/t.aif", "-r 22050 -c 1 -b 16", "synth 0.1 sine 440");
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> after;
    SAIFFParser *p = Parse(file, false, &after);
    EXPECT_EQ(after, file);
    EXPECT_EQ(p->GetSampleRate(), 22050);
    EXPECT_EQ(p->GetDataOffset(), static_cast<int32_t>(SsndData(file)));
}

TEST_F(AiffTest, StereoAndAifcEndInTheirAssertions) {
    struct Case {
        const char *name, *options, *assertion;
    } cases[] = {
        {"s.aif", "-r 22050 -c 2 -b 16", "numChannels == 1"},
        {"t.aifc", "-r 22050 -c 1 -b 16", "formType == AIFFID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = SoxMake(dir.path() + "/" + c.name, c.options, "synth 0.05 sine 440");
        ASSERT_FALSE(file.empty());
        std::string title, text;
        EXPECT_FATAL_STOP(Parse(file, true), title, text);
        EXPECT_EQ(title, "Assertion");
        EXPECT_NE(text.find(c.assertion), std::string::npos) << text;
    }
    // A 24-bit sample size and a second 'COMM' are refused as well.
    AiffWriter w;
    w.Form();
    w.Comm(1, 10, 24, 22050);
    std::string title, text;
    EXPECT_FATAL_STOP(Parse(w.Finish(), false), title, text);
    EXPECT_NE(text.find("sampleSize == k8bits"), std::string::npos) << text;
    AiffWriter twice;
    twice.Form();
    twice.Comm(1, 10, 16, 22050);
    twice.Comm(1, 10, 16, 22050);
    EXPECT_FATAL_STOP(Parse(twice.Finish(), false), title, text);
    EXPECT_NE(text.find("!(mChunkFlags & kCommon)"), std::string::npos) << text;
}

TEST_F(AiffTest, AnUnknownChunkBeforeTheDataEndsTheWalk) {
    // 'COMM' claims more frames than the file holds: with no 'SSND' seen the
    // data is taken from offset 0 and cut to the file.
    AiffWriter w;
    w.Form();
    w.Comm(1, 100000, 16, 22050);
    w.Chunk("XTRA", std::vector<uint8_t>(6, 1));
    w.Ssnd(SineBE16(100, 3, 1000));
    std::vector<uint8_t> file = w.Finish();
    SAIFFParser *p = Parse(file, false);
    EXPECT_EQ(p->GetChunkFlags(), kAIFFForm | kAIFFCommon);
    EXPECT_EQ(p->GetDataOffset(), 0);
    EXPECT_EQ(p->GetDataSize(), static_cast<int32_t>(file.size() & ~size_t(1)));
    // With a 'COMM' that fits, the data size is the one it gives.
    AiffWriter small;
    small.Form();
    small.Comm(1, 10, 8, 8000);
    small.Chunk("XTRA", {});
    small.Ssnd(std::vector<uint8_t>(10, 5));
    SAIFFParser *q = Parse(small.Finish(), true);
    EXPECT_EQ(q->GetDataOffset(), 0);
    EXPECT_EQ(q->GetDataSize(), 10);
    EXPECT_EQ(q->GetSampleRate(), 8000);
}

TEST_F(AiffTest, AnOddDataChunkRoundsTheBytesConsumedUp) {
    AiffWriter w;
    w.Form();
    w.Comm(1, 993, 8, 11025);
    w.Ssnd(std::vector<uint8_t>(993, 7));  // 1001 bytes with the two words
    std::vector<uint8_t> file = w.Finish();
    SAIFFParser *p = Parse(file, true);
    EXPECT_EQ(p->GetDataSize(), 1001);
    EXPECT_EQ(p->GetConsumed(), 12 + 26 + 1001 + 1);
}

TEST_F(AiffTest, LyingSizesStayInsideTheFile) {
    struct Case {
        const char *name;
        int64_t commSize, ssndSize;
        size_t truncateTo;  // 0: whole file
        int32_t dataOffset;  // expected; -1: right after the 'SSND' header
        uint16_t flags;
    } cases[] = {
        {"data past the end", 18, 0x7FFFFFF0, 0, -1, kAIFFForm | kAIFFCommon | kAIFFSoundData},
        {"data of 4 GB", 18, 0xFFFFFFFF, 0, -1, kAIFFForm | kAIFFCommon | kAIFFSoundData},
        {"truncated data", 18, -1, 300, -1, kAIFFForm | kAIFFCommon | kAIFFSoundData},
        {"format past the end", 0x7FFFFFFF, -1, 0, 0, kAIFFForm},
        {"truncated in the format", 18, -1, 30, 0, kAIFFForm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AiffWriter w;
        w.Form();
        w.Comm(1, 2000, 16, 22050, static_cast<uint32_t>(c.commSize));
        w.Ssnd(SineBE16(2000, 10, 8000), c.ssndSize);
        std::vector<uint8_t> file = w.Finish();
        if (c.truncateTo) file.resize(c.truncateTo);
        // The image is exactly the file: ASan sees any byte touched past it.
        std::vector<uint8_t> image;
        SAIFFParser *p = Parse(file, true, &image);
        EXPECT_EQ(p->GetChunkFlags(), c.flags);
        int32_t offset = c.dataOffset < 0 ? 12 + 26 + 8 : c.dataOffset;
        EXPECT_EQ(p->GetDataOffset(), offset);
        EXPECT_GE(p->GetDataSize(), 0);
        EXPECT_LE(int64_t(p->GetDataOffset()) + p->GetDataSize(), int64_t(file.size()));
        EXPECT_EQ(p->GetDataSize() % 2, 0);
    }
}

}  // namespace
