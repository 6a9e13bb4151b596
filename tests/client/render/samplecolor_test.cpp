// The SSE2 sample color against the plain one over every brightness, the face shades, channel
// values from dark to saturated and every fog ramp entry initrenderer builds.
#include <gtest/gtest.h>

#include <memory>

#include "client/render/samplecolor.h"
#include "renderfixture.h"

namespace {

#if defined(__SSE2__)
TEST(SampleColor, SimdMatchesPlainEverywhere) {
    auto r = std::make_unique<RenderState>();
    ASSERT_EQ(initrenderer(*r, CPU_ALL), 0);
    const uint32_t channels[] = {0x000000, 0x010203, 0x7F8081, 0xC7BDE0, 0xFF00FF, 0xFFFFFF, 0x40A0C0};
    const int faces[] = {0, 16, 32, 48, 64, 255, 300};
    for (int bright = 0; bright < 256; bright++)
        for (uint32_t rgb : channels)
            for (int face : faces) {
                const uint32_t w = rgb | uint32_t(bright) << 24;
                for (int k = 0; k < RENDER_FOG_ENTRIES; k++) {
                    const int t = r->fogramp[k];
                    if (samplecolorsse(w, face, t) != samplecolor(w, face, t)) {
                        ADD_FAILURE() << std::hex << "word " << w << std::dec << " face " << face << " ramp " << t;
                        return;
                    }
                }
                // Entries beyond the built ramp take the plain path.
                for (int t : {32767, 32768, 65535})
                    ASSERT_EQ(samplecolorsse(w, face, t), samplecolor(w, face, t)) << t;
            }
}
#endif

}  // namespace
