// Messages and the fatal exit. A message always goes to stderr; it is shown in a box too unless
// nobody could answer it (no display, or a BRICKMIRE_INPUT replay driving an unattended run).
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/platform/message.h"
#include "client/platform/platform.h"
#include "client/platform/release.h"

namespace {

int isset(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

int hasdisplay() {
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return 0;
    return isset("DISPLAY") || isset("WAYLAND_DISPLAY");
}

}  // namespace

void messagebox(const char* caption, const char* text, SDL_Window* owner) {
    size_t n = std::strlen(text);
    std::fprintf(stderr, "%s%s", text, n && text[n - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    if (isset("BRICKMIRE_INPUT") || !hasdisplay()) return;
    if (SDL_GetRelativeMouseMode()) SDL_SetRelativeMouseMode(SDL_FALSE);  // the pointer answers the box
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, owner);
}

void showmessage(const Platform& p, const char* caption, const char* text) {
    messagebox(caption, text, p.window);
}

void fatalerror(Platform& p, const char* text) {
    unlockframe(p);
    if (text && *text) showmessage(p, "Error!", text);
    releaseplatform(p);
    releasegame(p);
    destroywindow(p);
    SDL_Quit();
    std::exit(0);
}
