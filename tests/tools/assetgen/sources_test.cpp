// The design readers and the generator as a whole: bad designs are refused with their line,
// and two runs (and the build's own copies) are byte for byte the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/assetgen/generatedassets.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/modelsource.h"
#include "tools/assetgen/soundsynth.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

// Paths are relative, so one list serves the fixture's folder, the second run and the build's
// copies.
std::vector<std::string> generatedfiles() {
    std::vector<std::string> files;
    for (const ModelSpec& m : MODEL_FILES) files.push_back(std::string("kv6/") + m.name + ".kv6");
    for (const char* i : IMAGE_FILES) files.push_back(std::string("png/") + i + ".png");
    for (const char* s : SOUND_FILES) files.push_back(std::string("wav/") + s + ".wav");
    return files;
}

// A private temporary folder as a path to build names on.
struct Scratch {
    // Has to stay declared before path: members are initialised in the order of declaration, and
    // path is taken from folder.
    TempFolder folder;
    fs::path path;
    explicit Scratch(const std::string& tag) : folder("brickmire-assetgen-" + tag), path(folder.path()) {}
};

}  // namespace

TEST(ModelSource, ParsesCommandsInOrder) {
    VoxelGrid g;
    std::string error;
    // The grid covers layer z 1 with one text row per y: in the first, "_" clears x 0, "b" paints
    // x 1 and "." leaves x 2 as the box made it. The second row paints b at x 2, which the mirror
    // then overwrites with the a at x 0.
    ASSERT_TRUE(modelparse("size 3 2 2\npivot 1.5 1 2\ncolour a 102030 x\ncolour b 000000 team\n"
                           "box 0 0 0 2 1 1 a   # everything\n"
                           "grid z 1 1\n_b.\n..b\nmirror x\n",
                           g, error)) << error;
    EXPECT_EQ(g.xpiv, 1.5f);
    // Layer z 0 lies outside the grid, so the box's colour survives.
    EXPECT_EQ(g.at(0, 0, 0), CELL_SOLID | 0x102030);
    EXPECT_EQ(g.at(0, 0, 1), 0u);               // carved by the grid
    EXPECT_EQ(g.at(1, 0, 1), CELL_SOLID);       // pure black stays solid
    EXPECT_EQ(g.at(2, 0, 1), 0u);               // mirrored from x 0
    EXPECT_EQ(g.at(2, 1, 1), CELL_SOLID | 0x102030);  // mirror copies only the low half onto the high half
}

