// Mouse sensitivity and key bindings from config.ini: one table of actions with their setting
// names and default keys; key names are SDL's ("W", "Space", "Left Ctrl").
#include "client/game/settings.h"

#include <cmath>
#include <cstdlib>

#include "client/platform/keycodes.h"
#include "common/protocol/config.h"

namespace {

// Fills the client settings in two stages: the constructor puts every action on its default key,
// then readclientsettings overrides what config.ini supplies. Both walk BINDINGS by KeyAction
// value, so its rows must stay in the order of the enum. An unusable value adds a line to messages
// and leaves the field as it was, while a sensitivity out of range is clamped and reported.
struct Binding { const char* setting; int key; };

// Setting names stay within config.ini's 15-character key limit.
constexpr Binding BINDINGS[ACTION_COUNT] = {
    {"key_forward", KEY_W},   {"key_back", KEY_S},        {"key_left", KEY_A},
    {"key_right", KEY_D},     {"key_jump", KEY_SPACE},    {"key_crouch", KEY_LCTRL},
    {"key_sneak", KEY_LSHIFT}, {"key_reload", KEY_R},     {"key_chat", KEY_T},
    {"key_teamchat", KEY_Y},  {"key_scores", KEY_TAB},    {"key_map", KEY_M},
    {"key_team", KEY_COMMA},  {"key_weapon", KEY_PERIOD}, {"key_savemap", KEY_F1},
    {"key_screenshot", KEY_F12},
};

void readsensitivity(const char* path, ClientSettings& out, std::string& messages) {
    char value[CONFIG_VALUE];
    if (!configread(path, "sensitivity", value)) return;
    char* end = nullptr;
    float v = strtof(value, &end);
    // end == value means no number was read, a leftover character such as the x in "2x" fails on
    // *end, and isfinite turns away the inf and nan that strtof accepts.
    if (end == value || *end || !std::isfinite(v)) {
        messages += std::string("config.ini: sensitivity \"") + value + "\" is not a number; 1 kept\n";
        return;
    }
    // An entry of 20 becomes 10 and 0.01 becomes 0.05; the message shows the text as it was
    // written.
    if (v < MIN_SENSITIVITY || v > MAX_SENSITIVITY) {
        v = v < MIN_SENSITIVITY ? MIN_SENSITIVITY : MAX_SENSITIVITY;
        messages += std::string("config.ini: sensitivity ") + value + " is outside 0.05 to 10; " +
                    (v == MIN_SENSITIVITY ? "0.05" : "10") + " used\n";
    }
    out.sensitivity = v;
}

}  // namespace

ClientSettings::ClientSettings() {
    for (int a = 0; a < ACTION_COUNT; a++) {
        bindings.key[a] = BINDINGS[a].key;
        bindings.rebound[a] = 0;
    }
}

const char* bindingsetting(int action) { return BINDINGS[action].setting; }

void readclientsettings(const char* path, ClientSettings& out, std::string& messages) {
    readsensitivity(path, out, messages);
    for (int a = 0; a < ACTION_COUNT; a++) {
        char value[CONFIG_VALUE];
        // A missing line is no error: the default stays and nothing is reported.
        if (!configreadline(path, BINDINGS[a].setting, value)) continue;
        int key = keyfromname(value);
        if (!key) {
            messages += std::string("config.ini: ") + BINDINGS[a].setting + ": no key is named \"" + value +
                        "\"; " + keyname(BINDINGS[a].key) + " kept\n";
            continue;
        }
        out.bindings.key[a] = key;
        // Set even when config.ini names the default key again.
        out.bindings.rebound[a] = 1;
    }
}
