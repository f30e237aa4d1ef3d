// Loading and releasing the 'SOUN' resources of sounds, and their check.
#include "host/bytes.h"
#include "platform/err.h"
#include "platform/rsrc.h"
#include "platform/virt.h"
#include "platform/wave.h"
#include "platform/wave_decode.h"

int16_t wave_check_sound(MemHandle h, int16_t mode) {
    (void)mode;
    int16_t kind = rsrc_check_kind(h, fourcc("SOUN"));
    if (kind != 0) return kind;
    // Everything the mixing thread will read is checked here, before the
    // sound can play: the table, every offset and every segment.
    const uint8_t *data = static_cast<const uint8_t *>(mem_lock_handle(h));
    int16_t result = wave_check_sound_data(data, static_cast<size_t>(mem_handle_size(h)));
    mem_unlock_handle(h);
    return result;
}

void wave_load_sound(VirtualFile *file, ResourceId id, const PString *name, SoundRef *sound) {
    MemHandle h = nullptr;
    ResultCode r = virt_get_resource(file, id, &h, wave_check_sound);
    if (r != 0) ERR_FATAL(r, 1650);
    wave_prepare_sound(id, name, sound);
    sound->data = static_cast<const uint8_t *>(mem_lock_handle(h));
    sound->data_size = mem_handle_size(h);
    sound->handle = h;
    sound->file = file;
}

void wave_release_sound(SoundRef *sound) {
    if (sound->handle) mem_unlock_handle(sound->handle);
    ResultCode r = virt_release_resource(sound->file, sound->id);
    if (r != 0) ERR_FATAL(r, 1652);
}
