// Keyboard and mouse: opening them, and the once-per-frame polls that apply the events buffered
// since the previous poll to keydown and the mouse globals.
#include <SDL2/SDL.h>

#include <cstdio>

#include "client/platform/events.h"
#include "client/platform/platform.h"

int initinput(Platform& p) {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "initdirectinput failed: %08lx\n", 0xFFFFFFFFul);
        showmessage(p, "ERROR", text);
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 0;
    }
    p.inputready = 1;
    p.keybuffered = p.mousebuffered = 0;
    SDL_StartTextInput();
    // Relative mode hides the cursor and reports unbounded motion; where the video driver has no
    // relative mode, motion events still carry their relative counts.
    if (p.active) SDL_SetRelativeMouseMode(SDL_TRUE);
    return 1;
}

void releaseinput(Platform& p) {
    if (!p.inputready) return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    p.inputready = 0;
    p.keybuffered = p.mousebuffered = 0;
}

int pollkeyboard(Platform& p) {
    drainevents(p);
    p.keyboardpolled = 1;
    if (!p.inputready || !p.active) {
        // The keyboard is not acquired: acquiring fails until the window is active again.
        p.modifierflags = 0;
        return 0;
    }
    int n = p.keybuffered;
    for (int i = 0; i < n; i++) p.keydown[p.keybuffer[i].key] = p.keybuffer[i].down;
    p.keybuffered = 0;
    return n;
}

void pollmouse(Platform& p) {
    // Right after the keyboard poll the queue was just drained; asking the window system again
    // would cost a second round trip for events that can only be microseconds old.
    if (!p.keyboardpolled) drainevents(p);
    p.keyboardpolled = 0;
    if (!p.inputready || !p.active) {
        p.mousedx = p.mousedy = p.mousewheel = p.mousebuttons = 0;
        return;
    }
    p.mousedx = p.mousedy = p.mousewheel = 0;
    for (int i = 0; i < p.mousebuffered; i++) {
        const MouseDeviceEvent& e = p.mousebuffer[i];
        switch (e.axis) {
        case MOUSEEV_X: p.mousedx += e.value; break;
        case MOUSEEV_Y: p.mousedy += e.value; break;
        case MOUSEEV_WHEEL: p.mousewheel += e.value; break;
        case MOUSEEV_BUTTON:
            if (e.value) p.mousebuttons |= 1 << e.button;
            else p.mousebuttons &= ~(1 << e.button);
            break;
        }
    }
    p.mousebuffered = 0;
    if (p.reactivated) {
        p.reactivated = 0;
        p.mousebuttons = 0;
    }
}
