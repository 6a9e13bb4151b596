// Internal to the platform layer: taking events from the SDL queue into the platform state.
#pragma once
#include <SDL2/SDL_events.h>

struct Platform;

// Applies one SDL event: window state, the key-event ring and modifiers, the device buffers
// that the polls read. A close request is only noted; the next pump carries it out.
void handleevent(Platform& p, const SDL_Event& e);
// Runs the replay, then takes every waiting event from the SDL queue through handleevent.
void drainevents(Platform& p);
// Window activation changes: the devices follow the active flag and the modifiers are forgotten.
void setactive(Platform& p, int active);
