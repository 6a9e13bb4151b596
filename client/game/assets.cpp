// The client's assets: the model table with team colours, held-item pivots and the body-part
// size check, the HUD images, and the renderer they are drawn with.
#include "client/game/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/game/clientgame.h"
#include "client/game/objects.h"
#include "client/render/renderer.h"

namespace {

// The order must match the model indices, because loadmodels takes one name per index. Each name,
// the last included, ends in a comma, which is how the loop finds its end.
constexpr const char* MODEL_LIST =
    "SPADE_3,PICKAXE_3,BLOCK_3,SEMI_3,SMG_3,GRENADE_3,SPADE,PICKAXE,BLOCK,SEMI,SMG,GRENADE,"
    "PLAYERHEAD_B,PLAYERTORSO_B,PLAYERTORSOC_B,PLAYERARMS_B,PLAYERLEG_B,PLAYERLEGC_B,PLAYERDEAD_B,"
    "PLAYERHEAD_G,PLAYERTORSO_G,PLAYERTORSOC_G,PLAYERARMS_G,PLAYERLEG_G,PLAYERLEGC_G,PLAYERDEAD_G,"
    "INTEL_B,INTEL_G,CP_B,CP_G,TEAM_B,TEAM_G,TRACER,";

// Pivot moves of the items held by other players, by model index.
struct PivotMove { int model; float x, y, z; };
constexpr PivotMove PIVOTS[] = {
    {MODEL_SPADE_3, 6, -12, 2}, {MODEL_PICKAXE_3, 6, -12, 2}, {MODEL_BLOCK_3, 5, -13, 0},
    {MODEL_GRENADE_3, 5, -13, 0}, {MODEL_SEMI_3, 6, -18, 0}, {MODEL_SMG_3, 6, -18, 0},
};

// Body-part sizes (x, y, z voxels), checked for both teams.
struct PartSize { int blue, green, x, y, z; };
constexpr PartSize PARTSIZES[] = {
    {MODEL_PLAYERHEAD_B, MODEL_PLAYERHEAD_G, 6, 6, 6},     {MODEL_PLAYERTORSO_B, MODEL_PLAYERTORSO_G, 8, 4, 9},
    {MODEL_PLAYERTORSOC_B, MODEL_PLAYERTORSOC_G, 8, 8, 7}, {MODEL_PLAYERARMS_B, MODEL_PLAYERARMS_G, 12, 10, 6},
    {MODEL_PLAYERLEG_B, MODEL_PLAYERLEG_G, 3, 5, 12},      {MODEL_PLAYERLEGC_B, MODEL_PLAYERLEGC_G, 3, 7, 8},
};

// Only voxels whose low 24 bits are zero (black) take the colour; the top byte stays as loaded.
void teamcolour(KV6Model* m, uint32_t colour) {
    for (int i = 0; i < m->numvoxs; i++)
        if ((m->voxels[i].color & 0xFFFFFF) == 0) m->voxels[i].color = (m->voxels[i].color & 0xFF000000u) | colour;
}

// Replaces the colour of every pixel but keeps its top byte. An image that failed to load has null
// pixels and is left alone.
void recolour(Image& im, uint32_t colour) {
    if (!im.pixels) return;
    for (int i = 0; i < im.width * im.height; i++) im.pixels[i] = (im.pixels[i] & 0xFF000000u) | colour;
}


}  // namespace

// A name with an underscore loses its last two characters, so PLAYERHEAD_B and PLAYERHEAD_G both
// give kv6/PLAYERHEAD.kv6, and SPADE_3 gives the same file as SPADE.
void modelpath(const char* name, char* out, int size) {
    std::string file = name;
    if (file.find('_') != std::string::npos && file.size() >= 2) file.resize(file.size() - 2);
    snprintf(out, size_t(size), "kv6/%s.kv6", file.c_str());
}

