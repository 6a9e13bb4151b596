// Console output of the running server; every printed line goes to the log too.
#include "server/print.h"

#include <cstdarg>
#include <cstdio>

// Prints to the console and to the log.
static void vprint(ServerState& s, const char* fmt, va_list ap) {
    char text[1024];
    int n = vsnprintf(text, sizeof text, fmt, ap);
    if (n < 0) return;
    fputs(text, s.out);
    logprinted(s.log, text);
}

void serverprint(ServerState& s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint(s, fmt, ap);
    va_end(ap);
    fflush(s.out);
}

void servernotice(ServerState& s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint(s, fmt, ap);
    va_end(ap);
    serverecholine(s);
}

void serverecholine(ServerState& s) {
    if (s.console_len > 0) fputs(s.console_line, s.out);
    fflush(s.out);
}
