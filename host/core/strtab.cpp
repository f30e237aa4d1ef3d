// The program's string table with "%p" caption substitution.
#include "host/strtab.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {
// Guards both the table and the caption, so a load sees one consistent pair.
std::mutex g_mutex;
std::map<int32_t, const char *> g_texts;
std::string g_caption;
}  // namespace

void host_strtab_register(const host_string_entry *entries, size_t count) {
    std::lock_guard<std::mutex> lk(g_mutex);
    // Only the pointer is stored, so a text must outlive the table; a number registered again
    // takes the newer text.
    for (size_t i = 0; i < count; ++i) g_texts[entries[i].number] = entries[i].text;
}

void host_strtab_set_caption(const char *caption) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_caption = caption ? caption : "";
}

const char *host_strtab_caption(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    // The pointer leads into g_caption and holds only until the caption is next set.
    return g_caption.c_str();
}

const char *host_strtab_raw(int32_t n) {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_texts.find(n);
    return it == g_texts.end() ? nullptr : it->second;
}

// Returns the full expanded length even when out is null or too small: "Hello" with cap 4 writes
// "Hel" and returns 5. An unknown number gives an empty text and 0.
size_t host_strtab_load(int32_t n, char *out, size_t cap) {
    std::string r;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        auto it = g_texts.find(n);
        if (it != g_texts.end() && it->second) {
            // Each "%p" is replaced once; a caption holding "%p" is not
            // expanded again.
            for (const char *p = it->second; *p; ++p) {
                if (p[0] == '%' && p[1] == 'p') {
                    r += g_caption;
                    ++p;
                } else {
                    r += *p;
                }
            }
        }
    }
    if (out && cap) snprintf(out, cap, "%s", r.c_str());
    return r.size();
}
