// The renderer's start-up tables, the frame binding with its depth buffer, the camera and
// the small projection and orientation helpers the game uses to place things in view.
#include <algorithm>
#include <cmath>
#include <new>

#include "client/render/renderer.h"
#include "client/render/vecmath.h"

namespace {

// Scratch samples for the strips the drawing threads cast at this frame size, at the largest
// ray spacing: each thread's slot holds one batch of strips, each strip as long as the casting
// rectangle's rows or columns. renderworld grows it if the threads grew since.
size_t scratchfor(int xres, int yres, int threads) {
    // The casting rectangle is the frame widened by the ray spacing on both sides, hence twice the
    // largest spacing. At 800 by 600 a strip is 848 samples: one thread needs 64 * 848 = 54272,
    // four threads need 4 * 24 * 848 = 81408.
    const size_t longest = size_t(std::max(xres, yres)) + 2 * RENDER_MAX_RAYSPACING;
    threads = std::max(threads, 1);
    return size_t(threads) * size_t(stripblock(threads, false)) * longest;
}

}  // namespace

// The feature checks come before the first write, so a refused processor leaves the state
// untouched.
int initrenderer(RenderState& r, uint32_t cpuflags) {
    if ((cpuflags & CPU_REQUIRED) != CPU_REQUIRED) return -1;
    if (!(cpuflags & CPU_SSE) && (cpuflags & CPU_3DNOW_BOTH) != CPU_3DNOW_BOTH) return -1;
    r.sse = (cpuflags & CPU_SSE) != 0;
    r.reciprocal[0] = 0.0f;
    for (int i = 1; i < RENDER_RECIPROCALS; i++) r.reciprocal[i] = 1048576.0f / float(i);
    // Spreads 255 unit vectors evenly over the sphere: z climbs in steps of 2/255 (d = 127 gives z
    // = 0, the equator) while each step turns by the golden angle.
    for (int d = 0; d < 255; d++) {
        float z = float(2 * d - 254) / 255.0f;
        float rad = std::sqrt(1.0f - z * z);
        float ang = float(d) * 2.39996337890625f;
        r.modeldir[d][0] = rad * std::cos(ang);
        r.modeldir[d][1] = rad * std::sin(ang);
        r.modeldir[d][2] = z;
    }
    // The last index is no direction but the zero vector, so a dot product with it is 0.
    r.modeldir[255][0] = r.modeldir[255][1] = r.modeldir[255][2] = 0.0f;
    for (int d = 0; d < 256; d++) {
        for (int i = 0; i < 3; i++) r.modeldirfix[d][i] = int16_t(r.modeldir[d][i] * 4096.0f);
        r.modeldirfix[d][3] = 4096;
    }
    for (int k = 0; k < RENDER_FOG_ENTRIES; k++) {
        // The product needs 64 bits, as the last entries pass 2^31. Entry 768 gives 16383, entry
        // 1536 reaches 32767, and from 1537 on the ramp stays at full fog.
        int64_t v = int64_t(k) * 0x155555;
        r.fogramp[k] = v < (int64_t(1) << 31) ? uint16_t(v >> 16) : RENDER_FOG_FULL;
    }
    return 0;
}

// The pixels stay the caller's and must outlive the drawing. A refused size keeps the old binding,
// but after a failed allocation the new frame is already bound without its block, so nothing may
// be drawn.
bool voxsetframebuffer(RenderState& r, uint8_t* pixels, int pitch, int xres, int yres) {
    if (xres < 1 || xres > RENDER_MAX_XRES || yres < 1 || yres > RENDER_MAX_YRES) return false;
    if (pitch % 4 != 0 || pitch < xres * 4 || pitch > 32767 || !pixels) return false;
    RenderFrame& f = r.frame;
    f.pixels = pixels;
    f.xres = xres;
    f.yres = yres;
    f.clipx = 32767 - xres;
    f.clipy = 32767 - yres;
    // The table covers the largest height, so a change of yres alone needs no rebuild.
    if (pitch != f.rowpitch) {
        for (int y = 0; y <= RENDER_MAX_YRES; y++) f.rowoffset[y] = y * pitch;
        f.rowpitch = pitch;
    }
    f.pitch = pitch;
    // A float is as large as a pixel, so the frame's byte size also fits the depth. 600 rows of
    // 3200 bytes need 1920256 bytes.
    size_t need = size_t(yres) * size_t(pitch) + 256;
    if (need > f.depthbytes) {
        f.depth.reset();
        // The size is cleared before allocating, so that after a failure the next call tries
        // again.
        f.depthbytes = 0;
        f.depth.reset(new (std::nothrow) float[need / 4]());
        if (!f.depth) return false;
        f.depthbytes = need;
    }
    size_t samples = scratchfor(xres, yres, r.threads);
    if (samples > r.scratchsamples) {
        r.scratch.reset();
        r.scratchsamples = 0;
        r.scratch.reset(new (std::nothrow) StripSample[samples]());
        if (!r.scratch) return false;
        r.scratchsamples = samples;
    }
    return true;
}

