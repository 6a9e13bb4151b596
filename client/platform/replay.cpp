// BRICKMIRE_INPUT replay: timed input events pushed into the SDL event queue, so that they take
// the paths of real devices (key-event ring, keydown, mouse globals), plus screenshots and quit.
//
// File format: one event per line, "TIME COMMAND ARGUMENTS", fields separated by blanks.
//   TIME   milliseconds after the first window-message pump (input ready, before the map
//          download), or "+N": N milliseconds after the previous event. Times never decrease.
//   key down CODE | key up CODE   a key by its set-1 code, decimal or 0x hex (extended + 0x80)
//   text STRING        types the rest of the line (UTF-8): per ASCII character a key press (with
//                      left Shift for shifted characters on a US layout), the character, the
//                      release; other characters arrive as text alone (Latin-1 ones reach the ring)
//   motion DX DY       relative mouse motion in counts (y grows downwards)
//   button down N | button up N   mouse button N: 1 left, 2 right, 3 middle, 4 fourth
//   wheel N            N wheel notches, positive away from the user
//   screenshot FILE    writes the shown frame (xres x yres) as a PNG file; a relative name is
//                      taken from the folder the program was started in
//   quit               asks the window to close, as the game's requestquit does
// Blank lines and lines whose first non-blank character is '#' are ignored.
// Example:  "500 key down 0x11", "+800 key up 0x11", "+100 screenshot shot.png", "+10 quit".
#include "client/platform/replay.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

int parsenumber(const std::string& word, int& out) {
    if (word.empty()) return 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 0);
    if (*end || v < -1000000 || v > 1000000) return 0;
    out = static_cast<int>(v);
    return 1;
}

int parseline(std::istringstream& in, ReplayEvent& ev, std::string& why) {
    std::string command, a, b;
    in >> command;
    if (command == "key" || command == "button") {
        in >> a >> b;
        int n = 0;
        if ((a != "down" && a != "up") || !parsenumber(b, n)) {
            why = "expected \"" + command + " down|up NUMBER\"";
            return 0;
        }
        if (command == "key" && (n < 1 || n > 255 || keytoscancode(n) == 0)) {
            why = "no key has the code " + b;
            return 0;
        }
        if (command == "button" && (n < 1 || n > 4)) {
            why = "buttons are 1 to 4";
            return 0;
        }
        ev.a = n;
        if (command == "key") ev.kind = a == "down" ? REPLAY_KEYDOWN : REPLAY_KEYUP;
        else ev.kind = a == "down" ? REPLAY_BUTTONDOWN : REPLAY_BUTTONUP;
    } else if (command == "motion") {
        in >> a >> b;
        if (!parsenumber(a, ev.a) || !parsenumber(b, ev.b)) {
            why = "expected \"motion DX DY\"";
            return 0;
        }
        ev.kind = REPLAY_MOTION;
    } else if (command == "wheel") {
        in >> a;
        if (!parsenumber(a, ev.a)) {
            why = "expected \"wheel N\"";
            return 0;
        }
        ev.kind = REPLAY_WHEEL;
    } else if (command == "text" || command == "screenshot") {
        std::getline(in >> std::ws, ev.text);
        if (ev.text.empty()) {
            why = "expected \"" + command + (command == "text" ? " STRING\"" : " FILE\"");
            return 0;
        }
        ev.kind = command == "text" ? REPLAY_TEXT : REPLAY_SCREENSHOT;
    } else if (command == "quit") {
        ev.kind = REPLAY_QUIT;
    } else {
        why = "unknown command \"" + command + "\"";
        return 0;
    }
    std::string rest;
    if (ev.kind != REPLAY_TEXT && ev.kind != REPLAY_SCREENSHOT && (in >> rest)) {
        why = "unexpected \"" + rest + "\"";
        return 0;
    }
    return 1;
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
    }
}

}  // namespace

int replayparse(const std::string& text, std::vector<ReplayEvent>& out, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int64_t last = 0;
    for (int number = 1; std::getline(lines, line); number++) {
        std::istringstream in(line);
        std::string time;
        if (!(in >> time) || time[0] == '#') continue;
        ReplayEvent ev;
        std::string why;
        int relative = time[0] == '+';
        char* end = nullptr;
        long long t = std::strtoll(time.c_str() + relative, &end, 10);
        if (*end || end == time.c_str() + relative || t < 0) {
            why = "bad time \"" + time + "\"";
        } else {
            ev.atms = relative ? last + t : t;
            if (ev.atms < last) why = "time goes backwards";
            else parseline(in, ev, why);
        }
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return 0;
        }
        last = ev.atms;
        out.push_back(std::move(ev));
    }
    return 1;
}

int replayload(InputReplay& r) {
    const char* name = std::getenv("BRICKMIRE_INPUT");
    if (!name || !*name) return 1;
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "BRICKMIRE_INPUT: cannot read %s\n", name);
        return 0;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    r.events.clear();
    if (!replayparse(text.str(), r.events, error)) {
        std::fprintf(stderr, "BRICKMIRE_INPUT: %s: %s\n", name, error.c_str());
        return 0;
    }
    // The game moves into its program's folder while starting; screenshot names stay relative
    // to the folder the program was started in.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd))
        for (ReplayEvent& ev : r.events)
            if (ev.kind == REPLAY_SCREENSHOT && ev.text[0] != '/') ev.text = std::string(cwd) + "/" + ev.text;
    r.enabled = 1;
    r.next = 0;
    r.startms = -1;
    return 1;
}

void replaystep(Platform& p) {
    InputReplay& r = p.replay;
    if (!r.enabled || r.next >= r.events.size()) return;
    int64_t now = nowms();
    if (r.startms < 0) r.startms = now;
    while (r.next < r.events.size() && r.events[r.next].atms <= now - r.startms)
        replayevent(p, r.events[r.next++]);
}
