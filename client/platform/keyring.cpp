// The key-event ring of typed keys: key presses enter at the write index with the modifiers
// held, a typed character is ORed into the newest entry, and the modifier keys only set and
// clear their bits in modifierflags.
#include "client/platform/keyring.h"

#include "client/platform/platform.h"

namespace {

struct ModifierKey { int key; uint32_t bits; };
constexpr ModifierKey MODIFIERKEYS[] = {
    {KEY_LSHIFT, MOD_LSHIFT}, {KEY_RSHIFT, MOD_RSHIFT}, {KEY_LCTRL, MOD_LCTRL},
    {KEY_RCTRL, MOD_RCTRL},   {KEY_LALT, MOD_LALT},     {KEY_RALT, MOD_RALT},
};

uint32_t modifierbit(int key) {
    for (const ModifierKey& m : MODIFIERKEYS)
        if (m.key == key) return m.bits;
    return 0;
}

}  // namespace

void ringkeydown(Platform& p, int key) {
    if (uint32_t bit = modifierbit(key)) {
        p.modifierflags |= bit;
        return;
    }
    int next = (p.keywrite + 1) % KEYRING;
    if (next == p.keyread) return;  // full: 255 unread entries, the press is dropped
    p.keyevents[p.keywrite] = (static_cast<uint32_t>(key) << 8) | p.modifierflags;
    p.keywrite = next;
}

void ringkeyup(Platform& p, int key) {
    uint32_t bit = modifierbit(key);
    // Releasing either Shift key clears both: the two report as one state on some keyboards.
    if (bit & (MOD_LSHIFT | MOD_RSHIFT)) bit = MOD_LSHIFT | MOD_RSHIFT;
    p.modifierflags &= ~bit;
}

void ringcharacter(Platform& p, unsigned character) {
    if (p.keyread == p.keywrite) return;
    p.keyevents[(p.keywrite + KEYRING - 1) % KEYRING] |= character & 0xFF;
}

uint32_t popkeyevent(Platform& p) {
    if (p.keyread == p.keywrite) return 0;
    uint32_t entry = p.keyevents[p.keyread];
    p.keyread = (p.keyread + 1) % KEYRING;
    return entry;
}
