#pragma once
// Small clips made at test time by the ffmpeg program (a test pattern and a
// 440 Hz tone), and ffmpeg's own decode of them as the oracle.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace movietest {

// Runs a shell command; true when it exits 0.
inline bool run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A clip of `seconds` at 25 frames a second, width x height, with a 440 Hz
// tone unless silent. codec: "mpeg1video" or "mpeg2video".
inline bool make_clip(const std::string &path, const char *codec, int width, int height, double seconds,
                      bool sound = true) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string cmd = "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=" + size + ":rate=25:duration=" +
                      std::to_string(seconds);
    if (sound) cmd += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds);
    cmd += " -c:v " + std::string(codec) + " -q:v 4 -g 12";
    if (sound) cmd += " -c:a mp2 -b:a 128k";
    cmd += " -f " + std::string(std::string(codec) == "mpeg1video" ? "mpeg" : "vob") + " " + quoted(path);
    return run(cmd);
}

// Every frame of the clip decoded by ffmpeg and scaled to width x height in
// the window's pixel layout (B, G, R, unused), frames as they are stored.
inline std::vector<std::vector<uint32_t>> oracle_frames(const std::string &path, int width, int height) {
    std::string cmd = "ffmpeg -nostdin -v error -i " + quoted(path) + " -vf scale=" + std::to_string(width) + ":" +
                      std::to_string(height) + ",format=bgr0 -vsync passthrough -f rawvideo - 2>/dev/null";
    std::vector<std::vector<uint32_t>> frames;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return frames;
    std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
    while (std::fread(frame.data(), 4, frame.size(), p) == frame.size()) frames.push_back(frame);
    pclose(p);
    return frames;
}

}  // namespace movietest
