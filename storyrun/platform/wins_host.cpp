// The host layer's start and end for the program's entry.
#include "platform/wins_host.h"

#include "host/charset.h"
#include "host/host.h"
#include "host/version.h"
#include "platform/wins.h"

// Passes the entry's requests on to the host layer, fixing the caption and character set; the
// string table is registered only after host_init has run.
void wins_start_host(const char *program) {
    host_init_options options{program, WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    wins_register_texts();
}

void wins_stop_host(void) { host_shutdown(); }

bool wins_headless(void) { return host_is_headless(); }

const char *wins_host_version(void) { return host_version(); }

void wins_pstring_to_utf8(const PString *p, char *out, size_t size) {
    if (!size) return;
    // Ends out first, so a null p gives the empty string.
    out[0] = 0;
    if (p) host_to_utf8(HOST_CHARSET_MAC_ROMAN, reinterpret_cast<const char *>(p + 1), p[0], out, size);
}
