// The platform state of the client (window, drawing surface, keyboard, mouse, sound) and the
// operations the client game uses; one Platform is owned by appmain and passed to the game.
#pragma once
#include <cstdint>
#include <vector>

#include "client/platform/gameentry.h"
#include "client/platform/keycodes.h"
#include "client/platform/replay.h"
#include "client/platform/sound.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

constexpr int KEYRING = 256;         // key-event ring entries (255 usable)
constexpr int INPUTBUFFER = 64;      // buffered events per input device between two polls
constexpr int EXEPATHMAX = 4096;

struct KeyDeviceEvent { uint8_t key; uint8_t down; };
enum MouseAxis { MOUSEEV_X, MOUSEEV_Y, MOUSEEV_WHEEL, MOUSEEV_BUTTON };
struct MouseDeviceEvent { uint8_t axis; uint8_t button; int32_t value; };  // button 0..3, value 1/0

struct Platform {
    // Display settings: filled by the game's init from its settings before the window exists.
    int xres = 800, yres = 600;
    int fullscreen = 0;           // 1: desktop full screen, the frame scaled with its aspect kept

    uint32_t cpuflags = 0;
    char exepath[EXEPATHMAX] = {};  // full path of the running program file

    // Keyboard: keydown by set-1 code; the ring of typed keys (bits 0-7 character, 8-15 code,
    // 16-21 modifiers when the key went down); read index == write index means empty.
    uint8_t keydown[256] = {};
    uint8_t keyreleaselater[256] = {};  // pressed and released within one poll: up at the next
    uint32_t keyevents[KEYRING] = {};
    int keyread = 0, keywrite = 0;
    uint32_t modifierflags = 0;

    // Mouse, rewritten by every pollmouse.
    int mousedx = 0, mousedy = 0, mousewheel = 0, mousebuttons = 0;
    int buttonsreleaselater = 0;  // buttons pressed and released within one poll: up at the next

    // Window state.
    int active = 1;               // 0 while minimised or without focus
    int minimised = 0;            // 1 while minimised or hidden: frames are not drawn
    int reactivated = 0;          // the next mouse poll reports no buttons
    int closepending = 0;         // the close request waits for the next pump
    int quit = 0, exitcode = 0;   // set when the window has closed
    int framesrunning = 0;        // the game's download is over and its frames run
    int frameshown = 0;           // presentframe has shown at least one frame

    // Devices: buffered events between polls, filled while draining the SDL queue.
    int inputready = 0;           // keyboard and mouse opened
    KeyDeviceEvent keybuffer[INPUTBUFFER] = {};
    int keybuffered = 0;
    MouseDeviceEvent mousebuffer[INPUTBUFFER] = {};
    int mousebuffered = 0;
    int keyboardpolled = 0;       // pollkeyboard drained the queue; the next pollmouse need not

    // Display: the system-memory drawing surface ((xres | 1) x yres) shown through a texture.
    int sdlvideo = 0;             // SDL's video subsystem is initialised
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> surface;
    int surfacewidth = 0;         // xres | 1
    int locked = 0;
    int screenshots = 0;          // F12 screenshots written in this run
    int screenshotkey = KEY_F12;  // the key that writes one (a setting of the game)
    char lastscreenshot[64] = {}; // path of the newest screenshot the key wrote

    SoundState sound;
    InputReplay replay;

    // The game this platform runs: its entry points, and its own state (created by its init,
    // released by its shutdown; the platform never looks inside).
    GameEntry entry;
    void* game = nullptr;
};

// The program entry: processor check, the game's init, window, display, sound, input, the
// game's download, then its frames until the window closes. Returns the process exit code.
int appmain(const GameEntry& game, int argc, char** argv);
// The processor feature word (CPU_* bits); 0 where CPUID is unavailable.
uint32_t cpufeatureflags();

// Window and display set-up and the message pump (appmain's steps; tests call them directly).
int createwindow(Platform& p);            // 1 / 0
int initdisplay(Platform& p);             // 1 / 0, the message already shown
int initinput(Platform& p);               // 1 / 0, the message already shown
void pumpwindowmessages(Platform& p);     // drains the event queue; handles close and quit

// Frame memory. lockframe gives the drawing surface (pixels 0x00RRGGBB, pitch in bytes);
// 0 when no frame can be drawn now (the caller skips drawing this frame).
int lockframe(Platform& p, uint32_t** pixels, int* pitch);
void unlockframe(Platform& p);
// Shows the first xres x yres pixels of the surface; a frame that cannot be shown is dropped.
void presentframe(Platform& p);
// Writes the first xres x yres pixels of the drawing surface as a PNG. 1 / 0.
int writescreenshot(const Platform& p, const char* path);

// Input. pollkeyboard applies the buffered key events to keydown and returns their number
// (0 also while the window is inactive); pollmouse rewrites the mouse globals. A key or button
// pressed and released between two polls reads as held in the next poll and as up in the one
// after, so that no press is lost; deactivation lets go of every key and button.
int pollkeyboard(Platform& p);
void pollmouse(Platform& p);
uint32_t popkeyevent(Platform& p);        // the oldest ring entry, removed; 0 when empty

// Ending. requestquit closes the window at the next pump (everything released, the game's
// shutdown, main loop ends). fatalerror prints the text (and shows it in a box captioned "Error!"
// when a display exists and no replay drives the game), releases everything, calls the game's
// shutdown and ends the process with 0; a null or empty text shows no box.
void requestquit(Platform& p);
[[noreturn]] void fatalerror(Platform& p, const char* text);
void releaseplatform(Platform& p);        // input, sound, display; each only if it exists
// A message box with the text also on stderr; stderr only without a display or under a replay.
void showmessage(const Platform& p, const char* caption, const char* text);
