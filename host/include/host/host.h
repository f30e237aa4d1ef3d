#pragma once
// Start-up, shut-down and back-end selection of the host layer.
//
// The back ends are chosen once, from the environment:
//   HOST_VIDEO = sdl | headless      windows on screen, or windows in memory
//   HOST_AUDIO = sdl | capture | none
// Without them: sdl when a display is present (DISPLAY or WAYLAND_DISPLAY is
// set and SDL's video starts), else headless video and capture audio.
// HOST_TEST_MODE=1 turns events that a test must not meet (a box with no
// scripted answer left) into recorded failures, see host_test_failures.
//
// Every entry point of the layer initialises it on first use with the
// program name "host"; a program calls host_init first to give its own name,
// which names its settings file.
#include <cstddef>
#include <cstdint>

typedef enum host_video_kind { HOST_VIDEO_HEADLESS = 0, HOST_VIDEO_SDL = 1 } host_video_kind;
typedef enum host_audio_kind { HOST_AUDIO_NONE = 0, HOST_AUDIO_CAPTURE = 1, HOST_AUDIO_SDL = 2 } host_audio_kind;

// The 8-bit character set of the program's texts. Texts cross into UTF-8 only
// at the host boundary (captions, boxes, drawing, clipboard, file names).
typedef enum host_charset {
    HOST_CHARSET_UTF8 = 0,
    HOST_CHARSET_MAC_ROMAN = 1,    // storyrun
    HOST_CHARSET_WINDOWS_1252 = 2  // sumquest, Spinrate
} host_charset;

typedef struct host_init_options {
    const char *program;   // short program name, e.g. "storyrun"; names the settings file
    const char *caption;   // program caption shown in titles and boxes (program charset); may be null
    host_charset charset;  // character set of the program's texts
} host_init_options;

// Starts the layer (or renames an already started one). Returns 0, or -1
// when a back end asked for in the environment cannot start (the reason is
// on stderr; the layer then runs headless so that the program can still
// report it).
int host_init(const host_init_options *options);

// Writes the screenshots asked for by HOST_SCREENSHOT, closes the log and
// the back ends. Safe to call more than once; the layer may start again.
void host_shutdown(void);

// SIGINT and SIGTERM ask the program to quit: host_init makes each of them
// post HOST_EVENT_QUIT (from a watcher thread, never inside the handler), so
// the program's event wait wakes and it ends through its normal shutdown.
// A second signal before the program has ended ends it at once.
// host_quit_signal gives the signal that asked (0 when none did), for loops
// that do not wait for events; host_shutdown stops the watching.
void host_quit_on_signals(void);
void host_quit_on_signals_stop(void);
int host_quit_signal(void);
// Waits until a quit signal has come (true) or the host clock reaches
// deadline_ms (false); at once true when one came before.
bool host_quit_wait_until(uint64_t deadline_ms);

host_video_kind host_video_backend(void);
host_audio_kind host_audio_backend(void);
// True when HOST_AUDIO=none asked for silence (not when the back end fell to
// none because no sound device would start).
bool host_audio_silence_chosen(void);
bool host_is_headless(void);
bool host_test_mode(void);
const char *host_program_name(void);
host_charset host_program_charset(void);

// The processor's class, family x 100 + 86: 586 or 686 on x86 (the family
// of the version's identification; every later x86 reports family 6 there),
// 686 on other machines. host_set_processor_class makes it answer the given
// class (tests); 0 asks the processor again.
int32_t host_processor_class(void);
void host_set_processor_class(int32_t processor_class);

// Test-mode failures: things a test must not meet that the layer survives by
// itself (an unanswered box takes the button that ends the operation). Each
// is printed on stderr when it happens. While failures are outstanding in
// test mode the process ends with status 1 when it exits, so a test run
// cannot pass over them; a test that provokes one on purpose takes it.
void host_test_failure(const char *what);
size_t host_test_failures(void);
// Returns the number of outstanding failures and clears them; copies the text
// of the last one into out (cap bytes, 0-terminated) when out is not null.
size_t host_take_test_failures(char *out, size_t cap);
