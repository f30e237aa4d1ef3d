// Net ids and their dotted text, and this machine's own address.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/net.h"
#include "platform/pnut.h"
#include "platform/puti_prefs.h"

namespace {

std::string g_override;  // --net-address

// A minus sign counts as a separator, so a part cut out by pnut_parse_address can begin with a
// plus but never with a minus.
bool is_separator(uint8_t c) { return c == ',' || c == '.' || c == '-' || c == ':'; }

// A part read as the C library reads an integer (blanks, one sign, digits),
// clamped to int32.
int32_t read_part(const uint8_t *s, int n) {
    int i = 0;
    while (i < n && std::isspace(s[i])) i++;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; i++) {
        v = v * 10 + (s[i] - '0');
        // The cap is one above INT32_MAX so that a negated value can still reach INT32_MIN
        // exactly. Applied after each digit, it also keeps v * 10 far inside 64 bits however long
        // the digit run is.
        if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;  // stays saturated
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

void pnut_format_address(int32_t net_id, PString *out) {
    const uint32_t v = static_cast<uint32_t>(net_id);
    char text[32];
    int n = std::snprintf(text, sizeof text, "%u.%u.%u.%u", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, text, static_cast<size_t>(n));
}

int32_t pnut_parse_address(const PString *text) {
    const uint8_t *s = text + 1;
    const int n = text[0];
    uint32_t parts[4] = {0, 0, 0, 0};
    int found = 0, i = 0;
    while (found < 4) {
        while (i < n && is_separator(s[i])) i++;
        if (i >= n) break;
        const int start = i;
        while (i < n && !is_separator(s[i])) i++;
        parts[found++] = static_cast<uint32_t>(read_part(s + start, i - start));
    }
    // 32-bit arithmetic that wraps, as the net id is built.
    return static_cast<int32_t>(parts[0] + parts[1] * 256u + parts[2] * 65536u + parts[3] * 16777216u);
}

int32_t pnut_choose_address(uint32_t name_address, const PnutInterface *interfaces, int count) {
    if (name_address == 0) return 0;
    if ((name_address & 0xFF) != 127) return static_cast<int32_t>(name_address);
    // The name points at this machine's loopback: others cannot reach that.
    for (int i = 0; i < count; i++)
        if (interfaces[i].up && !interfaces[i].loopback && interfaces[i].address != 0)
            return static_cast<int32_t>(interfaces[i].address);
    // With no usable interface the loopback address stays, which still serves a session within
    // this machine.
    return static_cast<int32_t>(name_address);
}

void pnut_set_address_override(const char *dotted) { g_override = dotted ? dotted : ""; }

int32_t pnut_local_address() {
    PStringBuffer text;
    // A longer text would not fit the length byte; it is passed over and the setting decides.
    if (!g_override.empty() && g_override.size() < 256) {
        text[0] = static_cast<uint8_t>(g_override.size());
        std::memcpy(text + 1, g_override.data(), g_override.size());
        return pnut_parse_address(text);
    }
    static const uint8_t k_name[] = "\x0B" "net.address";
    static const uint8_t k_none[] = "\x00";
    puti_get_pref_text(nullptr, k_name, k_none, text);
    // A setting that is not empty is final: even if it parses to 0, the host name is not
    // consulted.
    if (text[0] > 0) return pnut_parse_address(text);
    uint32_t name_address = 0;
    if (host_net_name_address(&name_address) != 0) return 0;
    host_net_interface found[32];
    PnutInterface interfaces[32];
    const int n = host_net_interfaces(found, 32);
    for (int i = 0; i < n; i++) interfaces[i] = PnutInterface{found[i].address, found[i].up, found[i].loopback};
    return pnut_choose_address(name_address, interfaces, n);
}

void pnut_player_name(char out[201]) {
    if (!host_net_login_name(out, 201) || !out[0]) std::strcpy(out, "unknown");
}

uint16_t pnut_port() {
    const int32_t p = puti_get_pref_number_c("net.port", NET_DEFAULT_PORT);
    // Port 0 and numbers above 65535 fall back to the default instead of being cut to 16 bits,
    // where 65537 would turn into 1.
    return p > 0 && p < 65536 ? static_cast<uint16_t>(p) : static_cast<uint16_t>(NET_DEFAULT_PORT);
}
