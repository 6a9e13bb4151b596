// The preview of every model: a small software projection of voxel boxes (orthographic views
// from three angles, and the soldier assembled the way the client poses him and his items).
#pragma once
#include <map>
#include <string>

#include "tools/assetgen/pngwrite.h"
#include "tools/assetgen/voxelgrid.h"

// Models by name (as in kv6/); the sheet shows each from three angles, then the assembled poses.
RgbaImage drawcontactsheet(const std::map<std::string, VoxelGrid>& models);

// The same picture reduced by a whole factor (box filter), for the copy kept with the docs.
RgbaImage shrinkimage(const RgbaImage& image, int factor);
