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

// The dialog's slider positions: class sliders 0..3, boost sliders 0..30.
// A stored value outside the dialog's values reads as its default.
int wins_class_position(int32_t priority_class, int fallback_position);
int32_t wins_class_of_position(int position);
int wins_boost_position(int32_t boost);
// The label of a slider at a position, e.g. "Main thread: 5" (slider 102 at
// 20) or "When in foreground: Normal" (slider 100 at 1).
std::string wins_priority_label(int slider_id, int position);

// The start-up check: nothing stops this program on a 64-bit Linux
// machine, so it answers 0.
int16_t wins_check_system(void);
