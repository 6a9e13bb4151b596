// Standard input of the server: buffered bytes, dialogue readers and terminal key mode.
#include "server/consoleinput.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

void consoleinputinit(ConsoleInput& in, int fd, const volatile int* stop) {
    in = ConsoleInput{};
    in.fd = fd;
    in.tty = isatty(fd) != 0;
    in.stop = stop;
    if (in.tty) tcgetattr(fd, &in.saved);
}

// Reads what is available into the buffer; blocks when `block`. False at end of input.
static bool fill(ConsoleInput& in, bool block) {
    if (in.head < in.tail) return true;
    if (in.eof) return false;
    in.head = in.tail = 0;
    for (;;) {
        if (in.stop && *in.stop) return false;
        if (!block) {
            struct pollfd p = {in.fd, POLLIN, 0};
            int r = poll(&p, 1, 0);
            if (r <= 0) return false;
        }
        ssize_t n = read(in.fd, in.buf, sizeof in.buf);
        if (n > 0) {
            in.tail = static_cast<int>(n);
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (!block) return false;
            continue;
        }
        in.eof = true;  // end of input (or an error that will not go away)
        return false;
    }
}

int consolegetc(ConsoleInput& in) {
    if (!fill(in, true)) return -1;
    return in.buf[in.head++];
}

int consolepeekc(ConsoleInput& in) {
    if (!fill(in, true)) return -1;
    return in.buf[in.head];
}

static void skipspace(ConsoleInput& in) {
    int c;
    while ((c = consolepeekc(in)) >= 0 && isspace(c)) in.head++;
}

static void discardline(ConsoleInput& in) {
    int c;
    while ((c = consolegetc(in)) >= 0 && c != '\n') {
    }
}

static bool namechar(int c) { return c == ' ' || (c < 128 && isalnum(c)); }

int consolereadname(ConsoleInput& in, char* out, int max) {
    skipspace(in);
    int c = consolepeekc(in);
    if (c < 0) return -1;
    if (!namechar(c)) {
        discardline(in);
        return 0;
    }
    int n = 0;
    while (n < max && (c = consolepeekc(in)) >= 0 && namechar(c)) {
        out[n++] = static_cast<char>(c);
        in.head++;
    }
    out[n] = 0;
    return 1;
}

int consolereadword(ConsoleInput& in, char* out, int max) {
    skipspace(in);
    int c, n = 0;
    if (consolepeekc(in) < 0) return -1;
    while ((c = consolepeekc(in)) >= 0 && !isspace(c)) {
        if (n < max) out[n++] = static_cast<char>(c);
        in.head++;
    }
    out[n] = 0;
    return 1;
}

int consolereadint(ConsoleInput& in, int& value) {
    char word[64];
    int r = consolereadword(in, word, sizeof word - 1);
    if (r <= 0) return r;
    errno = 0;
    char* end = nullptr;
    long v = strtol(word, &end, 0);
    if (end == word || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        discardline(in);
        return 0;
    }
    // What follows the number stays for the next question, as scanf leaves it.
    int rest = static_cast<int>(end - word), len = rest;
    while (word[len]) len++;
    for (int i = len - 1; i >= rest && in.head > 0; i--) in.buf[--in.head] = static_cast<unsigned char>(word[i]);
    value = static_cast<int>(v);
    return 1;
}

// The terminal settings to put back however the process ends (an exit from deep inside,
// such as a full column pool, never returns to the loop): process-wide like the terminal.
static struct termios exitsaved;
static int exitfd = -1;

static void restoreatexit() {
    if (exitfd >= 0) tcsetattr(exitfd, TCSANOW, &exitsaved);
}

void consolerawmode(ConsoleInput& in, bool on) {
    if (!in.tty || in.raw == on) return;
    if (on) {
        if (exitfd < 0) {
            exitsaved = in.saved;
            exitfd = in.fd;
            atexit(restoreatexit);
        }
        struct termios t = in.saved;
        t.c_lflag &= ~(ICANON | ECHO);
        t.c_iflag &= ~(ICRNL | INLCR);  // Enter arrives as 13, as the console expects
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(in.fd, TCSANOW, &t);
    } else {
        tcsetattr(in.fd, TCSANOW, &in.saved);
    }
    in.raw = on;
}

bool consolekeywaiting(ConsoleInput& in) { return fill(in, false); }

int consolereadkey(ConsoleInput& in) {
    if (in.head >= in.tail) return -1;
    return in.buf[in.head++];
}

void consolepause(ConsoleInput& in) {
    if (!in.tty) return;
    fputs("Press any key to continue . . .", stdout);
    fflush(stdout);
    bool wasraw = in.raw;
    consolerawmode(in, true);
    in.head = in.tail = 0;  // a key typed before the prompt does not count
    struct pollfd p = {in.fd, POLLIN, 0};
    while (!(in.stop && *in.stop) && poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    unsigned char key;
    if (!(in.stop && *in.stop) && read(in.fd, &key, 1) < 0) in.eof = true;
    consolerawmode(in, wasraw);
    fputs("\n", stdout);
}
