// Test fixture: the assets generated once per test process into a private folder, and
// helpers that read them back with the client's own readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/protocol/model.h"

// The folder holding kv6/, png/ and wav/ from a fresh run of the generator.
const std::string& generatedfolder();

std::vector<uint8_t> readbytes(const std::string& path);

// A model read with the renderer's loader; fails the test when it refuses the file.
struct LoadedModel {
    KV6Model* model = nullptr;
    LoadedModel() = default;
    explicit LoadedModel(const std::string& name);
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;
    ~LoadedModel();
};

// Each stored voxel of a model with its coordinates.
struct VoxelAt {
    int x, y, z;
    const KV6Voxel* voxel;
};
std::vector<VoxelAt> voxelsof(const KV6Model& m);
