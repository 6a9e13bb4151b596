// Sound output on OpenAL Soft. Volumes are hundredths of a decibel turned into gains 10^(v/2000);
// positional voices use the inverse-distance-clamped model (reference 1, roll-off 0.1) and are
// muted while farther than 128 units from the listener; the master volume is the listener gain.
#include "client/platform/sound.h"

#include <AL/alext.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/platform/message.h"
#include "client/platform/wav.h"

namespace {

// Master volume by the vol setting: 1000 * log10(vol / 10) rounded, vol 0 silent.
constexpr int VOLUMETABLE[11] = {-10000, -1000, -699, -523, -398, -301, -222, -155, -97, -46, 0};

float gainof(int volume) {
    if (volume <= SOUND_SILENT) return 0.0f;
    return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

int usecontext(SoundState& s) {
    return s.device && s.context && alcGetCurrentContext() == s.context ? 1
           : s.device && s.context                                     ? alcMakeContextCurrent(s.context)
                                                                       : 0;
}

void releasevoice(SoundVoice& v) {
    if (v.source) {
        alSourceStop(v.source);
        alDeleteSources(1, &v.source);
    }
    if (v.buffer) alDeleteBuffers(1, &v.buffer);
    v = SoundVoice{};
}

float distanceto(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A positional voice beyond the maximum distance is muted rather than left at the clamped gain.
void applygain(const SoundState& s, const SoundVoice& v) {
    bool muted = v.positional && distanceto(v.pos, s.listener) > SOUND_MAXDISTANCE;
    alSourcef(v.source, AL_GAIN, muted ? 0.0f : v.gain);
}

// The next slot in turn is emptied even if it still plays, then every finished voice is released.
int selectslot(SoundState& s) {
    s.slotindex = (s.slotindex + 1) % SOUND_VOICES;
    releasevoice(s.slots[s.slotindex]);
    for (SoundVoice& v : s.slots) {
        if (!v.source) continue;
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) releasevoice(v);
    }
    return s.slotindex;
}

// Context and listener defaults on an open device. Returns the failure's text, or null.
const char* soundstart(SoundState& s, ALCdevice* device, const ALCint* attributes) {
    for (SoundVoice& v : s.slots) v = SoundVoice{};
    s.slotindex = 0;
    s.device = device;
    s.context = alcCreateContext(device, attributes);
    if (!s.context) return "SetCooperativeLevel";
    if (!alcMakeContextCurrent(s.context)) return "CreateSoundBuffer (primary) failed";
    alGetError();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    const float zero[3] = {0, 0, 0};
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    alListenerfv(AL_POSITION, zero);
    alListenerfv(AL_VELOCITY, zero);
    alListenerfv(AL_ORIENTATION, orientation);
    for (int i = 0; i < 3; i++) s.listener[i] = 0;
    if (alGetError() != AL_NO_ERROR) return "Query...Listener failed";
    return nullptr;
}

void playvoice(SoundState& s, SoundVoice& v, int volume) {
    v.gain = volume < 0 ? gainof(volume) : 1.0f;
    applygain(s, v);
    alSourceRewind(v.source);
    alSourcePlay(v.source);
}

// Opens the default device with stderr silenced: without a sound card the audio libraries
// underneath print a page of diagnostics, and all the player needs is one line.
ALCdevice* opendefaultdevice() {
    std::fflush(stderr);
    int saved = dup(2);
    int devnull = open("/dev/null", O_WRONLY);
    if (saved >= 0 && devnull >= 0) dup2(devnull, 2);
    ALCdevice* device = alcOpenDevice(nullptr);
    std::fflush(stderr);
    if (saved >= 0 && devnull >= 0) dup2(saved, 2);
    if (saved >= 0) close(saved);
    if (devnull >= 0) close(devnull);
    return device;
}

}  // namespace

int soundinit(SoundState& s) {
    soundshutdown(s);
    ALCdevice* device = opendefaultdevice();
    if (!device) {
        std::fprintf(stderr, "no sound device: playing without sound\n");
        return 0;
    }
    if (const char* failure = soundstart(s, device, nullptr)) {
        messagebox("ERROR", failure, nullptr);
        std::exit(0);
    }
    return 1;
}

int soundinitloopback(SoundState& s, int rate) {
    soundshutdown(s);
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return 0;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!open) return 0;
    ALCdevice* device = open(nullptr);
    if (!device) return 0;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    if (soundstart(s, device, attributes)) {
        soundshutdown(s);
        return 0;
    }
    return 1;
}

