// What the machine says about itself: the address of its host name, its
// interfaces' addresses and the user's login name.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/bytes.h"
#include "host/net.h"

namespace {

// in_addr holds the address in network order: its bytes in memory are the
// dotted numbers, first first, which is a net id read little-endian.
uint32_t net_id_of(const in_addr &a) { return le_load_u32(&a.s_addr); }

}  // namespace

int host_net_name_address(uint32_t *out) {
    *out = 0;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return errno ? errno : EINVAL;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return ENOENT;
    int result = ENOENT;
    for (addrinfo *a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        *out = net_id_of(reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr);
        result = 0;
        break;
    }
    freeaddrinfo(list);
    return result;
}

int host_net_interfaces(host_net_interface *out, int max) {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int n = 0;
    for (ifaddrs *i = list; i && n < max; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        out[n].address = net_id_of(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr);
        out[n].up = (i->ifa_flags & IFF_UP) != 0;
        out[n].loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        n++;
    }
    freeifaddrs(list);
    return n;
}

bool host_net_login_name(char *out, size_t size) {
    if (size == 0) return false;
    out[0] = 0;
    char buffer[512];
    if (getlogin_r(buffer, sizeof buffer) != 0 || !buffer[0]) {
        passwd pw{};
        passwd *found = nullptr;
        char scratch[4096];
        if (getpwuid_r(geteuid(), &pw, scratch, sizeof scratch, &found) != 0 || !found || !found->pw_name ||
            !found->pw_name[0])
            return false;
        std::strncpy(buffer, found->pw_name, sizeof buffer - 1);
        buffer[sizeof buffer - 1] = 0;
    }
    std::strncpy(out, buffer, size - 1);
    out[size - 1] = 0;
    return true;
}
