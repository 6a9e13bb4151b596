// Headless renderer: draws a VXL map from a camera (with optional models) into a PNG file,
// or a contact sheet of KV6 models, with the client's own renderer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/render/renderer.h"
#include "common/protocol/bigalloc.h"
#include "common/protocol/gamerand.h"
#include "common/world/map.h"

namespace {

// Turns command-line arguments into one PNG in either of two modes. Map mode checks the options,
// loads the map, draws the world and then the placed models into one frame, and writes it. Sheet
// mode points the same renderer at one cell of a larger image after another. In both, the renderer
// draws straight into a vector of 32-bit pixels that must keep its size and place until writepng
// has read it. Exit code 2 means bad arguments and 1 a failure while loading, allocating or
// writing.
constexpr float DEG = 3.14159265358979f / 180.0f;
constexpr uint32_t CPU_ALL = CPU_REQUIRED | CPU_SSE;   // the portable path needs no check
constexpr uint32_t SHEET_BACKGROUND = 0x303840;
constexpr uint32_t LABEL_COLOR = 0xFFFFFF;

void usage() {
    std::fprintf(stderr,
                 "usage: render MAP.vxl --eye x,y,z --look yaw,pitch --size WxH [--rayspacing N]\n"
                 "              [--threads N] [--model FILE.kv6 x,y,z,scale ...] -o out.png\n"
                 "       render --sheet FILE.kv6 ... [--cell PIXELS] [--columns N] -o out.png\n"
                 "yaw and pitch in degrees; yaw 0 looks along +x, pitch > 0 looks down.\n"
                 "--threads: threads drawing the world, 1 to 8, 0 for one per core (the default);\n"
                 "the picture is the same for every count.\n");
}

// Accepts exactly n numbers with single commas between them and nothing after the last. For n = 3,
// "1,2" fails at the missing comma and "1,2,3,4" at the final check. On failure the array may be
// partly overwritten, so callers must not go on with it.
bool parsefloats(const char* s, float* out, int n) {
    for (int i = 0; i < n; i++) {
        char* end;
        out[i] = std::strtof(s, &end);
        // An unmoved end pointer means no number was found; the finite test also rejects "inf",
        // "nan" and values too large for a float.
        if (end == s || !std::isfinite(out[i])) return false;
        s = end;
        if (i + 1 < n) {
            if (*s != ',') return false;
            s++;
        }
    }
    return *s == 0;
}

bool parsesize(const char* s, int& w, int& h) {
    return std::sscanf(s, "%dx%d", &w, &h) == 2 && w >= 1 && w <= RENDER_MAX_XRES && h >= 1 &&
           h <= RENDER_MAX_YRES;
}

// Carries a loaded model from option parsing to the drawing loop, which frees it; copies share the
// pointer, so nothing else may free it.
struct PlacedModel {
    KV6Model* model;
    float pos[3];
    float scale;
};

int rendermap(int argc, char** argv) {
    const char* mappath = nullptr;
    const char* out = nullptr;
    float eye[3] = {256, 256, 20}, look[2] = {0, 0};
    int w = 800, h = 600, spacing = 1, threads = 0;
    bool haveeye = false;
    std::vector<PlacedModel> models;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // An option given last without its value fails this test in its branch and falls through
        // to the usage text.
        bool more = i + 1 < argc;
        if (a == "--eye" && more) {
            if (!parsefloats(argv[++i], eye, 3)) return std::fprintf(stderr, "render: bad --eye\n"), 2;
            haveeye = true;
        } else if (a == "--look" && more) {
            if (!parsefloats(argv[++i], look, 2)) return std::fprintf(stderr, "render: bad --look\n"), 2;
        } else if (a == "--size" && more) {
            if (!parsesize(argv[++i], w, h)) return std::fprintf(stderr, "render: bad --size\n"), 2;
        } else if (a == "--rayspacing" && more) {
            spacing = std::atoi(argv[++i]);
            // atoi gives 0 for text that is not a number, and the lower bound rejects that.
            if (spacing < 1 || spacing > RENDER_MAX_RAYSPACING)
                return std::fprintf(stderr, "render: --rayspacing must be 1..%d\n", RENDER_MAX_RAYSPACING), 2;
        } else if (a == "--threads" && more) {
            char* end;
            long n = std::strtol(argv[++i], &end, 10);
            // Rejects empty text, trailing characters and, because strtol saturates on overflow,
            // numbers too large for a long.
            if (end == argv[i] || *end || n < 0 || n > RENDER_MAX_THREADS)
                return std::fprintf(stderr, "render: --threads must be 0..%d\n", RENDER_MAX_THREADS), 2;
            threads = int(n);
        } else if (a == "--model" && i + 2 < argc) {
            const char* reason = nullptr;
            PlacedModel pm;
            pm.model = loadkv6(argv[i + 1], &reason);
            if (!pm.model) return std::fprintf(stderr, "render: %s: %s\n", argv[i + 1], reason), 1;
            float v[4];
            if (!parsefloats(argv[i + 2], v, 4)) return std::fprintf(stderr, "render: bad --model place\n"), 2;
            pm.pos[0] = v[0]; pm.pos[1] = v[1]; pm.pos[2] = v[2]; pm.scale = v[3];
            models.push_back(pm);
            i += 2;
        } else if (a == "-o" && more) {
            out = argv[++i];
        } else if (a[0] != '-' && !mappath) {
            mappath = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (!mappath || !out || !haveeye) {
        usage();
        return 2;
    }
    // Declared before the world that receives its address, so it is destroyed after it.
    GameRand rand;
    std::unique_ptr<World> world = worldcreate(&rand);
    if (!world) return std::fprintf(stderr, "render: out of memory\n"), 1;
    MapError err;
    int rc = mapreadvxl(world->map, mappath, &err);
    if (rc != 1) {
        std::fprintf(stderr, "render: %s: %s\n", mappath, rc < 0 ? "cannot open" : err.reason);
        return 1;
    }
    mapfinish(*world);

    auto r = bigalloc<RenderState>();
    if (!r) return std::fprintf(stderr, "render: out of memory\n"), 1;
    initrenderer(*r, CPU_ALL);
    setfaceshades(*r);
    r->rayspacing = spacing;
    setrenderthreads(*r, threads);
    // One 32-bit pixel per position, so a row is w * 4 bytes: 3200 for the default width of 800.
    std::vector<uint32_t> frame(size_t(w) * size_t(h), 0);
    if (!voxsetframebuffer(*r, reinterpret_cast<uint8_t*>(frame.data()), w * 4, w, h))
        return std::fprintf(stderr, "render: voxsetframebuffer: allocation too big\n"), 1;
    float f[3], rt[3], d[3];
    // The vectors come back in the order f, rt, d, but setviewcamera takes them as rt, d, f.
    lookbasis(look[0] * DEG, look[1] * DEG, f, rt, d);
    setviewcamera(*r, eye, rt, d, f, w / 2, h / 2, w / 2);
    // renderworld leaves the frame untouched when the eye is inside solid ground; a negative
    // depth no drawing produces tells that apart.
    r->frame.depth[0] = -1.0f;
    renderworld(*r, world->map);
    // Must run before the models are drawn, while the first depth value still tells only about the
    // world. It is just a warning: the models are still drawn and the file is written.
    if (r->frame.depth[0] < 0.0f)
        std::fprintf(stderr, "render: the eye %g,%g,%g is inside solid ground; nothing drawn\n", eye[0],
                     eye[1], eye[2]);
    for (const PlacedModel& pm : models) {
        ModelInstance inst{};
        for (int k = 0; k < 3; k++) inst.pos[k] = pm.pos[k];
        // Only the diagonal is set, so the model stands unrotated and is scaled equally along all
        // three axes.
        inst.xaxis[0] = inst.yaxis[1] = inst.zaxis[2] = pm.scale;
        inst.model = pm.model;
        if (modelinview(*r, inst)) drawmodel(*r, inst, true, nullptr);
        freekv6(pm.model);
    }
    if (writepng(out, reinterpret_cast<const uint8_t*>(frame.data()), w * 4, w, h) < 0)
        return std::fprintf(stderr, "render: cannot write %s\n", out), 1;
    return 0;
}

// Each model in its own cell, seen from the front and a little above at a distance that fits
// its largest side, lit by the default light, with its file name below.
int rendersheet(int argc, char** argv) {
    std::vector<std::string> files;
    const char* out = nullptr;
    int cell = 160, columns = 6;
    // Starts at 2 because argv[1] is the --sheet word itself.
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) out = argv[++i];
        else if (a == "--cell" && i + 1 < argc) cell = std::atoi(argv[++i]);
        else if (a == "--columns" && i + 1 < argc) columns = std::atoi(argv[++i]);
        else if (a[0] != '-') files.push_back(a);
        else return usage(), 2;
    }
    // Requiring at least one column also protects the divisions below from zero, which is what
    // atoi returns for non-numeric text.
    if (!out || files.empty() || cell < 32 || cell > 512 || columns < 1) return usage(), 2;
    // Rounds up so a part-filled last row counts: 7 files in 6 columns give (7 + 5) / 6 = 2 rows.
    int rows = int((files.size() + size_t(columns) - 1) / size_t(columns));
    int w = cell * columns, h = cell * rows;
    if (w > 8192 || h > 8192) return std::fprintf(stderr, "render: sheet too large\n"), 2;
    // The whole sheet is filled first, so unused cells in the last row keep the background.
    std::vector<uint32_t> image(size_t(w) * size_t(h), SHEET_BACKGROUND);
    auto r = bigalloc<RenderState>();
    if (!r) return std::fprintf(stderr, "render: out of memory\n"), 1;
    initrenderer(*r, CPU_ALL);
    for (size_t i = 0; i < files.size(); i++) {
        const char* reason = nullptr;
        KV6Model* m = loadkv6(files[i].c_str(), &reason);
        // Cells fill left to right, then down: with 6 columns of 160 pixels, file index 7 starts
        // at x 160, y 160.
        int cx = int(i % size_t(columns)) * cell, cy = int(i / size_t(columns)) * cell;
        uint8_t* origin = reinterpret_cast<uint8_t*>(image.data() + size_t(cy) * size_t(w) + size_t(cx));
        // The size is one cell but the row step is that of the whole sheet, so each drawn row
        // lands below the previous one in the same cell.
        if (!voxsetframebuffer(*r, origin, w * 4, cell, cell)) return 1;
        // No world is drawn here to fill the depth values, so each cell is set to very far by
        // hand. The index steps by the sheet width w, not by the cell width.
        for (int y = 0; y < cell; y++)
            for (int x = 0; x < cell; x++) r->frame.depth[size_t(y) * size_t(w) + size_t(x)] = 1e30f;
        // Without a slash, find_last_of returns npos, and adding 1 wraps to 0, which keeps the
        // whole name.
        std::string name = files[i].substr(files[i].find_last_of('/') + 1);
        // A model that fails to load does not stop the sheet: its cell shows the reason and the
        // remaining files are still drawn.
        if (!m) {
            std::fprintf(stderr, "render: %s: %s\n", files[i].c_str(), reason);
            drawtext(*r, 4, 4, reason, 0xFF6060);
        } else {
            float extent = float(std::max(m->xsiz, std::max(m->ysiz, m->zsiz)));
            float yaw = 35.0f * DEG, pitch = 25.0f * DEG, f[3], rt[3], d[3];
            lookbasis(yaw, pitch, f, rt, d);
            // Grows with the largest side: an extent of 20 gives a distance of 34.
            float dist = extent * 1.6f + 2.0f;
            // The model's centre sits at the map origin region, away from nothing: no world.
            float centre[3] = {100.0f, 100.0f, 30.0f};
            // Stepping back from the centre against the view direction keeps the centre in the
            // middle of the view.
            float eye[3] = {centre[0] - f[0] * dist, centre[1] - f[1] * dist, centre[2] - f[2] * dist};
            // The view centre is raised 6 pixels to leave room for the label: 74 rather than 80 in
            // a cell of 160.
            setviewcamera(*r, eye, rt, d, f, cell / 2, cell / 2 - 6, cell / 2);
            ModelInstance inst{};
            inst.model = m;
            inst.xaxis[0] = inst.yaxis[1] = inst.zaxis[2] = 1.0f;
            // Shifts the pivot so that the middle of the model's box, not its pivot, falls on the
            // centre. With xsiz 20 and xpiv 4 the position is 100 + 4 - 10 = 94, and the box runs
            // from 90 to 110.
            inst.pos[0] = centre[0] + m->xpiv - float(m->xsiz) / 2;
            inst.pos[1] = centre[1] + m->ypiv - float(m->ysiz) / 2;
            inst.pos[2] = centre[2] + m->zpiv - float(m->zsiz) / 2;
            drawmodel(*r, inst, false, nullptr);
            freekv6(m);
        }
        drawtext(*r, 4, cell - 10, name.c_str(), LABEL_COLOR);
    }
    if (writepng(out, reinterpret_cast<const uint8_t*>(image.data()), w * 4, w, h) < 0)
        return std::fprintf(stderr, "render: cannot write %s\n", out), 1;
    return 0;
}

}  // namespace

// Help and sheet mode are recognised only as the first argument; everything else, including no
// arguments, goes to map mode, which prints the usage text when something required is absent.
int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--sheet") == 0) return rendersheet(argc, argv);
    return rendermap(argc, argv);
}
