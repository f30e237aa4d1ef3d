// The string-table texts of the platform layer. "%p" stands for the program
// caption; the texts are stored as the user sees them, two blanks after a
// full stop.
#include <mutex>

#include "host/strtab.h"
#include "platform/wins.h"

// Supplies the platform layer's messages as a table of numbers and texts, and registers it with
// the host string table on first need. wins_load_text calls wins_register_texts before each
// lookup, so its callers ask by number without a set-up step of their own. A once flag limits the
// work to a single run, and the caption below is put in place only when the host has none yet.
const char WINS_PRODUCT_CAPTION[] = "Storyloom 5.0";

namespace {

// The numbers are the lookup keys, ascending with gaps and no repeats; changing one breaks the
// code that asks for it. Adjacent literals are joined with nothing between them, so the blank at a
// break has to stand inside one of the quotes. Besides %p some rows hold %d or %s, such as the
// code in 105 and the disc name in 119, so a reworded text must keep its placeholders.
const host_string_entry k_texts[] = {
    // Start-up check, memory, disc and display messages.
    {100, "%p requires Windows 95 or later.  Choose \"OK\" to return to Windows."},
    {101, "Unsupported Windows Version"},
    {102, "%p requires at least a Pentium processor.  Choose \"OK\" to return to Windows"},
    {103, "Unsupported CPU"},
    {104, "Windows does not have enough memory available to run %p.  Close any unneeded applications and "
          "select \"Compact\" to compact memory and try again, or select \"Exit\" to return to Windows."},
    {105, "%p has encountered a disk write error (code %d).  Be sure the disk you're writing to isn't full "
          "or write-protected."},
    {106, "Disk Write Error"},
    {107, "%p has encountered a disc read error (code %d).  Be sure your %p CD is in your computer's CD-ROM "
          "drive and that it is clean and free of scratches."},
    {108, "Disc Read Error"},
    {109, "DirectDraw Error"},
    {110, "DirectSound Error"},
    {111, "\"Kettlewick\" must be run in thousands or millions of colors (a 16 or 32 bit video mode).  "
          "Please change your display settings.  Choose \"OK\" to return to Windows."},
    {113, "  %p will continue, but without sound.  Performance may be affected."},
    {114, "%p requires DirectSound version 2.0 or later."},
    {115, "\"Kettlewick\" could not start DirectSound; the sound card is probably in use by another "
          "application."},
    {116, "%p could not access the primary DirectSound buffer."},
    {117, "%p requires a sound card that supports CD-quality sound (16-bit stereo at 44kHz)."},
    {118, "Insert CD"},
    {119, "%p needs another disc.  Please insert the disc \"%s\" in your computer's CD-ROM drive and select "
          "\"OK\" to continue or \"Cancel\" to return to Windows."},
    {121, "Video Mode Changed"},
    {122, "The resolution of the monitor has changed.  In order to continue, you must change the monitor's "
          "bit-depth back to what it was when %p started."},
    {123, "Your video card doesn't support hardware acceleration.  Please check your DirectX settings in the "
          "Control Panel and re-run %p.  Choose \"OK\" to return to Windows."},
    {124, "DirectX cannot be loaded, please consult your ReadMe file and install the latest version."},
    {125, "This appears to be an older version of DirectX, please consult your ReadMe file and install the "
          "latest version."},

    // Messages of the fatal box, by status code.
    {180, "Bad star file size"},
    {181, "Memory error"},
    {182, "Bad star file version"},
    {183, "File error"},
    {184, "Text error"},
    {185, "Bad lock use count"},
    {186, "Logic error"},
    {187, "Virtual cache error"},
    {188, "Bad pack use count"},
    {189, "Velx error"},
    {190, "Bad file type"},
    {191, "Fatal error"},

    // The private heap's errors.
    {200, "Not enough memory for new handles"},
    {201, "Attempted to free a null handle"},
    {210, "Zone underflowed when freeing memory"},
    {223, "Attempt to recreate the current zone"},
    {225, "Attempt to free the system zone"},
    {232, "Ran out of handles"},
    {236, "Tried to free an invalid pointer"},
    {238, "Tried to create a heap smaller than minimum size"},
    {249, "The zone stack overflowed"},
    {250, "The zone stack underflowed"},
    {260, "Undefined heap error"},
    {261, "Insufficient system memory to allocate the heap"},
    {267, "Zone overflow allocating high memory block"},
    {268, "Not enough memory to allocate pointer"},
    {269, "No room in handle table for pointer"},

    {270, "Insufficient video memory for operation"},

    // The script error box; the error's own text and "]" follow.
    {1166, "A scripting error has occured.  Choose \"Yes\" to try ignoring the error, or \"No\" to quit.  ["},
};

// Shared by all callers: a thread that arrives while the first is still registering waits in
// call_once until the table and the caption are in place.
std::once_flag g_registered;

} // namespace

void wins_register_texts(void) {
    std::call_once(g_registered, [] {
        // The count comes from the array itself, so a new row needs no other edit here. The table
        // has static storage, so its address stays valid for the whole run.
        host_strtab_register(k_texts, sizeof k_texts / sizeof k_texts[0]);
        // A caption set before the first registration is kept. With none, the default makes text
        // 102 begin "Storyloom 5.0 requires at least a Pentium processor."
        if (host_strtab_caption()[0] == 0)
            host_strtab_set_caption(WINS_PRODUCT_CAPTION);
    });
}
