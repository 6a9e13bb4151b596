// Reads a model design (assets/models/*.txt): size, pivot, a colour legend and drawing
// commands (boxes, balls, lines, character grids), executed in order into a VoxelGrid.
#pragma once
#include <string>

#include "tools/assetgen/voxelgrid.h"

// Parses the design text; on failure returns false with "line N: reason" in error.
bool modelparse(const std::string& text, VoxelGrid& grid, std::string& error);

// Reads and parses a design file; the model's name is the file name without ".txt".
bool modelload(const std::string& path, VoxelGrid& grid, std::string& error);
