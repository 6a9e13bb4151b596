// Renderer figures: renderworld per frame at 800x600 and 1280x1024 over fixed camera poses on a
// generated map with walls, caves and bridges (1, 2, 4 and 8 threads, ray spacing 1), against
// the time to fill the same frame and depth buffer with constants; drawmodel of a seven-part player at
// 10 units; a full HUD of text and images. Instructions per frame where the kernel lets a
// program count its own (perf events); run it under callgrind otherwise.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "client/render/renderer.h"
#include "common/protocol/gamerand.h"
#include "common/world/map.h"
#include "common/world/mapgen.h"
#include "bench/timing.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t MAP_SEED = 20261218;
constexpr int FRAMES_PER_POSE = 8;   // rounds over the poses (a multiple of the thread counts)

double since(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Counts the instructions this thread retires in user space; absent (fd -1) where the kernel
// or the machine offers no such counter.
struct InstructionCounter {
    int fd = -1;
    InstructionCounter() {
        perf_event_attr a{};
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof(a);
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.disabled = 1;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        fd = int(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd >= 0) close(fd);
    }
    void start() {
        if (fd < 0) return;
        ioctl(fd, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    // Instructions since start(), or -1.
    double stop() {
        if (fd < 0) return -1;
        ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
        long long n = 0;
        return read(fd, &n, sizeof(n)) == ssize_t(sizeof(n)) ? double(n) : -1;
    }
};

// The generated hills plus walls, bridges and tunnels around the middle of the map.
std::unique_ptr<World> benchmap(GameRand& rand) {
    std::unique_ptr<World> w = worldcreate(&rand);
    std::vector<uint8_t> bytes(GENMAP_MAX_BYTES);
    size_t n = genmap(MAP_SEED, rand, bytes.data());
    mapclear(w->map);
    mapappend(w->map, bytes.data(), n);
    mapfinish(*w);
    for (int k = 0; k < 4; k++) {   // walls 40 long, 14 high
        int x0 = 200 + k * 30, y0 = 220 + k * 12;
        for (int i = 0; i < 40; i++) {
            int x = k % 2 ? x0 : x0 + i, y = k % 2 ? y0 + i : y0;
            int top = coltop(w->map, x, y);
            for (int z = top - 1; z >= std::max(1, top - 14); z--) voxbuild(*w, x, y, z, 0x8a7a6a);
        }
    }
    for (int k = 0; k < 3; k++) {   // bridges 36 long, 3 wide, 8 above the ground at their start
        int x0 = 230, y0 = 250 + k * 20;
        int z = coltop(w->map, x0, y0) - 8;
        for (int i = 0; i < 36; i++)
            for (int j = 0; j < 3; j++) voxbuild(*w, x0 + i, y0 + j, std::max(1, z), 0x705030);
    }
    for (int k = 0; k < 3; k++) {   // tunnels 40 long, 3 x 3, six below the surface
        int x0 = 260 + k * 25, y0 = 300;
        for (int i = 0; i < 40; i += 2) {
            int z = std::min(58, coltop(w->map, x0, y0 + i) + 6);
            voxblast(*w, x0, y0 + i, z);
        }
    }
    return w;
}

struct Pose {
    float x, y, above, yaw, pitch;   // eye `above` units over the ground; pitch < 0 looks up
};

// Open terrain, walls, caves and bridges; looking up, level and down.
const Pose POSES[] = {
    {256, 256, 2, 0.0f, 0.0f},   {180, 200, 2, 0.8f, 0.3f},   {300, 180, 8, 2.0f, 0.6f},
    {205, 215, 2, 1.57f, 0.0f},  {225, 240, 2, 0.2f, -0.4f},  {240, 260, 3, 1.2f, 0.1f},
    {245, 255, 2, 0.0f, -0.6f},  {260, 258, 2, 3.1f, 0.0f},   {400, 400, 20, 0.5f, 1.0f},
    {120, 380, 2, 4.0f, -0.2f},  {256, 100, 2, 5.0f, 0.4f},   {330, 330, 2, 2.6f, -0.9f},
    {210, 235, 1.5f, 0.4f, 0.8f}, {280, 290, 2, 1.6f, 0.05f}, {50, 50, 2, 0.9f, -0.1f},
    {256, 256, 30, 1.0f, 1.57f},  {262, 305, 6, 1.57f, 0.0f}, {285, 310, 6, 1.57f, -0.3f},
};

constexpr int THREAD_COUNTS[] = {1, 2, 4, 8};

// renderworld at each thread count against the constant fill, over the same poses in
// alternating rounds (every thread count and the fill run once per pose per round, in an order
// that turns from round to round, so load from other programs and the cache left by the frame
// before fall on all of them alike). Per pose the median of its frames; then the
// median and the worst over the poses. Instructions are counted for one thread only.
// Every frame, and the fill, write the same frame and the same depth block (handed to each
// thread count's state for its frame), and the fill runs right after the single-threaded
// frame, so it writes buffers just written, as warm as they can be: the fastest a frame of
// this size can be written here, the figure the ratios divide by.
void benchworld(const World& w, int xres, int yres) {
    constexpr int NT = int(std::size(THREAD_COUNTS));
    std::unique_ptr<RenderState> rs[NT];
    std::vector<uint32_t> frame(size_t(xres) * size_t(yres));
    int started[NT];
    for (int t = 0; t < NT; t++) {
        rs[t] = std::make_unique<RenderState>();
        initrenderer(*rs[t], CPU_REQUIRED | CPU_SSE);
        setfaceshades(*rs[t]);
        started[t] = setrenderthreads(*rs[t], THREAD_COUNTS[t]);
        voxsetframebuffer(*rs[t], reinterpret_cast<uint8_t*>(frame.data()), xres * 4, xres, yres);
    }
    std::unique_ptr<float[]> depth = std::make_unique<float[]>(rs[0]->frame.depthbytes / 4);
    const size_t NP = std::size(POSES);
    std::vector<std::vector<double>> world[NT], fill(NP);
    for (auto& v : world) v.resize(NP);
    std::vector<double> instr;
    InstructionCounter counter;
    for (int round = 0; round < FRAMES_PER_POSE; round++) {
        for (size_t k = 0; k < NP; k++) {
            const Pose& p = POSES[k];
            float eye[3] = {p.x, p.y, 0}, f[3], rt[3], d[3];
            eye[2] = float(coltop(w.map, int(p.x), int(p.y))) - p.above;
            lookbasis(p.yaw, p.pitch, f, rt, d);
            // The first frame of a pose finds less of its map in the cache than the ones
            // after it: the thread count that goes first changes from round to round.
            for (int j = 0; j < NT; j++) {
                const int t = (j + round) % NT;
                RenderState& r = *rs[t];
                voxsetframebuffer(r, reinterpret_cast<uint8_t*>(frame.data()), xres * 4, xres, yres);
                setviewcamera(r, eye, rt, d, f, xres / 2, yres / 2, xres / 2);
                std::swap(r.frame.depth, depth);
                if (t == 0) counter.start();
                auto t0 = Clock::now();
                renderworld(r, w.map);
                world[t][k].push_back(since(t0));
                if (t == 0) instr.push_back(counter.stop());
                if (t == 0) {
                    t0 = Clock::now();
                    float* dp = r.frame.depth.get();
                    for (int y = 0; y < yres; y++) {
                        uint32_t* row = frame.data() + size_t(y) * size_t(xres);
                        float* drow = dp + size_t(y) * size_t(xres);
                        for (int x = 0; x < xres; x++) {
                            row[x] = 0xC6BCDF;
                            drow[x] = 128.0f;
                        }
                    }
                    fill[k].push_back(since(t0));
                }
                std::swap(r.frame.depth, depth);
            }
        }
    }
    std::vector<double> fillpose;
    for (auto& v : fill) fillpose.push_back(median(v));
    const double mf = median(fillpose);
    std::printf("constant fill %dx%d (frame + depth, right after a frame): median %.3f ms over %zu poses x %d rounds\n", xres, yres,
                mf / 1000, NP, FRAMES_PER_POSE);
    for (int t = 0; t < NT; t++) {
        std::vector<double> pose;
        for (auto& v : world[t]) pose.push_back(median(v));
        const double mw = median(pose), worst = *std::max_element(pose.begin(), pose.end());
        std::printf("renderworld %dx%d, %d thread%s%s: median %.3f ms = %.1f x fill; worst pose %.3f ms = %.2f x median\n",
                    xres, yres, THREAD_COUNTS[t], THREAD_COUNTS[t] > 1 ? "s" : "",
                    started[t] < THREAD_COUNTS[t] ? " (fewer started)" : "", mw / 1000, mw / mf, worst / 1000,
                    worst / mw);
    }
    if (instr[0] >= 0)
        std::printf("renderworld %dx%d, 1 thread: median %.2f million instructions per frame\n", xres, yres,
                    median(instr) / 1e6);
    else
        std::printf("renderworld %dx%d: no instruction counter on this machine\n", xres, yres);
}

// A box of surface voxels (vis from air neighbours, direction from the face normal).
std::vector<uint8_t> boxkv6(int xs, int ys, int zs, uint32_t color) {
    std::vector<uint8_t> out(32);
    int32_t h[4] = {0, xs, ys, zs};
    std::memcpy(out.data(), h, 16);
    float piv[3] = {xs / 2.0f, ys / 2.0f, zs / 2.0f};
    std::memcpy(out.data() + 16, piv, 12);
    std::vector<KV6Voxel> vox;
    std::vector<uint32_t> xlen(size_t(xs), 0);
    std::vector<uint16_t> ylen(size_t(xs) * size_t(ys), 0);
    for (int x = 0; x < xs; x++)
        for (int y = 0; y < ys; y++)
            for (int z = 0; z < zs; z++) {
                int vis = (x == 0) | (x == xs - 1) << 1 | (y == 0) << 2 | (y == ys - 1) << 3 |
                          (z == 0) << 4 | (z == zs - 1) << 5;
                if (!vis) continue;
                vox.push_back(KV6Voxel{color + uint32_t(z * 3), uint16_t(z), uint8_t(vis), uint8_t((x * 37 + z * 11) & 255)});
                xlen[size_t(x)]++;
                ylen[size_t(x) * size_t(ys) + size_t(y)]++;
            }
    int32_t n = int32_t(vox.size());
    std::memcpy(out.data() + 28, &n, 4);
    auto put = [&](const void* p, size_t len) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + len);
    };
    put(vox.data(), vox.size() * 8);
    put(xlen.data(), xlen.size() * 4);
    put(ylen.data(), ylen.size() * 2);
    return out;
}

void benchmodels() {
    const int W = 800, H = 600;
    auto r = std::make_unique<RenderState>();
    initrenderer(*r, CPU_REQUIRED | CPU_SSE);
    std::vector<uint32_t> frame(size_t(W) * H);
    voxsetframebuffer(*r, reinterpret_cast<uint8_t*>(frame.data()), W * 4, W, H);
    float eye[3] = {100, 100, 30}, f[3], rt[3], d[3];
    lookbasis(0.3f, 0.1f, f, rt, d);
    setviewcamera(*r, eye, rt, d, f, W / 2, H / 2, W / 2);
    // Head, torso, two arms, two legs and the held item, scaled as the game's player parts.
    struct Part {
        int xs, ys, zs;
        float dx, dy, dz;
    } parts[] = {{6, 6, 6, 0, 0, -2.2f},   {8, 4, 9, 0, 0, -1.0f},  {3, 3, 9, 0, -0.5f, -1.0f},
                 {3, 3, 9, 0, 0.5f, -1.0f}, {3, 3, 10, 0, -0.2f, 0.3f}, {3, 3, 10, 0, 0.2f, 0.3f},
                 {2, 14, 3, 0.4f, 0.3f, -1.2f}};
    std::vector<KV6Model*> models;
    std::vector<ModelInstance> inst;
    float centre[3] = {eye[0] + f[0] * 10, eye[1] + f[1] * 10, eye[2] + f[2] * 10};
    for (const Part& p : parts) {
        std::vector<uint8_t> b = boxkv6(p.xs, p.ys, p.zs, 0x406080);
        const char* reason;
        models.push_back(kv6frombytes(b.data(), b.size(), &reason));
        ModelInstance m{};
        m.pos[0] = centre[0] + p.dx;
        m.pos[1] = centre[1] + p.dy;
        m.pos[2] = centre[2] + p.dz;
        m.xaxis[0] = m.yaxis[1] = m.zaxis[2] = 0.1f;
        m.model = models.back();
        inst.push_back(m);
    }
    std::vector<double> times;
    for (int i = 0; i < 2000; i++) {
        if (i % 50 == 0)
            for (size_t k = 0; k < size_t(W) * H; k++) r->frame.depth[k] = 1e30f;
        auto t0 = Clock::now();
        for (const ModelInstance& m : inst) drawmodel(*r, m, true, nullptr);
        times.push_back(since(t0));
    }
    std::printf("drawmodel, seven-part player at 10 units: median %.2f us\n", median(times));
    for (KV6Model* m : models) freekv6(m);

    // HUD: twelve lines of text, six 64x64 images (half tinted), a crosshair of four lines.
    std::vector<uint32_t> img(64 * 64);
    for (int i = 0; i < 64 * 64; i++) img[size_t(i)] = 0x80000000u | uint32_t(i * 2654435761u >> 8);
    times.clear();
    for (int i = 0; i < 2000; i++) {
        auto t0 = Clock::now();
        for (int l = 0; l < 12; l++)
            drawtext(*r, 10, 10 + l * 10, "Blue Team 3 - Green Team 5  ammo 10/50 health 100", 0xFFFFFF);
        for (int k = 0; k < 6; k++)
            drawimage(*r, (100 + k * 90) << 16, 500 << 16, img.data(), 64 * 4, 64, 64, 0, 0, 65536, 65536,
                      k % 2 ? 0xFFFFFFFF : 0);
        drawscreenline(*r, 390, 300, 398, 300);
        drawscreenline(*r, 402, 300, 410, 300);
        drawscreenline(*r, 400, 290, 400, 298);
        drawscreenline(*r, 400, 302, 400, 310);
        times.push_back(since(t0));
    }
    std::printf("HUD (12 text lines, 6 images 64x64, crosshair): median %.2f us\n", median(times));
}

}  // namespace

int main() {
    GameRand rand;
    std::unique_ptr<World> w = benchmap(rand);
    benchworld(*w, 800, 600);
    benchworld(*w, 1280, 1024);
    benchmodels();
    return 0;
}