// Reads the bound frame's size for the corner rays, so call it after voxsetframebuffer and again
// when the size changes.
void setviewcamera(RenderState& r, const float pos[3], const float right[3], const float down[3],
                   const float forward[3], int hx, int hy, int focal) {
    Camera& c = r.cam;
    for (int i = 0; i < 3; i++) {
        c.pos[i] = pos[i];
        c.right[i] = right[i];
        c.down[i] = down[i];
        c.forward[i] = forward[i];
    }
    c.hx = hx;
    c.hy = hy;
    c.focal = focal;
    // With these, dot(axis, p) + trans equals dot(axis, p - pos).
    c.trans[0] = -dot3(right, pos);
    c.trans[1] = -dot3(down, pos);
    c.trans[2] = -dot3(forward, pos);
    float xres = float(r.frame.xres), yres = float(r.frame.yres);
    for (int i = 0; i < 3; i++) {
        // The ray of pixel (x, y) is forward * focal + right * (x - hx) + down * (y - hy), here
        // taken at (0, 0).
        c.tl[i] = forward[i] * float(focal) - right[i] * float(hx) - down[i] * float(hy);
        c.tr[i] = c.tl[i] + right[i] * xres;
        c.br[i] = c.tr[i] + down[i] * yres;
        c.bl[i] = c.tl[i] + down[i] * yres;
    }
    // The corners are taken in one direction round the frame so that all four normals face the
    // same side. They are not unit length: only the sign of a dot product is a direct answer.
    cross3(c.tl, c.tr, c.planes[0]);
    cross3(c.tr, c.br, c.planes[1]);
    cross3(c.br, c.bl, c.planes[2]);
    cross3(c.bl, c.tl, c.planes[3]);
}

void projectbox(const RenderState& r, const float p[3], int& x0, int& y0, int& x1, int& y1) {
    const Camera& c = r.cam;
    float d[3] = {p[0] - c.pos[0], p[1] - c.pos[1], p[2] - c.pos[2]};
    float depth = dot3(c.forward, d);
    if (depth < 1.0f) {
        x0 = y0 = x1 = y1 = -1;
        return;
    }
    float rz = 1.0f / depth;
    float f = float(c.focal);
    float sx = dot3(c.right, d) * f * rz + float(c.hx);
    float sy = dot3(c.down, d) * f * rz + float(c.hy);
    // Focal 400 at depth 10 gives 60 pixels to each side of the centre. The box is not clipped to
    // the frame.
    float e = f * 1.5f * rz;
    x0 = int(std::nearbyint(sx - e));
    y0 = int(std::nearbyint(sy - e));
    x1 = int(std::nearbyint(sx + e));
    y1 = int(std::nearbyint(sy + e));
}

void rotateaboutaxis(const float axis[3], float v[3], float angle) {
    float len = std::sqrt(dot3(axis, axis));
    if (len == 0.0f) return;
    float x = axis[0] / len, y = axis[1] / len, z = axis[2] / len;
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    // All three results need the old components, so they are copied before v is overwritten. A
    // quarter turn about +z takes +x to +y.
    float a = v[0], b = v[1], d = v[2];
    v[0] = (t * x * x + c) * a + (t * x * y - s * z) * b + (t * x * z + s * y) * d;
    v[1] = (t * x * y + s * z) * a + (t * y * y + c) * b + (t * y * z - s * x) * d;
    v[2] = (t * x * z - s * y) * a + (t * y * z + s * x) * b + (t * z * z + c) * d;
}

// Each new vector is a mix of the three old ones, so the turn is about the basis's own axes and an
// orthonormal basis stays so up to rounding. With b = c = 0 only first and second turn: a = pi/2
// makes first the old second negated, and second the old first.
void anglestobasis(float first[3], float second[3], float third[3], float a, float b, float c) {
    float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    float cc = std::cos(c), sc = std::sin(c);
    for (int i = 0; i < 3; i++) {
        float f = first[i], s = second[i], t = third[i];
        first[i] = (ca * cc + sa * sb * sc) * f - (sa * cb) * s + (sa * sb * cc - ca * sc) * t;
        second[i] = (sa * cc - ca * sb * sc) * f + (ca * cb) * s - (ca * sb * cc + sa * sc) * t;
        third[i] = (cb * sc) * f + sb * s + (cb * cc) * t;
    }
}

void lookbasis(float yaw, float pitch, float forward[3], float right[3], float down[3]) {
    float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    forward[0] = cp * cy;
    forward[1] = cp * sy;
    forward[2] = sp;
    // Right depends on yaw alone, so the view has no roll and the basis stays defined when looking
    // straight up or down.
    right[0] = -sy;
    right[1] = cy;
    right[2] = 0.0f;
    down[0] = -sp * cy;
    down[1] = -sp * sy;
    down[2] = cp;
}
