// Events pushed into the SDL queue in the shape the devices deliver them, for a window (or none):
// the replay of BRICKMIRE_INPUT uses them, and so can tests and benchmarks.
#pragma once

struct SDL_Window;

void pushkeyevent(SDL_Window* w, int sdlscancode, int down, int repeat = 0);
void pushtextevent(SDL_Window* w, const char* utf8);  // at most 31 bytes are sent
void pushmotionevent(SDL_Window* w, int dx, int dy);
void pushbuttonevent(SDL_Window* w, int sdlbutton, int down);
void pushwheelevent(SDL_Window* w, int steps);         // positive away from the user
void pushwindowevent(SDL_Window* w, int sdlwindowevent);
