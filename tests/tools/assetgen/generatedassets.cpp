// Generates the assets once per process (each test runs in its own process under ctest).
#include "tests/tools/assetgen/generatedassets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "client/render/renderer.h"
#include "tools/assetgen/assetgen.h"
#include "tests/support/tempfolder.h"

namespace {

// One run of the generator into a private temporary folder, shared by every test.
struct Folder {
    TempFolder folder{"brickmire-assetgen"};
    std::string path = folder.path();
    Folder() {
        std::string error;
        if (!folder.ok()) ADD_FAILURE() << "no temporary folder";
        else if (!assetgenerate({ASSET_SOURCES, path, {}, {}}, error)) ADD_FAILURE() << error;
    }
};

}  // namespace

const std::string& generatedfolder() {
    static Folder folder;
    return folder.path;
}

std::vector<uint8_t> readbytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

LoadedModel::LoadedModel(const std::string& name) {
    const char* reason = nullptr;
    model = loadkv6((generatedfolder() + "/kv6/" + name + ".kv6").c_str(), &reason);
    if (!model) ADD_FAILURE() << name << ": " << (reason ? reason : "refused");
}

LoadedModel::~LoadedModel() {
    if (model) freekv6(model);
}

std::vector<VoxelAt> voxelsof(const KV6Model& m) {
    std::vector<VoxelAt> out;
    const KV6Voxel* v = m.voxels;
    for (int x = 0; x < m.xsiz; x++)
        for (int y = 0; y < m.ysiz; y++)
            for (int k = 0; k < m.ylen[x * m.ysiz + y]; k++, v++) out.push_back({x, y, v->z, v});
    return out;
}
