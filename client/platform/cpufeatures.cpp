// The processor feature word: CPUID 1's EDX with bits 22 and 30 cleared, the extended 3DNow!
// bits copied in (the two AMD extension bits only on AuthenticAMD), and SSE implying bit 22.
#include <cpuid.h>

#include <cstring>

#include "client/platform/platform.h"
#include "client/render/cpufeatures.h"

uint32_t cpufeatureflags() {
    // On x86-64 the identification flag can always be toggled, so CPUID exists.
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax == 0) return 0;
    char vendor[13];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    vendor[12] = 0;
    unsigned e1, b1, c1, d1;
    __cpuid(1, e1, b1, c1, d1);
    uint32_t flags = d1 & 0x3FBFFFFFu;
    unsigned maxext, b2, c2, d2;
    __cpuid(0x80000000u, maxext, b2, c2, d2);
    if (maxext > 0x80000000u) {
        unsigned e3, b3, c3, d3;
        __cpuid(0x80000001u, e3, b3, c3, d3);
        flags |= d3 & CPU_3DNOW;
        if (std::strcmp(vendor, "AuthenticAMD") == 0) flags |= d3 & (CPU_MMXEXT | CPU_3DNOWEXT);
    }
    if (flags & CPU_SSE) flags |= CPU_MMXEXT;
    return flags;
}
