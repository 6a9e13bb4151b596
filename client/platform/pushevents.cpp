// Synthetic device events: SDL events filled in as the keyboard, mouse and window system fill
// them, then pushed into SDL's queue for the platform's pump and polls to take.
#include "client/platform/pushevents.h"

#include <SDL2/SDL.h>

namespace {

// A null window yields id 0, which in SDL marks an event tied to no window, so every push function
// also works without one.
Uint32 windowid(SDL_Window* w) { return w ? SDL_GetWindowID(w) : 0; }

}  // namespace

// Only the scancode identifies the key: keysym.sym and the modifiers stay zero, and pushing does
// not change SDL's own keyboard state. Code taking these events must therefore go by the scancode.
void pushkeyevent(SDL_Window* w, int sdlscancode, int down, int repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowid(w);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = static_cast<Uint8>(repeat != 0);
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sdlscancode);
    // SDL copies the event into its queue, so the local may go out of scope straight after the
    // push.
    SDL_PushEvent(&e);
}

void pushtextevent(SDL_Window* w, const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowid(w);
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

// The absolute x and y stay 0, so only the relative counts carry the movement.
void pushmotionevent(SDL_Window* w, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowid(w);
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

void pushbuttonevent(SDL_Window* w, int sdlbutton, int down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowid(w);
    e.button.button = static_cast<Uint8>(sdlbutton);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
}

void pushwheelevent(SDL_Window* w, int steps) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowid(w);
    e.wheel.y = steps;
    // NORMAL tells readers that the sign of y is not flipped.
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void pushwindowevent(SDL_Window* w, int sdlwindowevent) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowid(w);
    e.window.event = static_cast<Uint8>(sdlwindowevent);
    SDL_PushEvent(&e);
}