TEST(ModelSource, RefusesBadDesignsNamingTheLine) {
    // Lines count from 1 and include every row of a grid: in the fourth design the short row "a"
    // is the fifth line of text. Messages are matched as substrings, so some rows leave the line
    // number out.
    const std::pair<const char*, const char*> bad[] = {
        {"colour a 112233 x\nbox 0 0 0 0 0 0 a\n", "line 2: 'size' must come first"},
        {"size 2 2 2\nbox 0 0 0 1 1 1 q\n", "line 2: colour 'q' is not in the legend"},
        {"size 2 2 2\ncolour a 112233 x\nbox 0 0 0 2 1 1 a\n", "line 3: corner outside the model"},
        {"size 2 2 2\ncolour a 112233 x\ngrid z 0 0\naa\na\n", "line 5: grid row has 1 characters, expected 2"},
        {"size 2 2 2\ncolour a 112233 x\ngrid z 0 0\naa\n", "grid ends early"},
        {"size 2 2 2\ncolour . 112233 x\n", "colour needs one character"},
        {"size 2 2 2\ncolour a -12345 x\n", "line 2: colour value is not hexadecimal"},
        {"size 2 2 2\nspin 1\n", "line 2: unknown command 'spin'"},
        {"size 0 2 2\n", "size needs three numbers"},
    };
    for (auto [text, message] : bad) {
        // A fresh grid and error for each row, so nothing left by one design can satisfy the next.
        VoxelGrid g;
        std::string error;
        EXPECT_FALSE(modelparse(text, g, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << "got: " << error;
    }
}

TEST(SoundRecipe, RefusesBadRecipesNamingTheLine) {
    // The rows cover structure (a layer before any sound, a sound without layers), unknown words,
    // unreadable values and numbers out of range.
    const std::pair<const char*, const char*> bad[] = {
        {"tone at 0\n", "line 1: layer before any sound"},
        {"sound a length 0.5 peak -0.5\ntone\n", "line 1: peak may not exceed -1 dBFS"},
        {"sound a length 0.5\nhum at 0\n", "line 2: unknown layer 'hum'"},
        {"sound a length 0.5\ntone wave pulse\n", "line 2: bad value for 'wave'"},
        {"sound a length 0.5\ntone freq high\n", "line 2: bad value for 'freq'"},
        {"sound a length 20\ntone\n", "length must lie between"},
        {"sound a length 0.5\n", "sound a has no layers"},
    };
    for (auto [text, message] : bad) {
        std::vector<SoundRecipe> recipes;
        std::string error;
        EXPECT_FALSE(soundparse(text, recipes, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << "got: " << error;
    }
}

TEST(Generator, RefusesDesignsTheClientWouldReject) {
    // Both designs are well formed, with boxes inside their sizes. The head is 5 levels high where
    // the client requires 6, and the SMG is pure black, which the client would repaint because the
    // name ends in G.
    const std::pair<const char*, const char*> bad[] = {
        {"PLAYERHEAD", "size 6 6 5\ncolour a 000000 x\nbox 0 0 0 5 5 4 a\n"},
        {"SMG", "size 2 2 2\ncolour a 000000 x\nbox 0 0 0 1 1 1 a\n"},
    };
    for (auto [model, design] : bad) {
        // Each row starts from a new copy of the real sources with one design replaced, so the
        // complaint can only concern that model.
        Scratch copy("bad");
        // The recursive copy creates the assets folder itself but not a missing parent.
        fs::create_directories(copy.path);
        fs::copy(ASSET_SOURCES, copy.path / "assets", fs::copy_options::recursive);
        // The temporary stream is closed at the end of this statement, so the design is completely
        // on disk before the generator reads it. Opening it also empties the copied file.
        std::ofstream(copy.path / "assets/models" / (std::string(model) + ".txt")) << design;
        std::string error;
        // The result is 0 on failure and 1 on success.
        EXPECT_EQ(assetgenerate({(copy.path / "assets").string(), (copy.path / "out").string(), {}, {}}, error), 0);
        // Searching from position 0 with rfind tests for a prefix: the message has to begin with
        // the model's name.
        EXPECT_EQ(error.rfind(model, 0), 0u) << error;
    }
}

// A second run, and the copies the build made in its bin folder, equal the fixture's run.
TEST(Generator, RunsAreRepeatableByteForByte) {
    Scratch second("again");
    std::string error;
    // Stops here on failure, as comparing files would then say nothing about repeatability. This
    // run also asks for the sheet, which the refusal test leaves empty.
    ASSERT_EQ(assetgenerate({ASSET_SOURCES, second.path.string(), (second.path / "sheet.png").string(), {}}, error), 1) << error;
    EXPECT_TRUE(fs::exists(second.path / "sheet.png"));
    for (const std::string& file : generatedfiles()) {
        std::vector<uint8_t> first = readbytes(generatedfolder() + "/" + file);
        // Two empty reads would compare equal, so the first must hold something before equality
        // means anything.
        EXPECT_FALSE(first.empty()) << file;
        EXPECT_EQ(first, readbytes((second.path / file).string())) << file << " differs between runs";
        EXPECT_EQ(first, readbytes(std::string(BUILD_ASSETS) + "/" + file)) << file << " in the build is stale or missing";
    }
}
