// Taking SDL events into the platform state: window focus and minimise, the key-event ring,
// and the buffered keyboard and mouse events that the polls apply once per frame.
#include "client/platform/events.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "client/platform/keyring.h"
#include "client/platform/platform.h"
#include "client/platform/playback.h"
#include "client/platform/screenshot.h"

namespace {

constexpr int WHEELSTEP = 120;  // wheel counts per notch, the usual device resolution

// Mouse button bit numbers by SDL button index (1 left, 2 middle, 3 right, 4 first extra).
constexpr int BUTTONBIT[6] = {-1, 0, 2, 1, 3, -1};

void bufferkey(Platform& p, int key, int down) {
    if (p.keybuffered >= INPUTBUFFER) return;  // device buffer full: the event is lost
    p.keybuffer[p.keybuffered++] = {static_cast<uint8_t>(key), static_cast<uint8_t>(down)};
}

void buffermouse(Platform& p, MouseAxis axis, int button, int value) {
    if (p.mousebuffered >= INPUTBUFFER) return;
    p.mousebuffer[p.mousebuffered++] = {static_cast<uint8_t>(axis), static_cast<uint8_t>(button), value};
}

// Decodes UTF-8 text and types each character of the Latin-1 range; others have no byte.
void typetext(Platform& p, const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        unsigned c = *s++;
        if (c >= 0x80 && c < 0xC0) continue;  // a continuation byte without its lead
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= 0x3F >> extra;
        for (; extra > 0 && (*s & 0xC0) == 0x80; extra--) c = (c << 6) | (*s++ & 0x3F);
        if (extra == 0 && c < 0x100) ringcharacter(p, c);
    }
}

void keyevent(Platform& p, const SDL_KeyboardEvent& k) {
    int key = scancodetokey(k.keysym.scancode);
    if (key == 0 || !p.active) return;
    if (k.type == SDL_KEYDOWN) {
        ringkeydown(p, key);
        if (k.repeat) return;  // auto-repeat types again but is no new press
        if (key == p.screenshotkey) writenextscreenshot(p);
        bufferkey(p, key, 1);
    } else {
        ringkeyup(p, key);
        bufferkey(p, key, 0);
    }
}

void windowevent(Platform& p, const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: setactive(p, !p.minimised); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: setactive(p, 0); break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        p.minimised = 1;
        setactive(p, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        p.minimised = 0;
        setactive(p, 1);
        break;
    case SDL_WINDOWEVENT_CLOSE: p.closepending = 1; break;
    default: break;
    }
}

}  // namespace

void setactive(Platform& p, int active) {
    if (active != p.active) p.reactivated = 1;
    p.active = active;
    p.modifierflags = 0;
    if (active) {
        p.mousebuttons = 0;
    } else {
        p.keybuffered = 0;  // un-acquired devices lose what they had buffered
        p.mousebuffered = 0;
        // Releases while inactive never arrive: let go of every key now, so that none stays
        // held after the window comes back (the game sends the walk and action keys that result).
        memset(p.keydown, 0, sizeof p.keydown);
        memset(p.keyreleaselater, 0, sizeof p.keyreleaselater);
        p.mousebuttons = p.buttonsreleaselater = 0;
    }
    if (p.inputready) SDL_SetRelativeMouseMode(active ? SDL_TRUE : SDL_FALSE);
}

void handleevent(Platform& p, const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: p.closepending = 1; break;
    case SDL_WINDOWEVENT: windowevent(p, e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: keyevent(p, e.key); break;
    case SDL_TEXTINPUT:
        if (p.active) typetext(p, e.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (!p.active) break;
        if (e.motion.xrel) buffermouse(p, MOUSEEV_X, 0, e.motion.xrel);
        if (e.motion.yrel) buffermouse(p, MOUSEEV_Y, 0, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (p.active && e.button.button < 6 && BUTTONBIT[e.button.button] >= 0)
            buffermouse(p, MOUSEEV_BUTTON, BUTTONBIT[e.button.button], e.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_RENDER_DEVICE_RESET:
        if (p.texture) SDL_DestroyTexture(p.texture);
        p.texture = nullptr;  // presentframe makes a new one
        break;
    case SDL_MOUSEWHEEL:
        if (p.active && e.wheel.y) {
            int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            buffermouse(p, MOUSEEV_WHEEL, 0, steps * WHEELSTEP);
        }
        break;
    default: break;
    }
}

void drainevents(Platform& p) {
    if (!p.sdlvideo) return;
    replaystep(p);
    SDL_PumpEvents();
    SDL_Event batch[32];
    int n;
    while ((n = SDL_PeepEvents(batch, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < n; i++) handleevent(p, batch[i]);
}
