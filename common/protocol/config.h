// The reader of config.ini, the plain-text settings file ("key value" per line), and typed
// readers that apply each key's default and limits. Each takes the folder that holds
// config.ini (or the path of the file itself); the programs pass "." for the working folder.
#pragma once
#include <cstddef>

#include "common/protocol/player.h"

constexpr const char* CONFIG_FILE = "config.ini";
constexpr size_t CONFIG_VALUE = CONFIG_LINE + 1;  // holds any value word of a line

// Looks up key: reads the file in pieces of at most 63 characters, splits each piece into a key
// word and a value word and returns 1 at the first piece whose key word equals key exactly
// (case-sensitive), with the value word in value (CONFIG_VALUE bytes, zero-terminated).
// Returns 0 when the file cannot be opened, no piece matches, or key is longer than 15
// characters (such a key never matches). Later duplicates of a key are never seen.
int configread(const char* path, const char* key, char value[CONFIG_VALUE]);

// As configread, but the value is the rest of the line piece from its first word on, blanks
// inside kept (trailing ones cut): for values such as the key name "Left Ctrl".
int configreadline(const char* path, const char* key, char value[CONFIG_VALUE]);

// The leading decimal integer of a value word (optional sign, then digits); 0 when the word
// does not start with a number; saturates at the int range.
int configint(const char* value);

// Client keys.
constexpr const char* DEFAULT_NAME = "Deuce";
constexpr int DEFAULT_XRES = 800, MAX_XRES = 1280;
constexpr int DEFAULT_YRES = 600, MAX_YRES = 1024;
constexpr int DEFAULT_VOL = 10, MAX_VOL = 10;
constexpr int DEFAULT_THREADS = 0, MAX_THREADS = 8;   // renderer threads; 0 = automatic

void confname(const char* path, char name[NAMELEN]);  // first 15 characters; "Deuce"
int confxres(const char* path);       // 800; above 1280 becomes 1280, no lower limit
int confyres(const char* path);       // 600; above 1024 becomes 1024, no lower limit
int confvol(const char* path);        // 10; clamped to 0..10
int confinverty(const char* path);    // 1 when the value is a non-zero number, else 0
int conffullscreen(const char* path); // 1 when the value is a non-zero number, else 0
int confthreads(const char* path);    // 0 (automatic); clamped to 0..8

// Server keys.
constexpr int DEFAULT_CAPLIMIT = 3, MIN_CAPLIMIT = 1, MAX_CAPLIMIT = 63;
constexpr const char* DEFAULT_MASTER = "localhost";

int confcaplimit(const char* path);   // 3; clamped to 1..63
int confport(const char* path);       // game port, 32887; a value outside 1..65535 gives 32887
int confmasterport(const char* path); // 32886; a value outside 1..65535 gives 32886
void confmaster(const char* path, char host[CONFIG_VALUE]);  // master host name, "localhost"
// The admin password (one word); 0 when the key is missing, and then admin commands are off.
int confadminpassword(const char* path, char password[CONFIG_VALUE]);
