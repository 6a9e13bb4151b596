// Internal to the platform layer: the screenshot key's numbered PNG files in screenshots/.
#pragma once

struct Platform;

// Writes the shown frame as screenshots/shotNNNN.png with the first free number. 1 / 0.
int writenextscreenshot(Platform& p);
