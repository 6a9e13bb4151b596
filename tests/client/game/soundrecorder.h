// The sounds a client game plays, heard through OpenAL Soft's loopback device: every WAV file
// the game may load is written into a temporary folder with a sample rate of its own, so the
// buffer behind a voice tells which file it plays, and its gain gives the volume offset back.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <AL/al.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/game/clientgame.h"
#include "client/platform/sound.h"
#include "tests/support/tempfolder.h"

struct Heard {
    std::string file;   // "wav/....wav"
    int volume;         // hundredths of a decibel
    int positional;
    float pos[3];
};

class SoundRecorder {
public:
    static constexpr int FIRSTRATE = 8000;  // file k is written at FIRSTRATE + k Hz

    explicit SoundRecorder(std::vector<std::string> files) : files_(std::move(files)) {}
    ~SoundRecorder() {
        soundshutdown(sound);
        if (entered_ && chdir(old_) != 0) perror("chdir");
    }

    // Writes the files, enters their folder and opens the device. The game plays through `sound`.
    bool start() {
        if (!getcwd(old_, sizeof old_)) return false;
        if (!folder_.ok()) return false;
        const std::string& dir = folder_.path();
        std::filesystem::create_directory(dir + "/wav");
        for (size_t k = 0; k < files_.size(); k++)
            if (!writewav(dir + "/" + files_[k], FIRSTRATE + int(k))) return false;
        if (chdir(dir.c_str()) != 0) return false;
        entered_ = true;
        return soundinitloopback(sound, 48000) == 1;
    }

    // The voices started since the last call, oldest first; a file that was not written
    // leaves its voice empty and is heard as "(missing)".
    std::vector<Heard> heard() {
        std::vector<Heard> out;
        for (; last_ != sound.slotindex; ) {
            last_ = (last_ + 1) % SOUND_VOICES;
            const SoundVoice& v = sound.slots[last_];
            if (!v.source) {
                out.push_back(Heard{"(missing)", 0, 0, {}});
                continue;
            }
            ALint rate = 0;
            alGetBufferi(v.buffer, AL_FREQUENCY, &rate);
            int k = rate - FIRSTRATE;
            Heard h{k >= 0 && k < int(files_.size()) ? files_[size_t(k)] : "?",
                    int(std::lrint(2000.0 * std::log10(double(v.gain)))), v.positional, {}};
            for (int i = 0; i < 3; i++) h.pos[i] = v.pos[i];
            out.push_back(h);
        }
        return out;
    }

    SoundState sound;

private:
    static bool writewav(const std::string& path, int rate) {
        std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                  1, 0, 1, 0};  // PCM, mono
        auto put32 = [&b](uint32_t v) {
            for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
        };
        put32(uint32_t(rate));
        put32(uint32_t(rate) * 2);
        b.insert(b.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
        const int samples = rate;  // one second of quiet noise: the voice is still playing when looked at
        put32(uint32_t(samples) * 2);
        for (int i = 0; i < samples; i++) {
            b.push_back(uint8_t(i * 7));
            b.push_back(0);
        }
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return false;
        bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
        return fclose(f) == 0 && ok;
    }

    std::vector<std::string> files_;
    TempFolder folder_{"brickmire-sounds"};
    bool entered_ = false;  // the working folder is folder_ and goes back to old_ at the end
    char old_[4096] = {};
    int last_ = 0;
};
