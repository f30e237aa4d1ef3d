#pragma once
// Thread and process priorities: six preferences loaded at start and saved
// at the end, applied best effort (thread boosts become nice values; no
// real-time policy is ever asked for), and the "Adjust Multi-tasking
// Performance" dialog's values and labels.
#include <cstdint>
#include <string>

struct PriorityValues {
    int32_t app_fore;      // priority class while active: 64 idle, 32 normal, 128 high, 256 realtime
    int32_t app_back;      // while another application is active
    int32_t boost_main;    // thread boosts -15..+15
    int32_t boost_wave;
    int32_t boost_file;
    int32_t boost_event;
};

extern PriorityValues wins_priorities;

void wins_load_priorities(void);
void wins_save_priorities(void);
// The host's priority hint (-2..2) for a boost; values outside -15..15 read
// as 0 (the default).
int wins_host_priority_of_boost(int32_t boost);
// Sets the calling thread's priority from a boost (best effort).
void wins_apply_boost_here(int32_t boost);
// The threads whose boosts the dialog re-applies: each gives itself its
// boost once as it starts (and is remembered); wins_reapply_boosts gives
// every remembered one, and the sound mixing thread, its current boost.
enum { WINS_THREAD_MAIN = 0, WINS_THREAD_EVENT, WINS_THREAD_FILE, WINS_THREAD_COUNT };
void wins_apply_thread_boost(int which);
void wins_reapply_boosts(void);
// Priority classes (64 idle, 32 normal, 128 high, 256 realtime) as far as
// Linux allows: the process's nice level, lowered only where it can be
// raised again and raised only where permitted. The foreground class at
// start and on activation, the background class on deactivation.
int wins_level_of_class(int32_t priority_class);
void wins_apply_priority_class(int32_t priority_class);
void wins_application_activated(bool active);

// The dialog's slider positions: class sliders 0..3, boost sliders 0..30.
// A stored value outside the dialog's values reads as its default.
int wins_class_position(int32_t priority_class, int fallback_position);
int32_t wins_class_of_position(int position);
int wins_boost_position(int32_t boost);
// The label of a slider at a position, e.g. "Main thread: 5" (slider 102 at
// 20) or "When in foreground: Normal" (slider 100 at 1).
std::string wins_priority_label(int slider_id, int position);

// The "Adjust Multi-tasking Performance" dialog (Alt+F12), run on the
// event thread: OK takes the sliders' positions as the new values and gives
// the running threads their boosts. Sliders are 100 foreground class, 101
// background class, 102 main, 103 event, 104 sound mixing (disabled without
// a mixing thread), 105 asynchronous I/O (disabled without a reader
// thread); each one's label is its id + 100.
void wins_priority_dialog(void);
// Slider positions [0..5] = sliders 100..105 of values, and back.
void wins_priority_positions(const PriorityValues &v, int out[6]);
void wins_priority_set_positions(const int positions[6], PriorityValues *v);
// A scripted answer: blank-separated "ID=POSITION" pairs move enabled
// sliders (positions past an end stop there); false for anything else.
bool wins_priority_answer(const char *text, const bool enabled[6], int positions[6]);
// The dialog's widgets, and its reaction to what the user did (labels
// follow sliders; OK and Cancel end it).
struct host_widgets *wins_priority_widgets(const int positions[6], const bool enabled[6]);
bool wins_priority_form_event(void *data, struct host_widgets *set, int pressed, int changed, bool *ok);

// The start-up check: nothing stops this program on a 64-bit Linux
// machine, so it answers 0.
int16_t wins_check_system(void);
