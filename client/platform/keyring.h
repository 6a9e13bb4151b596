// Internal to the platform layer: the window-side keyboard handling that fills the key-event ring.
#pragma once

struct Platform;

void ringkeydown(Platform& p, int key);           // a press, also every auto-repeat
void ringkeyup(Platform& p, int key);
void ringcharacter(Platform& p, unsigned character);  // a typed character (Latin-1)
