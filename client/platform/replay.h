// The automation of BRICKMIRE_INPUT: a file of timed input events, screenshots and a quit,
// replayed into the SDL event queue (playback.h) so that they take the same paths as real
// devices. The file format is described at the top of replay.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum ReplayKind {
    REPLAY_KEYDOWN, REPLAY_KEYUP, REPLAY_TEXT, REPLAY_MOTION, REPLAY_BUTTONDOWN, REPLAY_BUTTONUP,
    REPLAY_WHEEL, REPLAY_SCREENSHOT, REPLAY_QUIT, REPLAY_WAITGAME,
};

struct ReplayEvent {
    int64_t atms = 0;     // milliseconds of replay time (see InputReplay::clockms)
    ReplayKind kind = REPLAY_QUIT;
    int a = 0, b = 0;     // key code / button / dx, dy / wheel steps
    std::string text;     // typed text or screenshot file name
};

constexpr int64_t REPLAY_MAXSTEP_MS = 100;  // the most replay time one pump may add

struct InputReplay {
    int enabled = 0;                 // 1 while a BRICKMIRE_INPUT file drives the game
    std::vector<ReplayEvent> events;
    size_t next = 0;                 // first event not yet replayed
    // Replay time: it follows the wall clock, but advances at most REPLAY_MAXSTEP_MS per pump and
    // stands still while the game has typed keys left unread, a screenshot waits for the first
    // shown frame or a "wait game" holds it, so that a slow or stalled client sees every hold
    // and gap as long as the file says, in frames too.
    int64_t clockms = 0;
    int64_t lastwallms = -1;         // wall clock at the previous pump; -1 before the first
    int waitinggame = 0;             // a "wait game" holds the timeline until the game's frames run
};

// Parses a replay file's text. 1 on success; 0 with a message naming the line in `error`.
int replayparse(const std::string& text, std::vector<ReplayEvent>& out, std::string& error);
// Reads the file named by BRICKMIRE_INPUT when set. 1 when there is none or it was read; 0 (with a
// line on stderr) when it cannot be read or parsed.
int replayload(InputReplay& r);
