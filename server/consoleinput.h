// The server's standard input: one buffer owns every byte read from it, so the start-up
// dialogue (blocking, scanf-like patterns) and the running console (raw keys, polled)
// never lose input to each other. A terminal runs in non-canonical mode without echo while
// the main loop polls it, and is restored on every way out.
#pragma once
#include <termios.h>

struct ConsoleInput {
    int fd = 0;
    bool tty = false;          // fd is a terminal
    bool raw = false;          // terminal currently in key mode
    bool eof = false;          // end of input seen: no more reading
    struct termios saved {};   // terminal settings to restore
    unsigned char buf[512];
    int head = 0, tail = 0;    // buffered bytes are buf[head..tail)
    const volatile int* stop = nullptr;  // set by a signal: blocking reads give up
};

void consoleinputinit(ConsoleInput& in, int fd, const volatile int* stop);

// Blocking byte read for the dialogue; -1 at end of input (or when stopped).
int consolegetc(ConsoleInput& in);
// Look at the next byte without taking it; -1 at end of input.
int consolepeekc(ConsoleInput& in);

// Scanf-like readers of the dialogue. Each skips leading white space first.
// A word of up to `max` characters from [ a-zA-Z0-9]: 1 when read, 0 when the next
// character is not in the set (the rest of that line is discarded), -1 at end of input.
int consolereadname(ConsoleInput& in, char* out, int max);
// A number as %i reads it (decimal, 0x hexadecimal, 0 octal): 1 read, 0 not a number
// (the rest of the line is discarded), -1 at end of input. Out-of-range values give 0.
int consolereadint(ConsoleInput& in, int& value);
// One word of non-blank characters, at most `max` kept (the rest of the word is dropped).
int consolereadword(ConsoleInput& in, char* out, int max);

// Key mode for the main loop: non-canonical, no echo, signals still delivered.
void consolerawmode(ConsoleInput& in, bool on);
// True when a key byte is ready without blocking (reads what has arrived).
bool consolekeywaiting(ConsoleInput& in);
// Next key byte; call only after consolekeywaiting gave true.
int consolereadkey(ConsoleInput& in);
// The "pause" of a failed start-up: on a terminal, prompt and wait for one key.
void consolepause(ConsoleInput& in);
