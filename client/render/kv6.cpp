// KV6 voxel models: loading (with the checks that keep drawing inside the model block),
// drawing as a cloud of depth-tested boxes with light and fog, the view test and the ray test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/render/renderer.h"
#include "client/render/vecmath.h"

namespace {

constexpr int KV6_HEADER = 32;        // tag + xsiz, ysiz, zsiz, xpiv, ypiv, zpiv, numvoxs
constexpr int KV6_MAX_SIZE = 1024;    // sizes must stay below this on every axis

// Corners of one voxel, index a | b << 1 | c << 2, lie at a * first - b * second + c * third
// from its reference corner (model point (x, y + 1, z)). The corners of each face:
constexpr uint8_t FACE_CORNERS[6] = {
    0x55,  // -x: a = 0
    0xAA,  // +x: a = 1
    0xCC,  // -y: b = 1
    0x33,  // +y: b = 0
    0x0F,  // -z: c = 0
    0xF0,  // +z: c = 1
};

// Copies the bytes because a file field may lie at an address not aligned for its type.
int32_t readi32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float readf32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// The input is checked in full before anything is allocated. On success the model owns a copy, so
// data may be released, and reason is set to null; on failure the result is null and reason points
// to a fixed text. The caller releases the model with freekv6.
KV6Model* kv6frombytes(const uint8_t* data, size_t len, const char** reason) {
    const char* dummy;
    if (!reason) reason = &dummy;
    if (!data || len < size_t(KV6_HEADER)) {
        *reason = "file shorter than its header";
        return nullptr;
    }
    int32_t xs = readi32(data + 4), ys = readi32(data + 8), zs = readi32(data + 12);
    int32_t nv = readi32(data + 28);
    if (xs <= 0 || ys <= 0 || zs <= 0 || xs >= KV6_MAX_SIZE || ys >= KV6_MAX_SIZE ||
        zs >= KV6_MAX_SIZE) {
        *reason = "model size not positive or 1024 or more";
        return nullptr;
    }
    if (nv < 0) {
        *reason = "negative voxel count";
        return nullptr;
    }
    // Eight bytes per voxel, four per x slab and two per column: 10 voxels in a model of xsiz 2
    // and ysiz 3 take 80 + 8 + 12 = 100 bytes. The subtraction below cannot wrap, as len was
    // compared with the header size above.
    size_t payload = size_t(nv) * 8 + size_t(xs) * 4 + size_t(xs) * size_t(ys) * 2;
    if (len - KV6_HEADER < payload) {
        *reason = "file shorter than its header promises";
        return nullptr;
    }
    const uint8_t* vox = data + KV6_HEADER;
    const uint8_t* xl = vox + size_t(nv) * 8;
    const uint8_t* yl = xl + size_t(xs) * 4;
    // Summed in 64 bits so that huge slab counts cannot wrap round to a total that happens to
    // match.
    uint64_t total = 0;
    // Drawing finds voxels by running sums of these counts, from the front and from the back. Both
    // walks stay inside the voxel array only if the columns add up to their slab and the slabs to
    // nv.
    for (int x = 0; x < xs; x++) {
        uint32_t slab;
        std::memcpy(&slab, xl + size_t(x) * 4, 4);
        uint64_t cols = 0;
        for (int y = 0; y < ys; y++) {
            uint16_t c;
            std::memcpy(&c, yl + (size_t(x) * size_t(ys) + size_t(y)) * 2, 2);
            cols += c;
        }
        if (cols != slab) {
            *reason = "column counts do not add up to the slab count";
            return nullptr;
        }
        total += slab;
    }
    if (total != uint64_t(nv)) {
        *reason = "slab counts do not add up to the voxel count";
        return nullptr;
    }
    // Keeps the voxels inside the box that modelinview and raymodelbox take from the sizes.
    for (int32_t i = 0; i < nv; i++) {
        uint16_t z;
        std::memcpy(&z, vox + size_t(i) * 8 + 4, 2);
        if (z >= zs) {
            *reason = "voxel z of zsiz or more";
            return nullptr;
        }
    }
    // One block holds the struct and its three arrays, so a single free releases the model.
    auto* m = static_cast<KV6Model*>(std::malloc(sizeof(KV6Model) + payload));
    if (!m) {
        *reason = "out of memory";
        return nullptr;
    }
    m->xsiz = xs;
    m->ysiz = ys;
    m->zsiz = zs;
    m->xpiv = readf32(data + 16);
    m->ypiv = readf32(data + 20);
    m->zpiv = readf32(data + 24);
    m->numvoxs = nv;
    uint8_t* body = reinterpret_cast<uint8_t*>(m + 1);
    std::memcpy(body, vox, payload);
    // The file's order also suits alignment: 8-byte voxels come first, then 32-bit slab counts,
    // then 16-bit column counts, so each array starts at a multiple of its element size.
    m->voxels = reinterpret_cast<KV6Voxel*>(body);
    m->xlen = reinterpret_cast<uint32_t*>(body + size_t(nv) * 8);
    m->ylen = reinterpret_cast<uint16_t*>(body + size_t(nv) * 8 + size_t(xs) * 4);
    *reason = nullptr;
    return m;
}

// Reads the file to its end without asking for its size. An empty or cut-off file is left for
// kv6frombytes to refuse.
KV6Model* loadkv6(const char* path, const char** reason) {
    const char* dummy;
    if (!reason) reason = &dummy;
    FILE* fp = path ? std::fopen(path, "rb") : nullptr;
    if (!fp) {
        *reason = "file cannot be opened";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(fp);
    return kv6frombytes(bytes.data(), bytes.size(), reason);
}

// Matches the malloc in kv6frombytes. The arrays go with the block, and null is allowed.
void freekv6(KV6Model* m) { std::free(m); }

namespace {

// Everything drawmodel derives once per drawing.
struct ModelDraw {
    RenderState* r;
    const KV6Model* m;
    float ax[3][3];          // view-space axes (first, second, third)
    float p[3];              // view-space position of model point (0, 0, 0)
    float corner[8][3];      // corner offsets from the reference corner, view space
    // Kept within -1 to the size on each axis, where both ends mean that the eye is outside on
    // that side.
    int ex, ey, ez;          // eye in model units
    float nearlimit;
    int fog[3];              // fog term per channel (blue, green, red)
    // Indexed by a voxel's dir, then by channel; 256 leaves the channel unchanged.
    int factor[256][3];      // shade table
};

// The quotient is limited before the int conversion, which would be undefined for a point very
// close to the eye plane. The caller makes sure that z is above 0.
inline int projectx(const ModelDraw& d, float x, float z) {
    float q = float(d.r->cam.focal) * x / z;
    return int(std::clamp(q, -1e7f, 1e7f)) + d.r->cam.hx;
}

inline int projecty(const ModelDraw& d, float y, float z) {
    float q = float(d.r->cam.focal) * y / z;
    return int(std::clamp(q, -1e7f, 1e7f)) + d.r->cam.hy;
}

void drawvoxel(ModelDraw& d, int x, int y, const KV6Voxel& v) {
    int z = v.z;
    // Picks the faces turned to the eye, at most one per axis, with the bits in the order of
    // FACE_CORNERS. A voxel at x = 3 with the eye at ex = 7 shows its +x face, bit 2; on equal
    // coordinates neither face of that axis counts.
    int mask = (x < d.ex ? 2 : x > d.ex ? 1 : 0) | (y < d.ey ? 8 : y > d.ey ? 4 : 0) |
               (z < d.ez ? 32 : z > d.ez ? 16 : 0);
    // Faces whose vis bit is clear drop out, and a voxel left with none costs no projection.
    mask &= v.vis;
    if (!mask) return;
    float ref[3];
    for (int i = 0; i < 3; i++)
        ref[i] = d.p[i] + float(x) * d.ax[0][i] + float(y + 1) * d.ax[1][i] + float(z) * d.ax[2][i];
    if (ref[2] < d.nearlimit) return;
    // Joins the corners of the chosen faces: -x and -z give 0x55 | 0x0F = 0x5F, so six corners are
    // projected instead of eight.
    int corners = 0;
    for (int f = 0; f < 6; f++)
        if (mask & (1 << f)) corners |= FACE_CORNERS[f];
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    for (int c = 0; c < 8; c++) {
        if (!(corners & (1 << c))) continue;
        float cz = ref[2] + d.corner[c][2];
        // The near limit still lets a corner through at depth exactly 0, which must not reach the
        // division.
        if (cz <= 0.0f) return;
        int sx = projectx(d, ref[0] + d.corner[c][0], cz);
        int sy = projecty(d, ref[1] + d.corner[c][1], cz);
        x0 = std::min(x0, sx);
        x1 = std::max(x1, sx);
        y0 = std::min(y0, sy);
        y1 = std::max(y1, sy);
    }
    const RenderFrame& fr = d.r->frame;
    // The far ends are exclusive, so they may equal the frame size. A box wholly off screen
    // collapses to an empty range and is dropped below.
    x0 = std::clamp(x0, 0, fr.xres);
    x1 = std::clamp(x1, 0, fr.xres);
    y0 = std::clamp(y0, 0, fr.yres);
    y1 = std::clamp(y1, 0, fr.yres);
    if (x0 >= x1 || y0 >= y1) return;
    const int* fac = d.factor[v.dir];
    uint32_t col = 0;
    for (int i = 0; i < 3; i++) {
        int ch = int((v.color >> (8 * i)) & 255);
        // Channel 200 with factor 128 and fog 20 gives 100 + 20 = 120. Factors can exceed 256,
        // hence the cap at 255. The top byte stays 0.
        col |= uint32_t(std::min(255, ch * fac[i] / 256 + d.fog[i])) << (8 * i);
    }
    // One depth, that of the reference corner, serves for the whole rectangle; there is no slope
    // across a voxel.
    float depth = ref[2];
    for (int yy = y0; yy < y1; yy++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(fr.pixels + fr.rowoffset[yy]);
        float* drow = fr.depth.get() + fr.rowoffset[yy] / 4;
        for (int xx = x0; xx < x1; xx++) {
            if (drow[xx] > depth) {
                drow[xx] = depth;
                row[xx] = col;
            }
        }
    }
}

// One column's voxels from the far side towards the eye: z below ez upwards, above ez
// downwards, the eye's z last.
void drawcolumn(ModelDraw& d, int x, int y, int first, int count) {
    // Relies on the column being stored by rising z. Other orders would still draw every voxel
    // once, but not from far to near. An empty column leaves k below j and draws nothing.
    const KV6Voxel* v = d.m->voxels;
    int end = first + count, j = first;
    for (; j < end && v[j].z < d.ez; j++) drawvoxel(d, x, y, v[j]);
    int k = end - 1;
    for (; k >= j && v[k].z > d.ez; k--) drawvoxel(d, x, y, v[k]);
    for (; j <= k; j++) drawvoxel(d, x, y, v[j]);
}

// ylen holds counts, not positions, so the start of a column comes from a running sum. With counts
// 2, 0, 3, 1, first = 10 and ey = 2, columns 0 and 1 start at 10 and 12, then column 3 is reached
// from the end at 15, and the eye's column is drawn last from 12.
void drawslab(ModelDraw& d, int x, int first) {
    const KV6Model& m = *d.m;
    const uint16_t* yl = m.ylen + size_t(x) * size_t(m.ysiz);
    int ey = std::clamp(d.ey, -1, m.ysiz);
    int pos = first;
    for (int y = 0; y < ey; y++) {
        drawcolumn(d, x, y, pos, yl[y]);
        pos += yl[y];
    }
    int eyepos = pos;
    pos = first + int(m.xlen[x]);
    for (int y = m.ysiz - 1; y > ey && y >= 0; y--) {
        pos -= yl[y];
        drawcolumn(d, x, y, pos, yl[y]);
    }
    if (ey >= 0 && ey < m.ysiz) drawcolumn(d, x, ey, eyepos, yl[ey]);
}

}  // namespace

// Needs the camera from setviewcamera and a bound frame. It moves the axes into view space, finds
// the eye in model units, builds the shade table for this instance, then draws the slabs from both
// ends towards the eye.
void drawmodel(RenderState& r, const ModelInstance& inst, bool fog, const float* light) {
    const KV6Model* m = inst.model;
    if (!m || m->zsiz >= KV6_MAX_SIZE || !r.frame.pixels) return;
    const Camera& c = r.cam;
    ModelDraw d;
    d.r = &r;
    d.m = m;
    const float* axes[3] = {inst.xaxis, inst.yaxis, inst.zaxis};
    for (int a = 0; a < 3; a++) {
        d.ax[a][0] = dot3(c.right, axes[a]);
        d.ax[a][1] = dot3(c.down, axes[a]);
        d.ax[a][2] = dot3(c.forward, axes[a]);
    }
    float pv[3] = {dot3(c.right, inst.pos) + c.trans[0], dot3(c.down, inst.pos) + c.trans[1],
                   dot3(c.forward, inst.pos) + c.trans[2]};
    // inst.pos is where the pivot sits, so stepping back by the pivot along the axes gives the
    // model's corner (0, 0, 0).
    for (int i = 0; i < 3; i++)
        d.p[i] = pv[i] - (m->xpiv * d.ax[0][i] + m->ypiv * d.ax[1][i] + m->zpiv * d.ax[2][i]);

    // Eye in model units: p + ex first' + ey second' + ez third' = 0 (Cramer's rule).
    const float(*A)[3] = d.ax;
    float det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                A[1][0] * (A[0][1] * A[2][2] - A[0][2] * A[2][1]) +
                A[2][0] * (A[0][1] * A[1][2] - A[0][2] * A[1][1]);
    // Axes lying in one plane have no inverse. The eye then counts as outside on the low side of
    // every axis.
    if (det == 0.0f) {
        d.ex = d.ey = d.ez = -1;
    } else {
        float b[3] = {-d.p[0], -d.p[1], -d.p[2]};
        auto solve = [&](int col) {
            float M[3][3];
            for (int a = 0; a < 3; a++)
                for (int i = 0; i < 3; i++) M[a][i] = a == col ? b[i] : A[a][i];
            return (M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                    M[1][0] * (M[0][1] * M[2][2] - M[0][2] * M[2][1]) +
                    M[2][0] * (M[0][1] * M[1][2] - M[0][2] * M[1][1])) / det;
        };
        // The negated test also sends NaN to -1, and the upper limit comes before the int
        // conversion: 3.7 becomes 3, and 1e9 becomes size.
        auto eyeaxis = [](float v, int size) {
            float t = std::trunc(v);
            if (!(t >= -1.0f)) return -1;
            if (t > float(size)) return size;
            return int(t);
        };
        d.ex = eyeaxis(solve(0), m->xsiz);
        d.ey = eyeaxis(solve(1), m->ysiz);
        d.ez = eyeaxis(solve(2), m->zsiz);
    }
    // The farthest any voxel corner can lie in front of the reference corner. With forward parts
    // -0.5, 0.2 and 0.3 of the three axes it is 0.7, from corner a = 1, b = 1, c = 0; a reference
    // depth below that would put this corner behind the eye.
    d.nearlimit = std::max(0.0f, -A[0][2]) + std::max(0.0f, A[1][2]) + std::max(0.0f, -A[2][2]);

    int T = 0;
    if (fog) {
        // One fog value, taken at the pivot's horizontal distance, covers the whole model, so its
        // parts do not fade separately.
        float dx = inst.pos[0] - c.pos[0], dy = inst.pos[1] - c.pos[1];
        float idx = std::sqrt(dx * dx + dy * dy) * 12.0f;
        T = r.fogramp[idx >= 2047.0f ? 2047 : int(idx)];
    }
    // Fog color times T / 32768: a channel of 200 at T = 16384 adds 100.
    for (int i = 0; i < 3; i++) d.fog[i] = int(((FOG_COLOR >> (8 * i)) & 255) * 2 * uint32_t(T)) >> 16;

    float l[3];
    if (light) {
        // The second and third light components change places before the dot products. These bring
        // the light into the model's own axes, so the normal table needs no rotation per instance.
        float lp[3] = {light[0], light[2], light[1]};
        for (int a = 0; a < 3; a++) l[a] = dot3(axes[a], lp);
    } else {
        // Without a light the direction is the world vector (1, 1, 1), likewise taken into the
        // model's axes.
        for (int a = 0; a < 3; a++) l[a] = axes[a][0] + axes[a][1] + axes[a][2];
    }
    // Fog dims the ambient part as it adds its own color: T = 16383 leaves 4096 of 8191. The
    // directed part is at most half the ambient one, so no shade turns negative.
    int amb = 8191 - T / 4, half = amb / 2;
    float len = std::sqrt(dot3(l, l));
    int li[3] = {0, 0, 0};
    if (len > 0.0f)
        for (int a = 0; a < 3; a++) li[a] = int(l[a] * float(half) / len);
    int tint[3] = {int(r.modeltint & 255), int((r.modeltint >> 8) & 255), int((r.modeltint >> 16) & 255)};
    // Without fog the ambient part alone gives k = 511, and the light moves k between about 256
    // and 767. A tint of 128 halves that, so a voxel with no direction keeps nearly its own color
    // at factor 255.
    for (int dd = 0; dd < 256; dd++) {
        const int16_t* n = r.modeldirfix[dd];
        int k = (n[0] * li[0] + n[1] * li[1] + n[2] * li[2] + 4096 * amb) / 65536;
        for (int i = 0; i < 3; i++) d.factor[dd][i] = k * tint[i] / 256;
    }
    // b is subtracted because the reference corner lies at y + 1, the far end of the voxel's y
    // edge.
    for (int cidx = 0; cidx < 8; cidx++) {
        float a = float(cidx & 1), b = float((cidx >> 1) & 1), cc = float((cidx >> 2) & 1);
        for (int i = 0; i < 3; i++) d.corner[cidx][i] = a * A[0][i] - b * A[1][i] + cc * A[2][i];
    }

    // Same scheme as drawslab, one level up: slabs below the eye from the front, slabs above it
    // backwards from numvoxs, the eye's own slab last. With the eye outside, one of the loops
    // covers the whole model.
    int ex = std::clamp(d.ex, -1, m->xsiz);
    int pos = 0;
    for (int x = 0; x < ex; x++) {
        drawslab(d, x, pos);
        pos += int(m->xlen[x]);
    }
    int eyepos = pos;
    pos = m->numvoxs;
    for (int x = m->xsiz - 1; x > ex && x >= 0; x--) {
        pos -= int(m->xlen[x]);
        drawslab(d, x, pos);
    }
    if (ex >= 0 && ex < m->xsiz) drawslab(d, ex, eyepos);
}

// Tests the model's box against the four side planes, one by one. 0 means surely out of view; 1
// can also come back for a box that misses the view near a corner, and distance plays no part.
int modelinview(const RenderState& r, const ModelInstance& inst) {
    const KV6Model* m = inst.model;
    if (!m) return 0;
    const Camera& c = r.cam;
    float hx = float(m->xsiz) / 2, hy = float(m->ysiz) / 2, hz = float(m->zsiz) / 2;
    float centre[3], ex[3], ey[3], ez[3];
    for (int i = 0; i < 3; i++) {
        // The centre is taken relative to the eye because the planes pass through it and have no
        // offset.
        centre[i] = inst.pos[i] - c.pos[i] + (hx - m->xpiv) * inst.xaxis[i] +
                    (hy - m->ypiv) * inst.yaxis[i] + (hz - m->zpiv) * inst.zaxis[i];
        ex[i] = hx * inst.xaxis[i];
        ey[i] = hy * inst.yaxis[i];
        ez[i] = hz * inst.zaxis[i];
    }
    for (int p = 0; p < 4; p++) {
        float n[3] = {c.planes[p][0], c.planes[p][1], c.planes[p][2]};
        // Turns the normal so that inside is positive, whichever way the camera's axes are handed.
        if (dot3(n, c.forward) < 0.0f)
            for (float& v : n) v = -v;
        // Half the box's extent along the normal. With reach 5 and the centre at -6, even the
        // innermost corner is at -1, outside. Normals of any length will do, since both terms
        // scale alike.
        float reach = std::fabs(dot3(n, ex)) + std::fabs(dot3(n, ey)) + std::fabs(dot3(n, ez));
        if (reach + dot3(n, centre) < 0.0f) return 0;
    }
    return 1;
}

// Works in model units, where the box runs from 0 to the sizes. It tests the box, not the voxels,
// with no limit on distance. out is written only on a hit, and dir need not have unit length.
int raymodelbox(const float dir[3], const ModelInstance& inst, float out[3], const float start[3]) {
    const KV6Model* m = inst.model;
    if (!m) return 0;
    const float* axes[3] = {inst.xaxis, inst.yaxis, inst.zaxis};
    float piv[3] = {m->xpiv, m->ypiv, m->zpiv};
    float size[3] = {float(m->xsiz), float(m->ysiz), float(m->zsiz)};
    float rel[3] = {start[0] - inst.pos[0], start[1] - inst.pos[1], start[2] - inst.pos[2]};
    float o[3], v[3];
    for (int a = 0; a < 3; a++) {
        // Dividing by the squared length undoes the scale of perpendicular axes: with an axis of
        // length 0.5, 2 world units along it give 1 / 0.25 = 4 model units. A zero axis has no
        // inverse and counts as a miss.
        float l2 = dot3(axes[a], axes[a]);
        if (l2 == 0.0f) return 0;
        o[a] = dot3(rel, axes[a]) / l2 + piv[a];
        v[a] = dot3(dir, axes[a]) / l2;
    }
    bool moved = false;
    for (int a = 0; a < 3; a++) {
        float target;
        if (o[a] < 0.0f) {
            // A ray outside this face that runs parallel to it or away from it can never enter.
            if (!(v[a] > 0.0f)) return 0;
            target = 0.0f;
        } else if (o[a] > size[a]) {
            if (!(v[a] < 0.0f)) return 0;
            target = size[a];
        } else {
            continue;
        }
        float t = (target - o[a]) / v[a];
        for (int b = 0; b < 3; b++) o[b] += t * v[b];
        // Set exactly, so that rounding in the step above cannot leave the point just outside the
        // face.
        o[a] = target;
        moved = true;
    }
    // Moves for later axes may have carried x or y past the box again. z is handled last, so it
    // needs no second look.
    if (o[0] < 0.0f || o[0] > size[0] || o[1] < 0.0f || o[1] > size[1]) return 0;
    // A start inside the box is itself the hit, handed back without the rounding of a trip through
    // model units.
    if (!moved) {
        for (int i = 0; i < 3; i++) out[i] = start[i];
        return 1;
    }
    for (int i = 0; i < 3; i++)
        out[i] = inst.pos[i] + (o[0] - piv[0]) * inst.xaxis[i] + (o[1] - piv[1]) * inst.yaxis[i] +
                 (o[2] - piv[2]) * inst.zaxis[i];
    return 1;
}
