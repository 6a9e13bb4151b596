// The client's own settings beside the classic ones: the mouse sensitivity and one key per
// rebindable action, read from config.ini at start-up. Bad values are reported and the default kept.
#pragma once
#include <cstdint>
#include <string>

enum KeyAction {
    ACT_FORWARD, ACT_BACK, ACT_LEFT, ACT_RIGHT, ACT_JUMP, ACT_CROUCH, ACT_SNEAK, ACT_RELOAD,
    ACT_CHAT, ACT_TEAMCHAT, ACT_SCORES, ACT_MAP, ACT_TEAM, ACT_WEAPON, ACT_SAVEMAP, ACT_SCREENSHOT,
    ACTION_COUNT
};

constexpr float DEFAULT_SENSITIVITY = 1.0f, MIN_SENSITIVITY = 0.05f, MAX_SENSITIVITY = 10.0f;

// The key (set-1 code) of each action; rebound marks the ones config.ini set.
struct KeyBindings {
    int key[ACTION_COUNT];
    uint8_t rebound[ACTION_COUNT];
};

struct ClientSettings {
    float sensitivity = DEFAULT_SENSITIVITY;  // factor on the mouse-look speed
    KeyBindings bindings;
    ClientSettings();  // every action on its default key
};

// The config.ini key of an action ("key_jump").
const char* bindingsetting(int action);

// Reads sensitivity and the key bindings from the config.ini in folder path (or the file path).
// Every value that cannot be used is described in messages, one line each, and its default kept.
void readclientsettings(const char* path, ClientSettings& out, std::string& messages);
