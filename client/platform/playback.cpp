// Playing a loaded BRICKMIRE_INPUT replay: each event whose time has come is pushed into the
// SDL event queue the way its device would deliver it (typed text as key presses on a US
// layout), screenshots are written and the quit is requested.
#include "client/platform/playback.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>

#include "client/platform/platform.h"
#include "client/platform/pushevents.h"

namespace {

// US layout: the character each key types, without and with Shift.
struct TypedKey { int key; char plain; char shifted; };
constexpr TypedKey TYPEDKEYS[] = {
    {KEY_1, '1', '!'}, {KEY_2, '2', '@'}, {KEY_3, '3', '#'}, {KEY_4, '4', '$'}, {KEY_5, '5', '%'},
    {KEY_6, '6', '^'}, {KEY_7, '7', '&'}, {KEY_8, '8', '*'}, {KEY_9, '9', '('}, {KEY_0, '0', ')'},
    {KEY_MINUS, '-', '_'}, {KEY_EQUALS, '=', '+'}, {KEY_Q, 'q', 'Q'}, {KEY_W, 'w', 'W'},
    {KEY_E, 'e', 'E'}, {KEY_R, 'r', 'R'}, {KEY_T, 't', 'T'}, {KEY_Y, 'y', 'Y'}, {KEY_U, 'u', 'U'},
    {KEY_I, 'i', 'I'}, {KEY_O, 'o', 'O'}, {KEY_P, 'p', 'P'}, {KEY_LBRACKET, '[', '{'},
    {KEY_RBRACKET, ']', '}'}, {KEY_A, 'a', 'A'}, {KEY_S, 's', 'S'}, {KEY_D, 'd', 'D'},
    {KEY_F, 'f', 'F'}, {KEY_G, 'g', 'G'}, {KEY_H, 'h', 'H'}, {KEY_J, 'j', 'J'}, {KEY_K, 'k', 'K'},
    {KEY_L, 'l', 'L'}, {KEY_SEMICOLON, ';', ':'}, {KEY_APOSTROPHE, '\'', '"'}, {KEY_GRAVE, '`', '~'},
    {KEY_BACKSLASH, '\\', '|'}, {KEY_Z, 'z', 'Z'}, {KEY_X, 'x', 'X'}, {KEY_C, 'c', 'C'},
    {KEY_V, 'v', 'V'}, {KEY_B, 'b', 'B'}, {KEY_N, 'n', 'N'}, {KEY_M, 'm', 'M'},
    {KEY_COMMA, ',', '<'}, {KEY_PERIOD, '.', '>'}, {KEY_SLASH, '/', '?'}, {KEY_SPACE, ' ', ' '},
};

// SDL button index by our button number 1..4.
constexpr int SDLBUTTON[5] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};

int64_t nowms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void pushkey(Platform& p, int key, int down) { pushkeyevent(p.window, keytoscancode(key), down); }

void pushcharacter(Platform& p, unsigned char c) {
    int key = 0, shifted = 0;
    for (const TypedKey& t : TYPEDKEYS) {
        if (t.plain == static_cast<char>(c) || t.shifted == static_cast<char>(c)) {
            key = t.key;
            shifted = t.plain != static_cast<char>(c);
            break;
        }
    }
    if (shifted) pushkey(p, KEY_LSHIFT, 1);
    if (key) pushkey(p, key, 1);
    const char text[2] = {static_cast<char>(c), 0};
    pushtextevent(p.window, text);
    if (key) pushkey(p, key, 0);
    if (shifted) pushkey(p, KEY_LSHIFT, 0);
}

void replayevent(Platform& p, const ReplayEvent& ev) {
    switch (ev.kind) {
    case REPLAY_KEYDOWN:
    case REPLAY_KEYUP: pushkey(p, ev.a, ev.kind == REPLAY_KEYDOWN); break;
    case REPLAY_TEXT:
        for (size_t i = 0; i < ev.text.size(); i++) {
            unsigned char c = static_cast<unsigned char>(ev.text[i]);
            if (c < 0x80) {
                pushcharacter(p, c);
                continue;
            }
            // A character beyond ASCII has no key on the layout: its UTF-8 bytes go as one text.
            size_t end = i + 1;
            while (end < ev.text.size() && (static_cast<unsigned char>(ev.text[end]) & 0xC0) == 0x80) end++;
            pushtextevent(p.window, ev.text.substr(i, end - i).c_str());
            i = end - 1;
        }
        break;
    case REPLAY_MOTION: pushmotionevent(p.window, ev.a, ev.b); break;
    case REPLAY_BUTTONDOWN:
    case REPLAY_BUTTONUP: pushbuttonevent(p.window, SDLBUTTON[ev.a], ev.kind == REPLAY_BUTTONDOWN); break;
    case REPLAY_WHEEL: pushwheelevent(p.window, ev.a); break;
    case REPLAY_SCREENSHOT:
        if (!writescreenshot(p, ev.text.c_str()))
            std::fprintf(stderr, "screenshot %s could not be written\n", ev.text.c_str());
        break;
    case REPLAY_QUIT: requestquit(p); break;
    case REPLAY_WAITGAME: p.replay.waitinggame = !p.framesrunning; break;
    }
}

}  // namespace

void replaystep(Platform& p) {
    InputReplay& r = p.replay;
    if (!r.enabled || r.next >= r.events.size()) return;
    int64_t now = nowms();
    int64_t step = r.lastwallms < 0 ? 0 : now - r.lastwallms;
    r.lastwallms = now;
    if (r.waitinggame && p.framesrunning) r.waitinggame = 0;
    // A screenshot before the first shown frame would be a black picture of nothing the game
    // drew (a slow start-up or a slow server): the timeline waits for that frame.
    auto shotwaits = [&] {
        return !p.frameshown && r.events[r.next].kind == REPLAY_SCREENSHOT && r.events[r.next].atms <= r.clockms;
    };
    // Unread key presses mean the game has not yet had the frames to see what was pushed:
    // the next events wait for it, so a key is never released before the game read its press.
    int held = r.waitinggame || p.keyread != p.keywrite || shotwaits();
    if (!held) r.clockms += step < REPLAY_MAXSTEP_MS ? step : REPLAY_MAXSTEP_MS;
    while (r.next < r.events.size() && !r.waitinggame && r.events[r.next].atms <= r.clockms && !shotwaits())
        replayevent(p, r.events[r.next++]);
}
