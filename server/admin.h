// Admins over chat: with config.ini adminpassword set, "/login PASSWORD" makes a player an
// admin until he leaves, and an admin may "/kick N", "/ban N [MINUTES]", "/unban ADDRESS",
// "/say TEXT" and "/status" (answers as server texts to him alone). A wrong password is
// answered to the sender alone; after three an address waits 30 s before trying again. The
// password is compared in constant time and never printed, logged or sent.
#pragma once
#include <string>

#include "server/state.h"

constexpr const char* WRONG_PASSWORD = "Wrong password";
constexpr const char* LOGIN_LOCKED = "Too many wrong passwords: wait 30 seconds";

// A "/" chat line from slot p: true when it was a login or an admin's command and has been
// handled; false leaves it to the vote commands (always false without a password).
bool adminchat(ServerState& s, int p, const char* text);

// Slot p is opened or freed: not an admin.
void adminforget(ServerState& s, int p);

// Equal texts, in a time that depends on the length of `given` only.
bool passwordmatches(const std::string& password, const char* given);
