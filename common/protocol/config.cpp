// config.ini lookup and the typed readers of each key with its default and limits.
#include "common/protocol/config.h"

#include "common/protocol/ports.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A folder means the config.ini inside it; anything else is the file itself.
std::string configfile(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return std::string(path) + "/" + CONFIG_FILE;
    return path;
}

// The value of key as an integer, or fallback when the key is missing.
int confnumber(const char* path, const char* key, int fallback) {
    char value[CONFIG_VALUE];
    return configread(path, key, value) ? configint(value) : fallback;
}

int confportvalue(const char* path, const char* key, int fallback) {
    int port = confnumber(path, key, fallback);
    return port >= 1 && port <= 65535 ? port : fallback;
}

// The first line piece whose key word is key; its value is the next word, or with wholeline the
// rest of the piece after the blanks (trailing blanks and the line end cut).
int configlookup(const char* path, const char* key, char value[CONFIG_VALUE], bool wholeline) {
    if (strlen(key) > static_cast<size_t>(CONFIG_KEY)) return 0;
    FILE* f = fopen(configfile(path).c_str(), "r");
    if (!f) return 0;
    // fgets with this size reads at most 63 characters: a longer line arrives in pieces,
    // and each piece is looked at as a line of its own.
    char line[CONFIG_LINE + 1];
    char word[CONFIG_LINE + 1], rest[CONFIG_LINE + 1];
    int found = 0;
    while (!found && fgets(line, sizeof line, f)) {
        if (sscanf(line, "%63s %63s", word, rest) != 2) continue;
        if (strcmp(word, key) != 0) continue;
        if (wholeline) {
            const char* from = strstr(line, word) + strlen(word);
            while (isspace(static_cast<unsigned char>(*from))) from++;
            size_t n = strlen(from);
            while (n > 0 && isspace(static_cast<unsigned char>(from[n - 1]))) n--;
            memcpy(rest, from, n);
            rest[n] = 0;
        }
        memcpy(value, rest, strlen(rest) + 1);
        found = 1;
    }
    fclose(f);
    return found;
}

}  // namespace

int configread(const char* path, const char* key, char value[CONFIG_VALUE]) {
    return configlookup(path, key, value, false);
}

int configreadline(const char* path, const char* key, char value[CONFIG_VALUE]) {
    return configlookup(path, key, value, true);
}

int configint(const char* value) {
    long v = strtol(value, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

void confname(const char* path, char name[NAMELEN]) {
    char value[CONFIG_VALUE];
    const char* text = configread(path, "name", value) ? value : DEFAULT_NAME;
    size_t n = strnlen(text, NAMELEN - 1);
    memcpy(name, text, n);
    name[n] = 0;
}

int confxres(const char* path) { return std::min(confnumber(path, "xres", DEFAULT_XRES), MAX_XRES); }

int confyres(const char* path) { return std::min(confnumber(path, "yres", DEFAULT_YRES), MAX_YRES); }

int confvol(const char* path) { return std::clamp(confnumber(path, "vol", DEFAULT_VOL), 0, MAX_VOL); }

int confinverty(const char* path) { return confnumber(path, "inverty", 0) != 0; }

int conffullscreen(const char* path) { return confnumber(path, "fullscreen", 0) != 0; }

int confthreads(const char* path) { return std::clamp(confnumber(path, "threads", DEFAULT_THREADS), 0, MAX_THREADS); }

int confcaplimit(const char* path) {
    return std::clamp(confnumber(path, "caplimit", DEFAULT_CAPLIMIT), MIN_CAPLIMIT, MAX_CAPLIMIT);
}

int confport(const char* path) { return confportvalue(path, "port", GAME_PORT); }

int confmasterport(const char* path) { return confportvalue(path, "masterport", MASTER_PORT); }

void confmaster(const char* path, char host[CONFIG_VALUE]) {
    if (!configread(path, "master", host)) memcpy(host, DEFAULT_MASTER, strlen(DEFAULT_MASTER) + 1);
}

int confadminpassword(const char* path, char password[CONFIG_VALUE]) {
    password[0] = 0;
    return configread(path, "adminpassword", password);
}
