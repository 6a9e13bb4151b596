// Sound output on OpenAL Soft: 32 one-shot voices, flat or placed in the map frame (z down),
// a listener at the player's eye and a master volume; every play reads its WAV file again.
#pragma once
#include <AL/al.h>
#include <AL/alc.h>

constexpr int SOUND_VOICES = 32;
constexpr float SOUND_MAXDISTANCE = 128.0f;  // map units; positional voices farther away are muted
constexpr float SOUND_ROLLOFF = 0.1f;
constexpr float SOUND_REFDISTANCE = 1.0f;
constexpr int SOUND_SILENT = -10000;         // hundredths of a decibel: this and below is silence

struct SoundVoice {
    ALuint source = 0;     // 0: the slot is empty
    ALuint buffer = 0;
    int positional = 0;    // 1: placed at pos and muted beyond SOUND_MAXDISTANCE
    float gain = 1.0f;     // the per-call volume cut as a gain
    float pos[3] = {0, 0, 0};
};

// One sound device with its context. Absent (device == nullptr): every call but soundinit does nothing.
struct SoundState {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    SoundVoice slots[SOUND_VOICES];
    int slotindex = 0;     // the slot used last; the next play advances it cyclically
    float listener[3] = {0, 0, 0};
};

// Opens the default output device. No device: returns 0 and the game runs silently.
// The failures after the device exists show a box captioned "ERROR" and end the process with 0.
int soundinit(SoundState& s);
// Opens an OpenAL Soft loopback device (ALC_SOFT_loopback) that renders stereo float samples
// at `rate` Hz into memory through soundrender, HRTF off. Returns 1, or 0 when unavailable.
int soundinitloopback(SoundState& s, int rate);
// Mixes `frames` stereo frames (left, right interleaved) from a loopback device into `out`.
void soundrender(SoundState& s, float* out, int frames);
// Releases every slot, the context and the device; harmless when nothing exists.
void soundshutdown(SoundState& s);
// Master volume from the vol setting 0..10 (values outside are clamped) through the volume table.
void soundvolume(SoundState& s, int vol);
// Hundredths of a decibel of a vol setting 0..10 (the volume table).
int soundvolumetable(int vol);
// Moves the listener to eye, looking along forward, with down pointing out of the feet.
void soundlistener(SoundState& s, const float eye[3], const float forward[3], const float down[3]);
// Plays a WAV file flat; volume in hundredths of a decibel (0 full, negative quieter).
void soundplay(SoundState& s, const char* name, int volume);
// Plays a WAV file at a map position; muted while farther than SOUND_MAXDISTANCE from the listener.
void soundplayat(SoundState& s, const char* name, int volume, const float pos[3]);
// Loads a WAV file into a new buffer and source of slot `slot` (flat or positional). 1 / 0.
int wavload(SoundState& s, const char* name, int slot, int positional);
