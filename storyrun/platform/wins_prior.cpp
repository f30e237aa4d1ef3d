// Priorities and the start-up check (see wins_prior.h).
#include "platform/wins_prior.h"

#include <atomic>

#include "host/thread.h"
#include "platform/wave.h"
#include "platform/puti_prefs.h"

// Keeps the priority values in one shared global and turns them into host priority levels. Loading
// and saving walk the same table of preferences. A thread calls wins_apply_thread_boost on itself,
// which records its id, and wins_reapply_boosts later uses the recorded ids to give changed boosts
// to those threads. Class values go to the process priority instead, and further functions convert
// values to slider positions and label texts.
PriorityValues wins_priorities = {32, 64, 0, 0, 0, 0};

namespace {
struct Pref {
    const char *name;
    // A pointer to member lets load and save reach each value through its table row.
    int32_t PriorityValues::*field;
    int32_t fallback;
};
const Pref k_prefs[] = {
    {"prior.appfore", &PriorityValues::app_fore, 32},   {"prior.appback", &PriorityValues::app_back, 64},
    {"prior.boostmain", &PriorityValues::boost_main, 0}, {"prior.boostwave", &PriorityValues::boost_wave, 0},
    {"prior.boostfile", &PriorityValues::boost_file, 0}, {"prior.boostevent", &PriorityValues::boost_event, 0},
};

// The index is the slider position, so this order must match k_class_names: position 2 is 128,
// "High".
const int32_t k_classes[4] = {64, 32, 128, 256};
const char *const k_class_names[4] = {"Idle", "Normal", "High", "Realtime"};
} // namespace

void wins_load_priorities(void) {
    // Stored values are kept as they are, even those the dialog cannot show.
    for (const Pref &p : k_prefs) wins_priorities.*p.field = puti_get_pref_number_c(p.name, p.fallback);
}

void wins_save_priorities(void) {
    for (const Pref &p : k_prefs) puti_set_pref_number_c(p.name, wins_priorities.*p.field);
}

// For example, 12 gives 2, 5 gives 1, 3 gives 0 and -4 gives -1.
int wins_host_priority_of_boost(int32_t boost) {
    if (boost < -15 || boost > 15) return 0;
    // -15..15 onto the host's five steps: 0 stays normal.
    if (boost >= 11) return 2;
    if (boost >= 4) return 1;
    if (boost <= -11) return -2;
    if (boost <= -4) return -1;
    return 0;
}

void wins_apply_boost_here(int32_t boost) { host_thread_set_priority(nullptr, wins_host_priority_of_boost(boost)); }

namespace {
// Zero marks a thread that has not registered. Atomic because each thread stores its own id while
// another may be reading them.
std::atomic<int> g_thread_ids[WINS_THREAD_COUNT];

int32_t boost_of(int which) {
    switch (which) {
    case WINS_THREAD_MAIN: return wins_priorities.boost_main;
    case WINS_THREAD_EVENT: return wins_priorities.boost_event;
    case WINS_THREAD_FILE: return wins_priorities.boost_file;
    // The sound mixing boost has no case here; wins_reapply_boosts hands it to the wave code.
    default: return 0;
    }
}
} // namespace

void wins_apply_thread_boost(int which) {
    if (which < 0 || which >= WINS_THREAD_COUNT) return;
    // Must run on the thread concerned, since both the id and the priority are those of the
    // caller.
    g_thread_ids[which].store(host_thread_self_id());
    wins_apply_boost_here(boost_of(which));
}

void wins_reapply_boosts(void) {
    for (int which = 0; which < WINS_THREAD_COUNT; ++which)
        if (const int id = g_thread_ids[which].load())
            host_thread_set_priority_of(id, wins_host_priority_of_boost(boost_of(which)));
    wave_set_mixing_priority(wins_priorities.boost_wave);
}

int wins_level_of_class(int32_t priority_class) {
    switch (priority_class) {
    case 64: return -2;
    case 128: return 1;
    case 256: return 2;
    default: return 0;   // normal, and any value the dialog cannot show
    }
}

void wins_apply_priority_class(int32_t priority_class) { host_process_set_priority(wins_level_of_class(priority_class)); }

void wins_application_activated(bool active) {
    wins_apply_priority_class(active ? wins_priorities.app_fore : wins_priorities.app_back);
}

int wins_class_position(int32_t priority_class, int fallback_position) {
    for (int i = 0; i < 4; ++i)
        if (k_classes[i] == priority_class) return i;
    return fallback_position;
}

int32_t wins_class_of_position(int position) { return position >= 0 && position < 4 ? k_classes[position] : 32; }

// Shifts -15..15 to 0..30, so -15 sits at 0 and +15 at 30; a boost outside the range shows at 15,
// the position of boost 0.
int wins_boost_position(int32_t boost) { return boost >= -15 && boost <= 15 ? boost + 15 : 15; }

std::string wins_priority_label(int slider_id, int position) {
    static const char *const k_names[] = {"When in foreground", "When in background",   "Main thread",
                                          "Event handling thread", "Sound mixing thread", "Asynchronous I/O thread"};
    if (slider_id < 100 || slider_id > 105) return "";
    std::string label = std::string(k_names[slider_id - 100]) + ": ";
    // Sliders 100 and 101 name a class, the others show the boost: slider 104 at 12 reads "Sound
    // mixing thread: -3".
    if (slider_id <= 101)
        label += position >= 0 && position < 4 ? k_class_names[position] : "";
    else
        label += std::to_string(position - 15);
    return label;
}

int16_t wins_check_system(void) { return 0; }
