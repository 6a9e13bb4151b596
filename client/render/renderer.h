// The client's software renderer: frame and depth binding, the camera, the voxel world
// renderer, KV6 models and 2D drawing. All state lives in one RenderState owned by the caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "client/render/cpufeatures.h"
#include "common/protocol/model.h"

struct VoxelMap;
struct RenderPool;

// Stops the renderer's worker threads when the state goes (defined with the pool).
struct RenderPoolFree {
    void operator()(RenderPool* p) const;
};

// ---- Limits and fixed values ----------------------------------------------------------
constexpr int RENDER_MAX_XRES = 1280;          // per-column tables
constexpr int RENDER_MAX_YRES = 1024;          // per-row tables
constexpr int RENDER_MAX_RAYSPACING = 24;      // the scratch buffer is sized for this
constexpr int RENDER_MAX_STRIPS = 5120;        // strips per region
constexpr int RENDER_MAX_WINDOWS = 65;         // open windows per strip
constexpr int RENDER_MAX_THREADS = 8;          // threads drawing the world, the caller included
constexpr int RENDER_RECIPROCALS = 1312;       // 1048576 / i for i = 1 .. 1311
constexpr int RENDER_FOG_ENTRIES = 2048;
constexpr int RENDER_FOG_FULL = 32767;         // ramp value of full fog (1.0 in 1/32768)
constexpr int64_t RENDER_UNIT = 12582912;      // strip distance per map unit (3 * 2^22)
constexpr int64_t RENDER_FAR = 0x60000000;     // view distance, 128 units
constexpr uint32_t FOG_COLOR = 0xC7BDE0;       // red 199, green 189, blue 224
constexpr uint32_t LINE_COLOR = 0x0000FFFF;    // drawscreenline: cyan
constexpr uint32_t MODELTINT_DEFAULT = 0x7F7F7F;

// Face shades subtracted from a voxel's brightness by the face a ray hits.
enum FaceShade : int { FACE_FLOOR = 0, FACE_CEILING, FACE_X, FACE_YPLUS, FACE_YMINUS, FACE_COUNT };

// ---- State ---------------------------------------------------------------------------
// The bound frame: pixels 32-bit blue, green, red, fourth byte; depth one float per pixel
// at the same index (depth[y * pitch / 4 + x]), the view depth in map units.
struct RenderFrame {
    uint8_t* pixels = nullptr;
    int pitch = 0;                 // bytes per row, a multiple of 4, at most 32767
    int xres = 0, yres = 0;
    int clipx = 0, clipy = 0;      // 32767 - xres, 32767 - yres (model rasteriser clamp)
    int rowpitch = -1;             // pitch the row table was last built for
    int rowoffset[RENDER_MAX_YRES + 1] = {};
    std::unique_ptr<float[]> depth;
    size_t depthbytes = 0;         // allocation of the depth block, only grows
};

struct Camera {
    float pos[3] = {}, right[3] = {}, down[3] = {}, forward[3] = {};
    int hx = 0, hy = 0, focal = 1;
    float trans[3] = {};                                // view translation
    float tl[3] = {}, tr[3] = {}, br[3] = {}, bl[3] = {};   // corner rays
    float planes[4][3] = {};                            // side planes: top, right, bottom, left
};

// One strip sample: shaded and fogged color, and horizontal distance (low 16 bits clear).
struct StripSample {
    uint32_t color;
    uint32_t depth;
};

// A cast strip: it has samples for screen rows (or columns) lo .. hi; the sample of row r is
// scratch[bias + r * B] in the top and bottom regions (B the strips of a batch), and the sample
// of column c is scratch[bias + c] in the left and right regions. Every region casts a batch of
// strips at a time and fills their pixels while the samples are still in the processor's
// cache; in the top and bottom regions the batch's strips lie side by side (one screen row of
// them is B * 8 contiguous bytes), in the left and right regions one after another. A batch
// is STRIP_BLOCK strips, but a single thread casts the left and right regions' strips
// STRIP_BLOCK_ALONE at a time: their fill looks through every row of the region once per
// batch, and no other thread needs a share of the items (strips as long as the top and bottom
// regions' would no longer stay in the processor's cache beside the frame: level views drew
// 6-20 % slower with them). A batch of 24 strips (3 cache lines of a top or bottom region's
// row) drew 5-10 % faster than one of 32 or 16 at one thread, and 5-11 % faster at 4 and 8
// threads. In the top and bottom regions the sky a strip sees from its first
// sample on is not stored at once: skylo .. skyhi are its rows (none when skylo > skyhi), and
// the fill stores or draws them once the batch is cast.
constexpr int STRIP_BLOCK = 24;
constexpr int STRIP_BLOCK_ALONE = 64;
// The strips of a batch with this many drawing threads, in the top and bottom regions (rows)
// or the left and right ones; the second is never the smaller.
inline int stripblock(int threads, bool rows) {
    return threads > 1 || rows ? STRIP_BLOCK : STRIP_BLOCK_ALONE;
}
struct Strip {
    int64_t bias;
    int lo, hi;
    int skylo, skyhi;
};

