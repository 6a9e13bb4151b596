// The X window id of the stand-in's SDL window, kept apart from the platform headers because
// the X headers that SDL_syswm.h pulls in define a KeyCode of their own.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "tests/client/platform/standins.h"

unsigned long standinxwindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}
