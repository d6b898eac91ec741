// The sound tests' tools: fixtures made at test time by ffmpeg and lame in
// a temporary directory, WAV and raw PCM readers, signal comparisons, and
// a headless run of a movie whose mixed output is written to a WAV file on
// the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/player/WavFileSink.h"
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/sound/ClockedAudioOutput.h"
#include "tools/tests/TempDirectory.h"

namespace tuvo::test {

// Runs ffmpeg quietly with the arguments; true when it succeeded.
inline bool ffmpeg(const std::string& args) { return runCommand("ffmpeg -v error -nostdin -y " + args); }

// The file helpers are the media tests' (fileBytes, writeFileBytes).
inline std::vector<uint8_t> readFileBytes(const std::string& path) { return fileBytes(path); }

// 16-bit samples, interleaved.
struct Pcm {
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<int16_t> samples;
    int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
};

// A 16-bit PCM WAV file's format and samples (empty when it is none).
inline Pcm readWav(const std::string& path) {
    std::vector<uint8_t> d = readFileBytes(path);
    Pcm pcm;
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(d[at + size_t(i)]) << (8 * i);
        return v;
    };
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return pcm;
    for (size_t at = 12; at + 8 <= d.size();) {
        uint32_t size = le(at + 4, 4);
        size_t body = at + 8;
        size = uint32_t(std::min<size_t>(size, d.size() - body));
        if (std::memcmp(d.data() + at, "fmt ", 4) == 0 && size >= 16) {
            pcm.channels = int32_t(le(body + 2, 2));
            pcm.rate = int32_t(le(body + 4, 4));
        } else if (std::memcmp(d.data() + at, "data", 4) == 0) {
            pcm.samples.resize(size / 2);
            std::memcpy(pcm.samples.data(), d.data() + body, pcm.samples.size() * 2);
        }
        at = body + size + (size & 1);
    }
    return pcm;
}

inline std::vector<int16_t> readRawS16(const std::string& path) {
    std::vector<uint8_t> d = readFileBytes(path);
    std::vector<int16_t> s(d.size() / 2);
    std::memcpy(s.data(), d.data(), s.size() * 2);
    return s;
}

// ffmpeg's decode of a file as 16-bit samples in the file's own layout
// (`args` may add options after the input, `decoder` names the decoder).
inline std::vector<int16_t> ffmpegDecode(const TempDirectory& dir, const std::string& input,
                                         const std::string& args = "", const std::string& decoder = "") {
    std::string out = dir.file("decoded.raw");
    std::remove(out.c_str());
    std::string by = decoder.empty() ? "" : "-c:a " + decoder + " ";
    EXPECT_TRUE(ffmpeg(by + "-i '" + input + "' " + args + " -f s16le -c:a pcm_s16le '" + out + "'"));
    return readRawS16(out);
}

inline std::vector<int16_t> toStereo(const std::vector<int16_t>& mono) {
    std::vector<int16_t> s(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        s[2 * i] = s[2 * i + 1] = mono[i];
    return s;
}

// An FLV file's audio packets, one after another (a sound definition's
// data of codecs whose packets are whole blocks).
inline std::vector<uint8_t> joinedPackets(const FlvAudioStream& stream) {
    std::vector<uint8_t> data;
    for (const std::vector<uint8_t>& p : stream.packets)
        data.insert(data.end(), p.begin(), p.end());
    return data;
}

// The first frame of interleaved stereo samples that is not silent (-1: none).
inline int64_t firstSoundingFrame(const std::vector<int16_t>& stereo, int64_t from = 0) {
    for (size_t i = size_t(from) * 2; i < stereo.size(); ++i)
        if (stereo[i] != 0)
            return int64_t(i / 2);
    return -1;
}

// The last frame of interleaved stereo samples that is not silent (-1: none).
inline int64_t lastSoundingFrame(const std::vector<int16_t>& stereo) {
    for (size_t i = stereo.size(); i-- > 0;)
        if (stereo[i] != 0)
            return int64_t(i / 2);
    return -1;
}

// Signal-to-noise ratio in dB of `got` against `ref` over their common
// length, `got` taken from sample offset `at`.
inline double snrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, int64_t at = 0) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < ref.size() && size_t(at) + i < got.size(); ++i) {
        double r = ref[i], g = got[size_t(at) + i];
        signal += r * r;
        noise += (r - g) * (r - g);
    }
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// The offset in samples of `got` (from `from` to `from + range`) at which
// it best matches the start of `ref` (cross-correlation over `length`).
inline int64_t bestOffset(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, int64_t from,
                          int64_t range, int64_t step, int64_t length) {
    int64_t best = from;
    double bestValue = -1e300;
    for (int64_t at = std::max<int64_t>(0, from); at <= from + range; at += step) {
        double sum = 0;
        for (int64_t i = 0; i < length && size_t(i) < ref.size() && size_t(at + i) < got.size(); ++i)
            sum += double(ref[size_t(i)]) * got[size_t(at + i)];
        if (sum > bestValue) {
            bestValue = sum;
            best = at;
        }
    }
    return best;
}

// A number as script writes it: the shortest digits that read back as it.
inline std::string formatNumber(double v) {
    char text[64];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// Plays the movie file headless on the virtual clock for `ms`, with the
// mixer writing to a WAV file; `during` runs once the movie is ready (null:
// the driver just advances); permissions: the launch's permission settings;
// the stage offers that many StageVideo planes. Returns what the mixer
// produced.
inline Pcm playMovieToWav(const std::string& moviePath, const TempDirectory& dir, uint32_t ms,
                          const std::function<void(PlayerDriver&)>& during = nullptr,
                          const std::string& permissions = "", int32_t stageVideoPlanes = 0) {
    std::string wav = dir.file("mixed.wav");
    {
        DriverOptions options;
        options.target = moviePath;
        options.permissions = permissions;
        options.stageVideoPlanes = stageVideoPlanes;
        options.audioOutput = [wav](CoreGlobals* g) -> SoundMixerCore* {
            std::string error;
            std::unique_ptr<WavFileSink> sink = WavFileSink::create(wav, &error);
            EXPECT_TRUE(sink) << error;
            return new ClockedAudioOutput(g, std::move(sink));
        };
        PlayerDriver driver(options);
        if (!driver.launch()) {
            ADD_FAILURE() << driver.error();
            return {};
        }
        EXPECT_TRUE(driver.runUntilMovieReady());
        if (during)
            during(driver);
        else
            driver.advance(ms);
    }
    return readWav(wav);
}

}  // namespace tuvo::test
