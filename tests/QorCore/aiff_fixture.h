#pragma once
// AIFF sounds for the tests: files made by sox at test time, and a small
// writer for the shapes sox never makes (unknown chunks, odd or lying sizes,
// truncations).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PMemory.h"

// Runs "sox -n OPTIONS PATH EFFECT" (options such as "-r 22050 -c 1 -b 16");
// answers the file's bytes (empty when sox failed).
inline std::vector<uint8_t> SoxMake(const std::string &path, const std::string &options,
                                    const std::string &effect = "synth 0.5 sine 440") {
    std::string cmd = "sox -n " + options + " '" + path + "' " + effect + " 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds big-endian chunk files.
class AiffWriter {
public:
    void Put32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
    }
    void Put16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    }
    void PutId(const char *id) { bytes.insert(bytes.end(), id, id + 4); }
    // 'FORM' with a size (patched by Finish when 0) and the form type.
    void Form(const char *type = "AIFF") {
        PutId("FORM");
        Put32(0);
        PutId(type);
    }
    // 'COMM' of 18 bytes (or a stated size) with an 80-bit rate.
    void Comm(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate, uint32_t statedSize = 18) {
        PutId("COMM");
        Put32(statedSize);
        Put16(channels);
        Put32(frames);
        Put16(bits);
        // 80-bit extended: exponent, then the mantissa with its integer bit.
        int e = 31;
        while (e > 0 && !(rate & (1u << e))) --e;
        Put16(static_cast<uint16_t>(16383 + e));
        Put32(rate << (31 - e));
        Put32(0);
    }
    // A chunk of body bytes with a stated size (the body's own by default).
    void Chunk(const char *id, const std::vector<uint8_t> &body, int64_t statedSize = -1) {
        PutId(id);
        Put32(static_cast<uint32_t>(statedSize < 0 ? body.size() : statedSize));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    // 'SSND' with its offset and block size words (zero) before the samples.
    void Ssnd(const std::vector<uint8_t> &samples, int64_t statedSize = -1) {
        std::vector<uint8_t> body(8, 0);
        body.insert(body.end(), samples.begin(), samples.end());
        Chunk("SSND", body, statedSize);
    }
    std::vector<uint8_t> Finish() {
        uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
        return bytes;
    }
    std::vector<uint8_t> bytes;
};

// 16-bit big-endian samples of a sine.
inline std::vector<uint8_t> SineBE16(size_t count, double cycles, double amplitude) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) {
        int16_t s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * cycles * i / count)));
        out.push_back(static_cast<uint8_t>(uint16_t(s) >> 8));
        out.push_back(static_cast<uint8_t>(s));
    }
    return out;
}

// A cached asset's memory: a handle holding exactly the bytes.
inline PMemHandle *HandleOf(const std::vector<uint8_t> &bytes) {
    PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t *>(PMemory::Lock(h)));
    PMemory::Unlock(h);
    return h;
}
