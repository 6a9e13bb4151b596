// Internal to the platform layer: message boxes that never hang an unattended run.
#pragma once

struct SDL_Window;

// Prints the text on stderr and shows it in a box with the caption, owned by `owner` (or none),
// unless no display exists or a BRICKMIRE_INPUT replay drives the run.
void messagebox(const char* caption, const char* text, SDL_Window* owner);
