// The world renderer against an independent slow reference: a per-pixel 3D ray cast through
// the voxel grid finds the first solid voxel of each pixel's ray. On a map where every voxel
// has its own color, the renderer must show that voxel on nearly every pixel away from edges.
#include <gtest/gtest.h>

#include <cmath>

#include "renderfixture.h"

namespace {

// Shifts and multiplies mix the coordinates so that neighbouring voxels get unrelated colors. x
// and y are masked to 511, so a voxel has the same color in each repeat of the map.
uint32_t voxelcolor(int x, int y, int z) {
    uint32_t h = uint32_t(x & 511) * 73856093u ^ uint32_t(y & 511) * 19349663u ^ uint32_t(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h & 0xFFFFFF;
}

// z grows downwards, so "z >= ground" is everything below the surface. The wave is cut to whole
// numbers, which keeps ground between 40 and 48.
bool scenesolid(int x, int y, int z) {
    int ground = 44 + int(5.0 * std::sin(x * 0.21) * std::cos(y * 0.17));
    if (z >= ground) return true;
    if (x >= 262 && x <= 264 && y >= 236 && y <= 276 && z >= 24) return true;        // wall
    if (x >= 236 && x <= 258 && y >= 258 && y <= 261 && z >= 33 && z <= 34) return true;  // bridge
    if (x >= 268 && x <= 290 && y >= 240 && y <= 262 && z >= 30 && z <= 32) return true;  // roof
    if (((x >= 268 && x <= 269) || (x >= 289 && x <= 290)) &&
        ((y >= 240 && y <= 241) || (y >= 261 && y <= 262)) && z >= 30)
        return true;                                                                  // pillars
    return false;
}

// What a pixel's ray meets first: voxel and face (-1 = nothing within 128 units).
struct Hit {
    int x, y, z, face;
    double hdist;
    // hdist is left out: neighbouring pixels on one voxel face differ in distance but still count
    // as the same hit. Two misses are equal whatever their coordinates.
    bool operator==(const Hit& o) const {
        return face == o.face && (face < 0 || (x == o.x && y == o.y && z == o.z));
    }
};

// Walks the grid from cell to cell. tmax holds the ray parameter of the next boundary on each
// axis, tdelta the step between boundaries. The eye's own cell is not tested, so the eye has to
// start in open space.
Hit refcast(const TestMap& m, const float eye[3], const double dir[3]) {
    int ix = int(std::floor(eye[0])), iy = int(std::floor(eye[1])), iz = int(std::floor(eye[2]));
    int step[3];
    double tmax[3], tdelta[3];
    const int cell[3] = {ix, iy, iz};
    for (int a = 0; a < 3; a++) {
        step[a] = dir[a] > 0 ? 1 : -1;
        // A ray parallel to an axis never crosses its boundaries; the huge value keeps that axis
        // from being picked and avoids a division by zero.
        if (dir[a] == 0) {
            tmax[a] = tdelta[a] = 1e300;
            continue;
        }
        // Example: eye 279.5 and dir 0.25 give next 0.5, tdelta 4 and tmax 2.
        double next = dir[a] > 0 ? cell[a] + 1 - double(eye[a]) : double(eye[a]) - cell[a];
        tdelta[a] = 1.0 / std::fabs(dir[a]);
        tmax[a] = next * tdelta[a];
    }
    double hlen = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    for (;;) {
        int a = tmax[0] < tmax[1] ? (tmax[0] < tmax[2] ? 0 : 2) : (tmax[1] < tmax[2] ? 1 : 2);
        double t = tmax[a];
        // dir is not normalized, so hlen turns t into horizontal distance. A vertical ray has hlen
        // 0 and ends instead above the map or at the solid level 63.
        if (t * hlen > 128.0) return Hit{0, 0, 0, -1, 0};
        tmax[a] += tdelta[a];
        if (a == 0) ix += step[0];
        else if (a == 1) iy += step[1];
        else iz += step[2];
        if (iz < 0) {
            if (dir[2] < 0) return Hit{0, 0, 0, -1, 0};
            continue;
        }
        if (m.issolid(ix, iy, iz)) {
            // The axis crossed last names the face; stepping towards greater z means landing on a
            // floor.
            int face = a == 0 ? FACE_X : a == 1 ? (step[1] > 0 ? FACE_YPLUS : FACE_YMINUS)
                                       : (step[2] > 0 ? FACE_FLOOR : FACE_CEILING);
            return Hit{ix & 511, iy & 511, iz, face, t * hlen};
        }
    }
}

struct Pose {
    const char* name;
    float eye[3];
    float yaw, pitch;
};

const Pose POSES[] = {
    {"up into the roof", {279.5f, 251.5f, 38.5f}, 1.0f, -0.45f},
    {"up at the bridge", {247.5f, 252.5f, 38.0f}, 1.3f, -0.35f},
    {"level", {240.3f, 250.7f, 38.2f}, 0.2f, 0.0f},
    {"down", {250.2f, 245.6f, 30.5f}, 0.8f, 0.7f},
    {"near the wall", {259.4f, 250.5f, 36.5f}, 0.05f, 0.1f},
    {"through the bridge", {247.5f, 250.5f, 36.0f}, 1.5707964f, 0.0f},
    {"steeply down", {255.5f, 262.5f, 32.0f}, 2.0f, 1.3f},
};

TEST(WorldReference, AgreesWithPerPixelRayCastAwayFromEdges) {
    TestMap map(scenesolid, 0x808080, voxelcolor);
    const int W = 160, H = 120;
    for (const Pose& p : POSES) {
        SCOPED_TRACE(p.name);
        Target t(W, H, false);
        Basis b = lookat(p.yaw, p.pitch);
        t.camera(p.eye, b.r, b.d, b.f);
        renderworld(*t.r, map.map());
        const Camera& c = t.r->cam;
        std::vector<Hit> ref(size_t(W) * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                double d[3];
                for (int i = 0; i < 3; i++) d[i] = c.tl[i] + c.right[i] * x + c.down[i] * y;
                ref[size_t(y) * W + x] = refcast(map, p.eye, d);
            }
        int eligible = 0, agree = 0;
        for (int y = 1; y < H - 1; y++)
            for (int x = 1; x < W - 1; x++) {
                const Hit& h = ref[size_t(y) * W + x];
                // Hits near the 128 limit are left out, as a small difference in distance could
                // turn them into sky.
                bool interior = h.face < 0 || h.hdist < 120.0;
                for (int dy = -1; dy <= 1 && interior; dy++)
                    for (int dx = -1; dx <= 1 && interior; dx++)
                        interior = ref[size_t(y + dy) * W + x + dx] == h;
                if (!interior) continue;
                eligible++;
                // Sky is black fogged at 128 * 12 = 1536; a hit 5.5 units away uses index 66.
                uint32_t want = h.face < 0 ? fogged(*t.r, 0, 1536)
                                           : fogged(*t.r, voxelcolor(h.x, h.y, h.z), int(h.hdist * 12));
                if (rgbdiff(t.at(x, y), want) <= 5) agree++;
            }
        // Without enough eligible pixels (2400 here) the ratio below would prove little, and with
        // none it would pass.
        ASSERT_GT(eligible, W * H / 8);
        EXPECT_GE(double(agree), 0.99 * eligible) << agree << " of " << eligible;
    }
}

}  // namespace
