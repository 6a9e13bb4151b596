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
    for (int k = 0; k < 256; k++)
        if (p.keyreleaselater[k]) p.keydown[k] = p.keyreleaselater[k] = 0;
    uint8_t pressed[256] = {};
    int n = p.keybuffered;
    for (int i = 0; i < n; i++) {
        int key = p.keybuffer[i].key;
        if (p.keybuffer[i].down) {
            p.keydown[key] = pressed[key] = 1;
            p.keyreleaselater[key] = 0;
        } else if (pressed[key]) {
            p.keyreleaselater[key] = 1;  // the press counts in this poll; the release in the next
        } else {
            p.keydown[key] = 0;
        }
    }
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
    p.mousebuttons &= ~p.buttonsreleaselater;
    p.buttonsreleaselater = 0;
    int pressed = 0;
    for (int i = 0; i < p.mousebuffered; i++) {
        const MouseDeviceEvent& e = p.mousebuffer[i];
        switch (e.axis) {
        case MOUSEEV_X: p.mousedx += e.value; break;
        case MOUSEEV_Y: p.mousedy += e.value; break;
        case MOUSEEV_WHEEL: p.mousewheel += e.value; break;
        case MOUSEEV_BUTTON: {
            int bit = 1 << e.button;
            if (e.value) {
                p.mousebuttons |= bit;
                pressed |= bit;
                p.buttonsreleaselater &= ~bit;
            } else if (pressed & bit) {
                p.buttonsreleaselater |= bit;  // a click shorter than a frame still counts once
            } else {
                p.mousebuttons &= ~bit;
            }
            break;
        }
        }
    }
    p.mousebuffered = 0;
    if (p.reactivated) {
        p.reactivated = 0;
        p.mousebuttons = p.buttonsreleaselater = 0;
    }
}
