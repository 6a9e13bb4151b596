// Ray casts over the compressed columns with integer step costs (1024 per step along the
// dominant axis), the 32-cell line test, and the aim test of hit validation.
#include "common/world/raycast.h"

#include <cmath>

#include "common/world/query.h"

namespace {

constexpr int RAY_UNIT = 1024;          // cost of one step along the dominant axis
constexpr int RAY_COST_CAP = 2097151;   // cost of an axis the ray (almost) does not move along
constexpr int LINE_CELLS = 32;          // cells voxlineclear tests at most
constexpr float COORD_LIMIT = 1e6f;     // start heights beyond this are not walked

// Cell of a coordinate: nearest(v - 0.5), ties to even (floor(v) except at odd integers).
// Limited so that absurd inputs stay defined.
int raycell(float v) {
    float c = v - 0.5f;
    if (!(c > -1e7f)) c = -1e7f;
    if (!(c < 1e7f)) c = 1e7f;
    return static_cast<int>(std::lrintf(c));
}

// Step cost |num / den| * 1024, truncated, with a zero denominator and large values capped.
int64_t raycost(float num, float den) {
    if (den == 0) return RAY_COST_CAP;
    float c = std::fabs(num / den) * RAY_UNIT;
    if (!(c < RAY_COST_CAP)) return RAY_COST_CAP;
    return static_cast<int64_t>(c);
}

uint32_t* words(uint8_t* p) { return reinterpret_cast<uint32_t*>(p); }

// Colour word of level z in span p's top run, or nullptr when z is not in it.
uint32_t* topword(uint8_t* p, int z) {
    return z >= p[1] && z <= p[2] ? words(p) + 1 + (z - p[1]) : nullptr;
}

// Colour word of level z of the stretch from span p down to the next span q's air gap: in
// p's top run or in the bottom run stored after it; nullptr for a hidden voxel.
uint32_t* stretchword(uint8_t* p, uint8_t* q, int z) {
    if (uint32_t* w = topword(p, z)) return w;
    int k = p[0] - 1 - (p[2] - p[1] + 1);
    return z < q[3] && z >= q[3] - k ? words(q) - (q[3] - z) : nullptr;
}

struct RayState {
    uint8_t* span;  // the span whose S is the floor of the air gap holding the ray
    uint8_t* prev;  // the span before it (nullptr for the first span)
    int top;        // H: the first air level of the gap (lo for the first span)
};

}  // namespace

int voxraycast(VoxelMap& map, const float d[3], const float s[3], int cell[3], uint32_t** slot, int* face) {
    *slot = nullptr;
    *face = FACE_NONE;
    int cx = raycell(s[0]), cy = raycell(s[1]), cz = raycell(s[2]);
    cell[0] = cx, cell[1] = cy, cell[2] = cz;
    if (cx < 0 || cx >= MAP_SIZE || cy < 0 || cy >= MAP_SIZE || !(std::fabs(s[2]) < COORD_LIMIT)) return 0;

    int sx = d[0] < 0 ? -1 : 1, sy = d[1] < 0 ? -1 : 1, sz = d[2] < 0 ? -1 : 1;
    float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    int64_t wx, wy, wz;
    if (ay <= ax && ax >= az) {
        wx = RAY_UNIT, wy = raycost(d[0], d[1]), wz = raycost(d[0], d[2]);
    } else if (ay < az) {
        wz = RAY_UNIT, wx = raycost(d[2], d[0]), wy = raycost(d[2], d[1]);
    } else {
        wy = RAY_UNIT, wx = raycost(d[1], d[0]), wz = raycost(d[1], d[2]);
    }
    int64_t ex = static_cast<int64_t>(wx * (s[0] - cx));
    int64_t ey = static_cast<int64_t>(wy * (s[1] - cy));
    int64_t ez = static_cast<int64_t>(wz * (s[2] - cz));
    int64_t tx = sx < 0 ? ex : wx - ex;
    int64_t ty = sy < 0 ? ey : wy - ey;
    int64_t tz = sz < 0 ? ez : wz - ez;

    // The ray may rise above z 0 only as far as its own start.
    int lo = cz < 0 ? cz : 0;
    RayState r{colptr(map, cx, cy), nullptr, lo};
    if (cz >= r.span[1]) {
        for (;;) {
            if (r.span[0] == 0) return 0;  // inside the solid that reaches the bottom
            r.prev = r.span;
            r.span += r.span[0] * 4;
            if (r.span[1] > cz) break;
        }
        r.top = r.span[3];
    }

    for (;;) {
        if (tz <= tx && tz <= ty) {
            cz += sz;
            cell[2] = cz;
            *face = sz > 0 ? FACE_ZPOS : FACE_ZNEG;
            if (cz < r.top) {
                if (cz < lo) return 0;
                *slot = stretchword(r.prev, r.span, cz);  // the underside above the gap
                return 1;
            }
            tz += wz;
            if (cz >= r.span[1]) {
                *slot = topword(r.span, cz);  // the floor of the gap
                return 1;
            }
            continue;
        }
        if (tx < ty) {
            cx += sx;
            cell[0] = cx;
            *face = sx > 0 ? FACE_XPOS : FACE_XNEG;
            if (cx < 0 || cx >= MAP_SIZE) return 0;
            tx += wx;
        } else {
            cy += sy;
            cell[1] = cy;
            *face = sy > 0 ? FACE_YPOS : FACE_YNEG;
            if (cy < 0 || cy >= MAP_SIZE) return 0;
            ty += wy;
        }

        // Entering a new column at level cz: a hit when cz is solid there, else find its gap.
        uint8_t* p = colptr(map, cx, cy);
        r = RayState{p, nullptr, lo};
        if (cz < p[1]) continue;
        for (;;) {
            if (cz <= p[2] || p[0] == 0) {
                *slot = topword(p, cz);
                return 1;
            }
            uint8_t* q = p + p[0] * 4;
            if (cz < q[3]) {
                *slot = stretchword(p, q, cz);
                return 1;
            }
            if (cz < q[1]) {
                r = RayState{q, p, q[3]};
                break;
            }
            p = q;
        }
    }
}

