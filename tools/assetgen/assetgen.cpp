// The asset build's steps, in order: models (checked and compiled), images, sounds, sheet.
#include "tools/assetgen/assetgen.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "tools/assetgen/contactsheet.h"
#include "tools/assetgen/images.h"
#include "tools/assetgen/kv6write.h"
#include "tools/assetgen/modelsource.h"
#include "tools/assetgen/pngwrite.h"
#include "tools/assetgen/soundsynth.h"

// Builds the game's asset files and, on request, a contact sheet of the models. The three tables
// fix which files are written, and assetgenerate runs one step for each: models, then images, then
// sounds, each into its own folder under the output path. A step stops at its first failure with
// the reason in the shared error string, and files already written stay. The loaded voxel grids
// are kept in a map, since the sheet is drawn from them at the end.
const ModelSpec MODEL_FILES[17] = {
    {"SPADE", 0, 0, 0},        {"PICKAXE", 0, 0, 0},      {"BLOCK", 0, 0, 0},         {"SEMI", 0, 0, 0},
    {"SMG", 0, 0, 0},          {"GRENADE", 0, 0, 0},      {"PLAYERHEAD", 6, 6, 6},    {"PLAYERTORSO", 8, 4, 9},
    {"PLAYERTORSOC", 8, 8, 7}, {"PLAYERARMS", 12, 10, 6}, {"PLAYERLEG", 3, 5, 12},    {"PLAYERLEGC", 3, 7, 8},
    {"PLAYERDEAD", 0, 0, 0},   {"INTEL", 0, 0, 0},        {"CP", 0, 0, 0},            {"TEAM", 0, 0, 0},
    {"TRACER", 0, 0, 0},
};

// Paired by index with the drawings in buildimages, so the two orders must change together.
const char* const IMAGE_FILES[5] = {"knumb", "semi", "smg", "target", "icon"};

// Each name here needs a recipe in sounds.txt, or the build fails.
const char* const SOUND_FILES[30] = {
    "death", "intro", "waterjump", "jump", "waterland", "land", "fallhurt", "wade1", "wade2", "wade3",
    "wade4", "footstep1", "footstep2", "footstep3", "footstep4", "woosh", "hitground", "switch", "hitplayer", "pin",
    "explode", "bounce", "build", "pickup", "waterexplode", "debris", "chat", "semishoot", "smgshoot", "gunreload",
};

namespace {

// A failed open leaves the stream in its failed state and the write then does nothing, so the one
// test afterwards also catches a path that cannot be opened.
bool writefile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) { error = path + ": cannot write"; return false; }
    return true;
}

// Creates missing parents too, and a folder that already exists is no error, so a build can be
// repeated into the same place.
bool makefolder(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) { error = path + ": " + ec.message(); return false; }
    return true;
}

// Only the team models may use pure black: the client repaints it by the name's last letter,
// and the first-person submachine gun's entry "SMG" ends in G.
bool teammodel(const std::string& name) { return name.rfind("PLAYER", 0) == 0 || name == "INTEL" || name == "CP" || name == "TEAM"; }

bool buildmodels(const AssetOptions& o, std::map<std::string, VoxelGrid>& models, std::string& error) {
    if (!makefolder(o.out + "/kv6", error)) return false;
    for (const ModelSpec& spec : MODEL_FILES) {
        VoxelGrid g;
        if (!modelload(o.assets + "/models/" + spec.name + ".txt", g, error)) return false;
        // A spec with xsiz 0 accepts any size. PLAYERTORSO must be exactly 8 x 4 x 9, so a grid of
        // 8 x 4 x 10 ends the build.
        if (spec.xsiz && (g.xsiz != spec.xsiz || g.ysiz != spec.ysiz || g.zsiz != spec.zsiz)) {
            error = std::string(spec.name) + ": must be " + std::to_string(spec.xsiz) + " x " + std::to_string(spec.ysiz) +
                    " x " + std::to_string(spec.zsiz) + " voxels";
            return false;
        }
        // One such cell is enough to refuse a SPADE, while INTEL or a PLAYER part may hold them.
        if (!teammodel(spec.name))
            for (uint32_t c : g.cells)
                if (c == CELL_SOLID) { error = std::string(spec.name) + ": pure black is kept for team colours"; return false; }
        if (!writefile(o.out + "/kv6/" + spec.name + ".kv6", kv6encode(g), error)) return false;
        // The move has to come after kv6encode, as it hands the grid's contents to the map.
        models[spec.name] = std::move(g);
    }
    return true;
}

bool buildimages(const AssetOptions& o, std::string& error) {
    if (!makefolder(o.out + "/png", error)) return false;
    const RgbaImage images[5] = {drawknumb(), drawsemisight(), drawsmgsight(), drawtarget(), drawicon()};
    for (int i = 0; i < 5; i++)
        if (!pngwrite(o.out + "/png/" + IMAGE_FILES[i] + ".png", images[i], error)) return false;
    return true;
}

bool buildsounds(const AssetOptions& o, std::string& error) {
    std::string path = o.assets + "/sounds.txt";
    std::ifstream file(path, std::ios::binary);
    if (!file) { error = path + ": cannot open"; return false; }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<SoundRecipe> recipes;
    if (!soundparse(text.str(), recipes, error)) { error = path + ": " + error; return false; }
    // The map points into the recipes vector, which must not grow or go away while the map is in
    // use. If two recipes share a name, the later one wins.
    std::map<std::string, const SoundRecipe*> byname;
    for (const SoundRecipe& r : recipes) byname[r.name] = &r;
    if (!makefolder(o.out + "/wav", error)) return false;
    // Goes by the table and not by the recipes, so a missing sound is an error and a recipe the
    // table does not name is not written.
    for (const char* name : SOUND_FILES) {
        auto it = byname.find(name);
        if (it == byname.end()) { error = path + ": no recipe for " + name; return false; }
        std::vector<int16_t> samples = soundsynth(*it->second);
        if (samples.empty()) { error = path + ": sound " + name + " comes out silent"; return false; }
        if (!writefile(o.out + "/wav/" + name + ".wav", wavencode(samples), error)) return false;
    }
    return true;
}

}  // namespace

// Returns 1 on success and 0 on failure with error set. The || chain stops at the first step that
// fails, so later steps do not run.
int assetgenerate(const AssetOptions& o, std::string& error) {
    std::map<std::string, VoxelGrid> models;
    if (!buildmodels(o, models, error) || !buildimages(o, error) || !buildsounds(o, error)) return 0;
    // Both sheets are optional, and an empty path means that one is not wanted. The drawing is
    // skipped only if neither is.
    if (o.sheet.empty() && o.smallsheet.empty()) return 1;
    RgbaImage sheet = drawcontactsheet(models);
    if (!o.sheet.empty() && !pngwrite(o.sheet, sheet, error)) return 0;
    // Made from the same drawing as the large sheet, and written even if that one was not asked
    // for.
    if (!o.smallsheet.empty() && !pngwrite(o.smallsheet, shrinkimage(sheet, 2), error)) return 0;
    return 1;
}