// The pixels of one screen row a top or bottom region fills (lo .. hi - 1), the change of
// their strip index per column (16 fraction bits) and the index at the end the row starts from
// (lo when inc >= 0, hi - 1 otherwise).
struct FillRun {
    int64_t inc;
    int lo, hi;
    int64_t from;
};

// The pixels of one screen row a left or right region fills (lo .. hi - 1, none when
// lo >= hi) and the strips (clamped to the region's) of its two end pixels, klo of lo and khi
// of hi - 1. Along the row the strip never falls, or never rises, from one end to the other.
struct SideRun {
    int lo, hi;
    int klo, khi;
};

// About 1 MB of tables plus the depth and scratch blocks: create it with make_unique.
struct RenderState {
    RenderFrame frame;
    Camera cam;
    int rayspacing = 1;
    uint32_t modeltint = MODELTINT_DEFAULT;
    int faceshade[FACE_COUNT] = {};
    bool sse = false;              // the world fill may use SSE2 (same results as the plain path)
    // Threads that draw the world, the caller included (set by setrenderthreads; the picture
    // is the same for every count), and the pool of the others.
    int threads = 1;
    std::unique_ptr<RenderPool, RenderPoolFree> pool;
    float reciprocal[RENDER_RECIPROCALS] = {};
    uint16_t fogramp[RENDER_FOG_ENTRIES] = {};
    float modeldir[256][3] = {};
    int16_t modeldirfix[256][4] = {};
    // World renderer scratch: one batch of strips per drawing thread (sized by
    // voxsetframebuffer, only grows), and, since the four regions are drawn at once, each
    // region's own strips, ray ends and per-row tables (by WorldSide; siderun for the left and
    // right regions, rowrun for the top and bottom ones), and the per-column tables of the side
    // regions, shared (the left region's columns lie left of the vanishing point, the right's
    // right of it).
    std::unique_ptr<StripSample[]> scratch;
    size_t scratchsamples = 0;
    Strip strips[4][RENDER_MAX_STRIPS] = {};
    double rayedge[4][RENDER_MAX_STRIPS] = {};   // each ray's end on the region's edge
    int64_t colinc[RENDER_MAX_XRES + 1] = {};
    int64_t colpos[RENDER_MAX_XRES + 1] = {};
    SideRun siderun[4][RENDER_MAX_YRES + 1] = {};
    FillRun rowrun[4][RENDER_MAX_YRES + 1] = {};
};

// ---- Camera and frame ------------------------------------------------------------------
// Checks the processor feature word and builds the fixed tables. 0, or -1 when a required
// feature is missing.
int initrenderer(RenderState& r, uint32_t cpuflags);

// Binds the frame for the following drawing. false when the size is out of range
// (xres 1..1280, yres 1..1024, pitch a multiple of 4 of at least xres * 4 and at most 32767)
// or the depth or scratch block cannot be allocated (the game then ends with
// "voxsetframebuffer: allocation too big").
bool voxsetframebuffer(RenderState& r, uint8_t* pixels, int pitch, int xres, int yres);

// The renderer's `threads` setting: 0 is automatic (the processor's cores, at most 8), 1 draws
// on the calling thread alone, 2 .. 8 add that many threads less one; values beyond are
// clamped. Starts the worker threads once (call it at start-up, not per frame: it stops any
// earlier ones) and returns the number of threads drawing, which can be lower than asked
// when the system refuses threads.
int setrenderthreads(RenderState& r, int setting);

void setviewcamera(RenderState& r, const float pos[3], const float right[3], const float down[3],
                   const float forward[3], int hx, int hy, int focal);