int voxlineclear(const VoxelMap& map, float x1, float y1, float z1, float x2, float y2, float z2) {
    const float a[3] = {x1, y1, z1}, b[3] = {x2, y2, z2};
    int64_t c1[3], c2[3], step[3];
    float f[3], d[3];
    int64_t n = 0;
    for (int i = 0; i < 3; i++) {
        c1[i] = raycell(a[i]);
        c2[i] = raycell(b[i]);
        if (c2[i] < c1[i]) {
            n += c1[i] - c2[i], step[i] = -1, f[i] = a[i] - c1[i], d[i] = (a[i] - b[i]) * RAY_UNIT;
        } else if (c2[i] == c1[i]) {
            step[i] = 0, f[i] = 0, d[i] = 0;
        } else {
            n += c2[i] - c1[i], step[i] = 1, f[i] = c1[i] + 1 - a[i], d[i] = (b[i] - a[i]) * RAY_UNIT;
        }
    }
    int64_t exz = std::llrintf(d[2] * f[0] - f[2] * d[0]);
    int64_t eyz = std::llrintf(d[2] * f[1] - f[2] * d[1]);
    int64_t exy = std::llrintf(f[1] * d[0] - d[1] * f[0]);
    int64_t rdx = std::llrintf(d[0]), rdy = std::llrintf(d[1]), rdz = std::llrintf(d[2]);
    if (n > LINE_CELLS) n = LINE_CELLS;
    for (; n > 0; n--) {
        if (exz < 0 || eyz < 0 || c1[2] == c2[2]) {
            if (exy < 0 || c1[0] == c2[0]) {
                c1[1] += step[1], exy += rdx, eyz += rdz;
            } else {
                c1[0] += step[0], exz += rdz, exy -= rdy;
            }
        } else {
            c1[2] += step[2], exz -= rdx, eyz -= rdy;
        }
        if (voxsolidraw(map, static_cast<int>(c1[0]), static_cast<int>(c1[1]), static_cast<int>(c1[2]))) return 0;
    }
    return 1;
}

int playerhit(const Player& shooter, float px, float py, float pz) {
    float v[3] = {px - shooter.eye[0], py - shooter.eye[1], pz - shooter.eye[2]};
    auto dot = [&v](const float* u) { return v[0] * u[0] + v[1] * u[1] + v[2] * u[2]; };
    float w = 1 / dot(shooter.forward);
    float a = dot(shooter.strafe) * w;
    float c = dot(shooter.down) * w;
    float b = 1.5f * w;
    // Behind the shooter w < 0 and no value lies between -b and b.
    return -b < a && a < b && -b < c && c < b;
}