// Returns 1 on success. On failure it returns 0 with *error set, and models loaded so far stay in
// g.models until freeassets.
int loadmodels(ClientGame& g, const char** error) {
    const char* list = MODEL_LIST;
    for (int i = 0; i < MODEL_COUNT; i++) {
        const char* comma = strchr(list, ',');
        std::string name(list, size_t(comma - list));
        list = comma + 1;
        char path[64];
        modelpath(name.c_str(), path, sizeof path);
        const char* reason = nullptr;
        g.models[i] = loadkv6(path, &reason);
        if (!g.models[i]) {
            *error = "could not load kv6 file";
            return 0;
        }
        if (name.back() == 'B') teamcolour(g.models[i], MODEL_TEAM_BLUE);
        else if (name.back() == 'G') teamcolour(g.models[i], MODEL_TEAM_GREEN);
    }
    // The moves add to the pivots read from the files. SPADE_3 and SPADE are loaded separately, so
    // the plain entry keeps its file's pivot.
    for (const PivotMove& m : PIVOTS) {
        g.models[m.model]->xpiv += m.x;
        g.models[m.model]->ypiv += m.y;
        g.models[m.model]->zpiv += m.z;
    }
    for (const PartSize& s : PARTSIZES)
        for (int model : {s.blue, s.green}) {
            const KV6Model* m = g.models[model];
            // Sizes must match exactly; one wrong part in either team fails the whole load.
            if (m->xsiz != s.x || m->ysiz != s.y || m->zsiz != s.z) {
                *error = "invalid game file";
                return 0;
            }
        }
    objectsinit(g);
    return 1;
}

// Reports no error: the old image is freed first, and im stays empty unless every step succeeds.
// Width and height are the caller's, not read from the file.
void loadimage(const char* path, Image& im, int width, int height) {
    freeimage(im);
    FILE* f = fopen(path, "rb");
    if (!f) return;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    uint32_t* pixels = static_cast<uint32_t*>(malloc(size_t(width) * size_t(height) * 4));
    if (!pixels) return;
    // The fourth argument is the row length in bytes: 24 pixels give 96.
    if (decodepng(bytes.data(), bytes.size(), pixels, width * 4, width, height) < 0) {
        // im does not own the buffer yet, so it must be freed here.
        free(pixels);
        return;
    }
    im.pixels = pixels;
    im.width = width;
    im.height = height;
}

void freeimage(Image& im) {
    free(im.pixels);
    // Clearing the pointer makes a second call harmless.
    im = Image{};
}

void loadimages(ClientGame& g) {
    loadimage("png/knumb.png", g.knumb, 24, 352);
    loadimage("png/semi.png", g.semisight, 800, 600);
    loadimage("png/smg.png", g.smgsight, 800, 600);
    loadimage("png/target.png", g.target, 16, 16);
    // The file is loaded three times so that each icon has its own pixels to recolour; iconmate
    // keeps the file's colours.
    loadimage("png/icon.png", g.iconown, 7, 7);
    loadimage("png/icon.png", g.iconmate, 7, 7);
    loadimage("png/icon.png", g.iconenemy, 7, 7);
    recolour(g.iconown, 0x00FFFF);
    recolour(g.iconenemy, 0xFF0000);
    // The weapons point at images inside g and own nothing.
    g.weapons[0].scope = &g.semisight;
    g.weapons[1].scope = &g.smgsight;
}

int rendererstart(ClientGame& g, uint32_t cpuflags) {
    // With nothrow, a failed allocation gives null, which the next line turns into -1.
    g.render.reset(new (std::nothrow) RenderState);
    if (!g.render || initrenderer(*g.render, cpuflags) < 0) return -1;
    setrenderthreads(*g.render, g.threads);
    return 0;
}

// Needs g.render, so call it after rendererstart has succeeded.
void rendererdefaults(ClientGame& g) {
    setfaceshades(*g.render);
    g.rayspacing = 1;
    g.render->modeltint = MODELTINT_DEFAULT;
}

void freeassets(ClientGame& g) {
    piecesfree(g);
    for (Image* im : {&g.knumb, &g.target, &g.iconown, &g.iconmate, &g.iconenemy, &g.semisight, &g.smgsight})
        freeimage(*im);
    for (KV6Model*& m : g.models) {
        freekv6(m);
        // Nulling each entry leaves no dangling pointer when the destructor runs freeassets again.
        m = nullptr;
    }
}

ClientGame::ClientGame() = default;
// The body runs before the members are destroyed, so g.render still exists during freeassets.
ClientGame::~ClientGame() { freeassets(*this); }