// Screen box of a sphere of radius 1.5 around p; all -1 when p is less than 1 unit ahead.
void projectbox(const RenderState& r, const float p[3], int& x0, int& y0, int& x1, int& y1);

// Turns v about axis by angle radians (nothing for a zero axis).
void rotateaboutaxis(const float axis[3], float v[3], float angle);

// A camera basis from yaw and pitch (radians): yaw 0 looks along +x, yaw pi/2 along +y,
// pitch > 0 looks down; right x down = forward. For tools and tests that place a camera.
void lookbasis(float yaw, float pitch, float forward[3], float right[3], float down[3]);

// Turns three orientation vectors in place by the angles a, b, c (radians).
void anglestobasis(float first[3], float second[3], float third[3], float a, float b, float c);

// ---- World ------------------------------------------------------------------------------
void setfaceshades(RenderState& r);

// Draws the map into the whole bound frame with color and depth, on the renderer's threads
// (setrenderthreads). Draws nothing when the camera is inside solid ground. When it returns no
// thread reads the map or writes the frame any more: the game may edit the map until the next.
void renderworld(RenderState& r, const VoxelMap& m);

// Wakes the renderer's threads for a renderworld that follows shortly (the game calls it as the
// drawing of its frame begins): they wait for it spinning, so that the frame does not start
// with threads still waking from sleep. Does nothing with one thread; harmless when no
// renderworld follows.
void renderworldsoon(RenderState& r);

// How renderworld divides the frame for the current camera, frame and ray spacing: the
// vertical vanishing point (cx, cy), the look sign (+1 level or down, -1 up), and the four
// regions of rays fanned from the vanishing point to the casting rectangle (the frame
// widened by the ray spacing), each with its edge interval (x for top and bottom, y for left
// and right) and its ray count, 0 for a region that is empty.
enum WorldSide : int { WORLD_TOP = 0, WORLD_RIGHT, WORLD_BOTTOM, WORLD_LEFT };
struct WorldRegion {
    bool on;
    double e0, e1;
    int n;
};
struct WorldLayout {
    double cx, cy;
    int look, rayspacing;
    WorldRegion region[4];   // indexed by WorldSide
};
void worldlayout(const RenderState& r, WorldLayout& out);

// ---- Models -----------------------------------------------------------------------------
// Loads a KV6 file. nullptr with *reason set when the file cannot be opened or is refused
// (the game then ends with "could not load kv6 file"). Free the model with freekv6.
KV6Model* loadkv6(const char* path, const char** reason);
// The same from bytes in memory.
KV6Model* kv6frombytes(const uint8_t* data, size_t len, const char** reason);
void freekv6(KV6Model* m);

// Draws a model instance with the current camera; fog on or off; light nullptr or a vector.
void drawmodel(RenderState& r, const ModelInstance& inst, bool fog, const float* light);

// 0 when the model's box lies entirely outside one side plane of the view, else 1.
int modelinview(const RenderState& r, const ModelInstance& inst);

// 1 and the point where the ray (start, dir) enters the model's box (start itself when it
// starts inside), or 0 when it misses.
int raymodelbox(const float dir[3], const ModelInstance& inst, float out[3], const float start[3]);

// ---- 2D ---------------------------------------------------------------------------------
extern const uint8_t FONT6X8[256][6];

void drawtext(RenderState& r, int x, int y, const char* text, uint32_t color);
void drawscreenline(RenderState& r, int x0, int y0, int x1, int y1);
// x, y, hotx, hoty, scalex, scaley in 16.16 fixed point; color 0 = plain copy.
void drawimage(RenderState& r, int x, int y, const uint32_t* pixels, int pitch, int w, int h,
               int hotx, int hoty, int scalex, int scaley, uint32_t color);
void drawparticle(RenderState& r, const float p[3], float half, uint32_t color);

// ---- PNG --------------------------------------------------------------------------------
// Size of a PNG in memory: 0 and w, h, or -1 when it cannot be read.
int pngsize(const uint8_t* data, size_t len, int* w, int* h);
// Decodes into BGRA at the given pitch; the image must be w by h. 0, or -1 on failure.
int decodepng(const uint8_t* data, size_t len, uint32_t* block, int pitch, int w, int h);
// Writes BGRX pixels (fourth byte ignored) as an RGB PNG file. 0, or -1 on failure.
int writepng(const char* path, const uint8_t* pixels, int pitch, int w, int h);
