// The processor class: family x 100 + 86, as the class numbers of the x86
// line go (586 for the fifth family, 686 for the sixth and later ones,
// which report 6 in the version's family field).
#include "host/host.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {
std::atomic<int32_t> g_forced{0};
}

int32_t host_processor_class(void) {
    if (int32_t forced = g_forced.load()) return forced;
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 1) return 86;
    __cpuid(1, eax, ebx, ecx, edx);
    return static_cast<int32_t>((eax >> 8) & 0xF) * 100 + 86;
#else
    return 686;
#endif
}

void host_set_processor_class(int32_t processor_class) { g_forced.store(processor_class); }
