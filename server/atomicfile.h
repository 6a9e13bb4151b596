// Replacing a file so that a reader sees either the old text or the whole new one, never a
// half-written file: bans.txt and the --status snapshot.
#pragma once
#include <string>

// Writes text to PATH.new, syncs it and renames it over PATH. False with `error` set (the
// system's reason) when any step fails; PATH then stays as it was and PATH.new is gone.
bool writefileatomic(const std::string& path, const std::string& text, std::string& error);
