// BRICKMIRE_INPUT replay: timed input events pushed into the SDL event queue, so that they take
// the paths of real devices (key-event ring, keydown, mouse globals), plus screenshots and quit.
//
// File format: one event per line, "TIME COMMAND ARGUMENTS", fields separated by blanks.
//   TIME   milliseconds of replay time after the first window-message pump (input ready, before
//          the map download), or "+N": N milliseconds after the previous event. Times never
//          decrease. Replay time follows the wall clock with four exceptions that keep the
//          timeline in step with a slow client: one pump (about one frame) adds at most 100 ms,
//          the time stands still while key presses wait unread in the game's key-event ring (the
//          game reads one per frame), while a screenshot that is due waits for the first frame
//          the window shows, and during a "wait game".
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
//   wait game          holds the timeline until the game's frames run (the map download is over)
// Blank lines and lines whose first non-blank character is '#' are ignored.
// Example:  "500 key down 0x11", "+800 key up 0x11", "+100 screenshot shot.png", "+10 quit".
#include "client/platform/replay.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/platform/keycodes.h"

namespace {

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
    } else if (command == "wait") {
        in >> a;
        if (a != "game") {
            why = "expected \"wait game\"";
            return 0;
        }
        ev.kind = REPLAY_WAITGAME;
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
    r.clockms = 0;
    r.lastwallms = -1;
    r.waitinggame = 0;
    return 1;
}
