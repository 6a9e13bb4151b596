// The --log file: timestamped lines, appended and flushed one by one, reopened on SIGHUP.
#include "server/log.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <filesystem>

// Writes stamped lines to one append-mode file, with all state in ServerLog. logopen fixes the
// path and notes the current SIGHUP count; logpoll reopens the file once that count has moved.
// Console text gathers in pending through logprinted until a line break comes, while logevent
// formats a whole line at once; both pass through writeline, which needs an open file. isotime and
// isotimeparse convert between seconds and the 20-character UTC form.
void isotime(int64_t seconds, char out[21]) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    gmtime_r(&t, &tm);
    strftime(out, 21, "%Y-%m-%dT%H:%M:%SZ", &tm);
}

bool isotimeparse(const char* text, int64_t& seconds) {
    static const char form[] = "dddd-dd-ddTdd:dd:ddZ";
    // sizeof form counts the closing zero, so exactly 20 characters are wanted, and the loop below
    // cannot run past the text.
    if (strlen(text) != sizeof form - 1) return false;
    for (size_t i = 0; i < sizeof form - 1; i++) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (form[i] == 'd' ? !digit : text[i] != form[i]) return false;
    }
    struct tm tm {};
    sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return false;
    int day = tm.tm_mday;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm carries an excess day into the next month: 2023-02-30 comes back as 2 March, and 2 is
    // not 30.
    time_t t = timegm(&tm);
    struct tm back {};
    gmtime_r(&t, &back);
    if (back.tm_mday != day) return false;  // 31 April and the like
    seconds = static_cast<int64_t>(t);
    return true;
}

int logopen(ServerLog& log, const char* path, const volatile sig_atomic_t* reopens) {
    std::error_code ec;
    log.path = std::filesystem::absolute(path, ec).string();
    if (ec) log.path = path;
    log.reopens = reopens;
    log.reopens_seen = reopens ? *reopens : 0;
    log.file = fopen(log.path.c_str(), "a");
    return log.file != nullptr;
}

int logpoll(ServerLog& log) {
    if (!log.reopens || *log.reopens == log.reopens_seen || log.path.empty()) return 0;
    // Noted before the open is tried, so a failure returns -1 once and not at each turn of the
    // loop.
    log.reopens_seen = *log.reopens;
    if (log.file) fclose(log.file);
    log.file = fopen(log.path.c_str(), "a");
    return log.file ? 1 : -1;
}

void logclose(ServerLog& log) {
    // Ends an unfinished last line so that it is still written; this must come before the file is
    // closed.
    if (!log.pending.empty()) logprinted(log, "\n");
    if (log.file) fclose(log.file);
    log.file = nullptr;
}

// One stamped line. Control characters (a chat line or a name may hold any byte) become '?',
// so nobody can start a forged line of his own inside the log.
static void writeline(ServerLog& log, const char* text, size_t len) {
    char stamp[21];
    isotime(static_cast<int64_t>(time(nullptr)), stamp);
    std::string line(text, len);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    fprintf(log.file, "%s %s\n", stamp, line.c_str());
    fflush(log.file);  // a reader follows the file; a crash loses nothing already said
}

void logprinted(ServerLog& log, const char* text) {
    if (!log.file) return;
    log.pending += text;
    size_t start = 0, end;
    // With "ab\ncd" pending, "ab" is written and "cd" stays for the next call.
    while ((end = log.pending.find('\n', start)) != std::string::npos) {
        size_t a = start, b = end;
        while (a < b && (log.pending[a] == ' ' || log.pending[a] == '\r')) a++;
        while (b > a && (log.pending[b - 1] == ' ' || log.pending[b - 1] == '\r')) b--;
        if (b > a) writeline(log, log.pending.data() + a, b - a);
        start = end + 1;
    }
    log.pending.erase(0, start);
}

void logevent(ServerLog& log, const char* fmt, ...) {
    if (!log.file) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the uncut length, so strlen is used: a longer event is cut to 511 bytes.
    writeline(log, text, strlen(text));
}
