// The asset build: reads the designs in assets/ and writes kv6/, png/ and wav/ into an output
// folder (the build's bin/), plus optionally the models' contact sheet.
#pragma once
#include <string>

// The model files the client loads, and the sizes the client insists on for the body parts.
struct ModelSpec {
    const char* name;
    int xsiz, ysiz, zsiz;  // 0: any size
};
extern const ModelSpec MODEL_FILES[17];
extern const char* const IMAGE_FILES[5];
extern const char* const SOUND_FILES[30];

struct AssetOptions {
    std::string assets;  // folder with models/ and sounds.txt
    std::string out;     // receives kv6/, png/, wav/
    std::string sheet;   // contact sheet PNG; empty: none
    std::string smallsheet;  // half-size copy of the sheet; empty: none
};

// Writes every asset. Returns 1 on success, 0 with the reason in error.
int assetgenerate(const AssetOptions& options, std::string& error);