void soundrender(SoundState& s, float* out, int frames) {
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(s.device, "alcRenderSamplesSOFT"));
    if (!usecontext(s) || !render) {
        for (int i = 0; i < 2 * frames; i++) out[i] = 0;
        return;
    }
    render(s.device, out, frames);
}

void soundshutdown(SoundState& s) {
    if (!s.device) return;
    if (usecontext(s))
        for (SoundVoice& v : s.slots) releasevoice(v);
    if (s.context) {
        if (alcGetCurrentContext() == s.context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(s.context);
    }
    alcCloseDevice(s.device);
    s.device = nullptr;
    s.context = nullptr;
}

int soundvolumetable(int vol) { return VOLUMETABLE[vol < 0 ? 0 : vol > 10 ? 10 : vol]; }

void soundvolume(SoundState& s, int vol) {
    if (!usecontext(s)) return;
    alListenerf(AL_GAIN, gainof(soundvolumetable(vol)));
}

void soundlistener(SoundState& s, const float eye[3], const float forward[3], const float down[3]) {
    if (!usecontext(s)) return;
    // The map frame has z down: the listener's up is the opposite of the eye's down vector.
    const float orientation[6] = {forward[0], forward[1], forward[2], -down[0], -down[1], -down[2]};
    alListenerfv(AL_POSITION, eye);
    alListenerfv(AL_ORIENTATION, orientation);
    for (int i = 0; i < 3; i++) s.listener[i] = eye[i];
    for (const SoundVoice& v : s.slots)
        if (v.source && v.positional) applygain(s, v);
}

int wavload(SoundState& s, const char* name, int slot, int positional) {
    if (slot < 0 || slot >= SOUND_VOICES || !usecontext(s)) return 0;
    WavSound w;
    if (!wavread(name, w)) return 0;
    ALenum format = w.channels == 1 ? (w.bitspersample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                    : (w.bitspersample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    SoundVoice& v = s.slots[slot];
    releasevoice(v);
    alGetError();
    alGenBuffers(1, &v.buffer);
    if (alGetError() != AL_NO_ERROR) {
        v.buffer = 0;
        return 0;
    }
    alBufferData(v.buffer, format, w.data.data(), static_cast<ALsizei>(w.data.size()), static_cast<ALsizei>(w.samplerate));
    alGenSources(1, &v.source);
    if (alGetError() != AL_NO_ERROR) {
        releasevoice(v);
        return 0;
    }
    alSourcei(v.source, AL_BUFFER, static_cast<ALint>(v.buffer));
    v.positional = positional;
    if (positional) {
        alSourcei(v.source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(v.source, AL_REFERENCE_DISTANCE, SOUND_REFDISTANCE);
        alSourcef(v.source, AL_ROLLOFF_FACTOR, SOUND_ROLLOFF);
        alSourcef(v.source, AL_MAX_DISTANCE, SOUND_MAXDISTANCE);
    } else {
        // Flat: at the listener itself, so neither distance nor direction changes it.
        const float zero[3] = {0, 0, 0};
        alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcefv(v.source, AL_POSITION, zero);
        alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    if (alGetError() != AL_NO_ERROR) {
        releasevoice(v);
        return 0;
    }
    return 1;
}

void soundplay(SoundState& s, const char* name, int volume) {
    if (!usecontext(s)) return;
    int slot = selectslot(s);
    if (!wavload(s, name, slot, 0)) return;
    playvoice(s, s.slots[slot], volume);
}

void soundplayat(SoundState& s, const char* name, int volume, const float pos[3]) {
    if (!usecontext(s)) return;
    int slot = selectslot(s);
    if (!wavload(s, name, slot, 1)) return;
    SoundVoice& v = s.slots[slot];
    for (int i = 0; i < 3; i++) v.pos[i] = pos[i];
    alSourcefv(v.source, AL_POSITION, pos);
    playvoice(s, v, volume);
}
