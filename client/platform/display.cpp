// The window and the display: a window of xres x yres titled "Brickmire" (or desktop full
// screen with the frame scaled, aspect kept), a system-memory drawing surface (xres | 1) x yres
// pixels of 0x00RRGGBB, shown through a streaming ARGB8888 texture without waiting for the display.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "client/platform/platform.h"
#include "client/platform/release.h"

namespace {

constexpr int MAXDIMENSION = 16384;

void displayfailure(Platform& p, const char* caption, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, 0xFFFFFFFFul);
    showmessage(p, caption ? caption : text, text);
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    releasedisplay(p);
}

int createtexture(Platform& p) {
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  p.xres, p.yres);
    return p.texture != nullptr;
}

// A window as large as the desktop does not fit once the title bar is added: shrink it, aspect
// kept, into the desktop's usable area less the frame the window manager draws, and centre it.
void fitwindow(Platform& p) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(p.window), &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(p.window, &top, &left, &bottom, &right);
    int roomw = usable.w - left - right, roomh = usable.h - top - bottom;
    if (roomw < 1 || roomh < 1 || (p.xres <= roomw && p.yres <= roomh)) return;
    double scale = std::min(double(roomw) / p.xres, double(roomh) / p.yres);
    int w = std::max(1, int(p.xres * scale)), h = std::max(1, int(p.yres * scale));
    SDL_SetWindowSize(p.window, w, h);
    SDL_SetWindowPosition(p.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

}  // namespace

int createwindow(Platform& p) {
    if (p.xres < 1 || p.yres < 1 || p.xres > MAXDIMENSION || p.yres > MAXDIMENSION) {
        std::fprintf(stderr, "window size %d x %d is not usable\n", p.xres, p.yres);
        return 0;
    }
    if (!p.sdlvideo) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "no display: %s\n", SDL_GetError());
            return 0;
        }
        p.sdlvideo = 1;
    }
    // Resizable and centred; the frame keeps its xres x yres and is scaled into the window.
    p.window = SDL_CreateWindow("Brickmire", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, p.xres, p.yres,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!p.window) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        destroywindow(p);
        return 0;
    }
    fitwindow(p);
    return 1;
}

void destroywindow(Platform& p) {
    if (p.window) SDL_DestroyWindow(p.window);
    p.window = nullptr;
    if (p.sdlvideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    p.sdlvideo = 0;
}

int initdisplay(Platform& p) {
    // Full screen first, so that the renderer starts with the window's final size.
    if (p.fullscreen && SDL_SetWindowFullscreen(p.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        displayfailure(p, nullptr, "initdirectdraw failed: 0x%lx");
        return 0;
    }
    // No vsync: presenting never waits for the display; a slow display costs frames, not time.
    p.renderer = SDL_CreateRenderer(p.window, -1, 0);
    if (!p.renderer) {
        displayfailure(p, "ERROR", "initdirectdraw failed: 0x%08lx");
        return 0;
    }
    // The logical size scales the frame to the window with its aspect kept (bars beside it).
    SDL_RenderSetLogicalSize(p.renderer, p.xres, p.yres);
    if (!createtexture(p)) {
        displayfailure(p, "ERROR", "initdirectdraw failed: 0x%08lx");
        return 0;
    }
    p.surfacewidth = p.xres | 1;
    try {
        p.surface.assign(static_cast<size_t>(p.surfacewidth) * p.yres, 0);
    } catch (const std::bad_alloc&) {
        releasedisplay(p);
        return 0;
    }
    return 1;
}

void releasedisplay(Platform& p) {
    p.locked = 0;
    if (p.texture) SDL_DestroyTexture(p.texture);
    if (p.renderer) SDL_DestroyRenderer(p.renderer);
    p.texture = nullptr;
    p.renderer = nullptr;
    p.surface.clear();
    p.surface.shrink_to_fit();
    p.surfacewidth = 0;
}

int lockframe(Platform& p, uint32_t** pixels, int* pitch) {
    unlockframe(p);
    if (!p.renderer || p.surface.empty() || p.minimised) return 0;
    *pixels = p.surface.data();
    *pitch = p.surfacewidth * 4;
    p.locked = 1;
    return 1;
}

void unlockframe(Platform& p) { p.locked = 0; }

void presentframe(Platform& p) {
    if (!p.renderer || p.surface.empty() || p.minimised) return;
    // A lost device takes its textures along: make a new one, and drop this frame if that fails.
    if (!p.texture && !createtexture(p)) return;
    if (SDL_UpdateTexture(p.texture, nullptr, p.surface.data(), p.surfacewidth * 4) != 0) return;
    SDL_RenderClear(p.renderer);
    if (SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr) != 0) return;
    SDL_RenderPresent(p.renderer);
    p.frameshown = 1;
}
