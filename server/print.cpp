// Console output of the running server.
#include "server/print.h"

#include <cstdarg>
#include <cstdio>

void serverprint(ServerState& s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(s.out, fmt, ap);
    va_end(ap);
    fflush(s.out);
}

void servernotice(ServerState& s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(s.out, fmt, ap);
    va_end(ap);
    if (s.console_len > 0) fputs(s.console_line, s.out);
    fflush(s.out);
}
