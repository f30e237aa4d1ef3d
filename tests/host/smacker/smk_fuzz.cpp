// Fuzz target: any bytes opened as a movie and played a little, with
// drawing, rectangles, sound and going to a frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/smacker.h"

namespace {
void sink_write(void *, const SmackMovie *, int, const int16_t *pcm, size_t frames) {
    volatile int16_t last = frames ? pcm[2 * frames - 1] : 0;
    (void)last;
}
const SmackAudioSink kSink = {nullptr, nullptr, sink_write, nullptr};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    smack_set_audio_sink(&kSink);
    SmackMovie *m = smack_open_memory(data, size, SMACK_TRACKS);
    if (!m)
        return 0;
    // A buffer bigger than the movie, drawn into at an offset, bottom-up.
    uint32_t pitch = m->width + 8, height = m->height + 3;
    std::vector<uint8_t> buf(size_t(pitch) * height);
    smack_to_buffer(m, 5, 2, pitch, height, buf.data(), SMACK_BUFFER_BOTTOM_UP);
    uint32_t frames = m->frames < 12 ? m->frames + 1 : 12;
    for (uint32_t i = 0; i < frames; ++i) {
        smack_do_frame(m);
        while (smack_to_buffer_rect(m, 0)) {
        }
        smack_next_frame(m);
    }
    smack_goto(m, m->frames > 8 ? 8 : m->frames - 1);
    smack_do_frame(m);
    smack_close(m);
    return 0;
}
