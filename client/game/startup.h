// Start-up of the client game: the model table, the HUD images and the renderer.
#pragma once
#include <cstdint>

struct ClientGame;
struct Image;

constexpr int MODEL_TEAM_BLUE = 0x38386C, MODEL_TEAM_GREEN = 0x286C28;  // replace pure black

// Loads the 33 models into g.models (team recolouring, held-item pivots) and checks the
// body parts' sizes. Returns 1, or 0 with *error set to the message to end with.
int loadmodels(ClientGame& g, const char** error);
// Reads a PNG of exactly width x height into im; im stays absent when the file is missing
// or cannot be decoded.
void loadimage(const char* path, Image& im, int width, int height);
void freeimage(Image& im);
// The HUD images of png/ (three copies of the icon, two recoloured) and the gunsights.
void loadimages(ClientGame& g);
// Creates the renderer and its tables: 0, or -1 when the processor lacks a feature.
int rendererstart(ClientGame& g, uint32_t cpuflags);
// Face shades, ray spacing 1 and the default model tint.
void rendererdefaults(ClientGame& g);
// Frees the images, the models and the falling pieces' models (also run by the state's
// destructor).
void freeassets(ClientGame& g);
// The model file of a list name: "kv6/" + name without a trailing "_X" + ".kv6".
void modelpath(const char* name, char* out, int size);
