// The check a sprite passes before the resource cache hands it out: every
// later reader (hit tests, draws, the true-3D tiles) walks the rows without
// bounds checks, so a row that runs past the resource or codes the wrong
// number of pixels is refused here.
#include "view/sprite.h"

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/rsrc.h"

int16_t sprite_check_data(const uint8_t *data, size_t size) {
    if (size < static_cast<size_t>(SPRI_OFF_ROWS)) return ERR_BAD_FILE_TYPE;
    const int height = le_load_i16(data + SPRI_OFF_HEIGHT);
    const int width = le_load_i16(data + SPRI_OFF_WIDTH);
    if (height < 0 || width < 0) return ERR_BAD_FILE_TYPE;
    size_t at = SPRI_OFF_ROWS;
    for (int r = 0; r < height; ++r) {
        if (size - at < SPRI_ROW_COUNT_BYTES) return ERR_BAD_FILE_TYPE;
        const int len = le_load_i16(data + at);
        at += SPRI_ROW_COUNT_BYTES;
        if (len < 0 || static_cast<size_t>(len) > size - at) return ERR_BAD_FILE_TYPE;
        const uint8_t *code = data + at;
        const uint8_t *end = code + len;
        int pixels = 0;
        while (code < end) {
            const uint8_t op = *code & 3;
            const int n = *code++ >> 2;
            const ptrdiff_t data_bytes = op == SPRITE_OP_FILL ? 1 : op == SPRITE_OP_LITERAL ? n : 0;
            if (data_bytes > end - code) return ERR_BAD_FILE_TYPE;
            code += data_bytes;
            pixels += n;
            if (pixels > width) return ERR_BAD_FILE_TYPE;
        }
        if (pixels != width) return ERR_BAD_FILE_TYPE;
        at += static_cast<size_t>(len);
    }
    return ERR_NONE;
}

int16_t sprite_check_resource(MemHandle h, int16_t) {
    const int16_t kind = rsrc_check_kind(h, static_cast<FourCharCode>(SPRI_KIND));
    if (kind != ERR_NONE) return kind;
    const uint8_t *data = static_cast<const uint8_t *>(mem_lock_handle(h));
    const int16_t result = sprite_check_data(data, static_cast<size_t>(mem_handle_size(h)));
    mem_unlock_handle(h);
    return result;
}
