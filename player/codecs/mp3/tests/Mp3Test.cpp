/*
 * Checks the header parser against a table and against ffprobe, and compares the decoder's samples
 * exactly with those libmad gives for the same bytes. Fixtures are encoded by shell commands on
 * first use and then reused from a directory, so lame, ffmpeg and ffprobe must be installed. A
 * typical test reads a fixture, runs it through referenceDecode and handleDecode, and compares the
 * two joined sample lists. Tests about single deliveries or moved buffers drive an Mp3Decoder
 * themselves. Because the decoder may read fed bytes in place, the input vector has to stay alive
 * and unmoved while a decoder uses it, unless rebaseInput announces the move.
 */
#include "player/codecs/mp3/Mp3Decoder.h"
#include "player/codecs/mp3/Mp3FrameHeader.h"
#include "tools/tests/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tuvo;

namespace {

// --- header table -----------------------------------------------------------

struct HeaderCase {
    uint8_t bytes[4];
    // The expected return value. When it is 0 the fields below are placeholders that the test does
    // not compare.
    int ok;
    int frameBits, samples, version, rateIndex, rate, channels;
    float durationMs;
};

// Rows one and two differ only in the padding bit, which adds one byte (3336 to 3344 bits). The
// third is MPEG-2 at 64 kbit/s: 72 x 64000 / 22050 truncates to 208 bytes, or 1664 bits. The pair
// ending in 0xC0 and 0xBF sits on either side of the mono boundary in the fourth byte.
const HeaderCase kHeaders[] = {
    {{0xFF, 0xFB, 0x90, 0x64}, 1, 3336, 1152, 0, 0, 44100, 2, 26.122449f},
    {{0xFF, 0xFB, 0x92, 0x64}, 1, 3344, 1152, 0, 0, 44100, 2, 26.122449f},
    {{0xFF, 0xF3, 0x80, 0xC4}, 1, 1664, 576, 1, 0, 22050, 1, 26.122449f},
    {{0xFF, 0xE3, 0x48, 0xC4}, 1, 2304, 576, 2, 2, 8000, 1, 72.0f},
    {{0xFF, 0xFB, 0x90, 0xC0}, 1, 3336, 1152, 0, 0, 44100, 1, 26.122449f},
    {{0xFF, 0xFB, 0x90, 0xBF}, 1, 3336, 1152, 0, 0, 44100, 2, 26.122449f},
    // Layer I and Layer II of MPEG-1: 4-byte slots and 144 x rate / sample rate.
    {{0xFF, 0xFF, 0x90, 0x00}, 1, ((12 * 288000) / 44100) * 32, 384, 0, 0, 44100, 2, 8.707483f},
    {{0xFF, 0xFD, 0x90, 0x00}, 1, (144 * 160000 / 44100) * 8, 1152, 0, 0, 44100, 2, 26.122449f},
    // Refused: free format, bit-rate index 15, reserved version bits,
    // sample-rate index 3, reserved layer, no sync, eleventh sync bit clear.
    {{0xFF, 0xFB, 0x00, 0x64}, 0, 0, 0, 0, 0, 0, 0, 0},
    {{0xFF, 0xFB, 0xF0, 0x64}, 0, 0, 0, 0, 0, 0, 0, 0},
    {{0xFF, 0xEF, 0x90, 0x64}, 0, 0, 0, 0, 0, 0, 0, 0},
    {{0xFF, 0xFB, 0x9C, 0x64}, 0, 0, 0, 0, 0, 0, 0, 0},
    {{0xFF, 0xF9, 0x90, 0x64}, 0, 0, 0, 0, 0, 0, 0, 0},
    {{0xFE, 0xFB, 0x90, 0x64}, 0, 0, 0, 0, 0, 0, 0, 0},
    {{0xFF, 0xDB, 0x90, 0x64}, 0, 0, 0, 0, 0, 0, 0, 0},
};

// --- fixtures made by lame and ffmpeg at test time ---------------------------

std::string fixtureDir()
{
    std::string dir = tuvo::test::testDataPath("TUVO_MP3_FIXTURE_DIR");
    // The result is ignored because the directory normally exists already from an earlier run.
    // Only the last path component is created.
    mkdir(dir.c_str(), 0755);
    return dir;
}

bool run(const std::string& command)
{
    // Zero means that the shell started and the command succeeded, so calls can be chained with &&
    // and a failing step stops the rest.
    return std::system(command.c_str()) == 0;
}

// Each fixture is made once, into a temporary name that is renamed when it is
// complete, so parallel test processes never see half a file. `encoder`
// turns the source WAV file (first argument) into the MP3 file (second).
template <typename Encoder>
std::string encodedFixture(const std::string& name, Encoder encoder)
{
    std::string dir = fixtureDir();
    std::string path = dir + "/" + name + ".mp3";
    // The cache is keyed by name alone. Changing the encoder options of an existing name has no
    // effect while the old file is still there, so new options need a new name or an emptied
    // directory.
    if (access(path.c_str(), R_OK) == 0) {
        return path;
    }
    // The process id keeps parallel runs apart, and staying in the same directory keeps the later
    // rename within one file system, where it replaces the name in one step.
    std::string tmp = dir + "/tmp." + std::to_string(getpid()) + "." + name;
    std::string wav = tmp + ".wav";
    // A chirp with noise so that every frame carries different data.
    bool ok = run("ffmpeg -loglevel error -y -f lavfi -i 'aevalsrc=0.4*sin(2*PI*(200+300*t)*t)+0.05*random(0)|"
                  "0.3*sin(2*PI*660*t):s=44100:d=2.5' -c:a pcm_s16le '" + wav + "'") &&
              run(encoder("'" + wav + "'", "'" + tmp + ".mp3'"));
    EXPECT_TRUE(ok) << "fixture " << name;
    rename((tmp + ".mp3").c_str(), path.c_str());
    unlink(wav.c_str());
    return path;
}

std::string fixture(const std::string& name, const std::string& lameOptions)
{
    // Both paths arrive already wrapped in single quotes for the shell, so an encoder pastes them
    // in as they are and must not quote them again.
    return encodedFixture(name, [&](const std::string& wav, const std::string& mp3) {
        return "lame --quiet " + lameOptions + " " + wav + " " + mp3;
    });
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream-buffer iterator copies raw bytes without skipping white space, and the empty
    // braces stand for the end iterator. A file that cannot be opened gives an empty vector, which
    // is why several tests first require more than 1000 bytes.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The two producers fill frames differently: referenceDecode adds one entry per libmad frame,
// while handleDecode puts all its samples into a single entry. Compare them through joined, and
// take frame counts or the last frame's size from the reference only.
struct Decoded {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::vector<int16_t>> frames;
};

// libmad's own decoding of the whole file (with its guard bytes), the
// reference for the handle.
Decoded referenceDecode(std::vector<uint8_t> data)
{
    // The vector is taken by value so that it can grow here without touching the caller's data.
    // This must happen before mad_stream_buffer, since libmad keeps a pointer into the vector and
    // a later resize could move the bytes.
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    Decoded out;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, data.data(), data.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream) == -1) {
            // The whole file is in the buffer from the start, so running short of input means the
            // end and not a request for more.
            if (stream.error == MAD_ERROR_BUFLEN) {
                break;
            }
            if (!MAD_RECOVERABLE(stream.error)) {
                break;
            }
            // A lost sync has no frame behind it, so there is nothing to synthesise. Other
            // recoverable errors, a CRC mismatch for instance, fall through and still add a frame,
            // which keeps the reference's length in step with the stream.
            if (stream.error == MAD_ERROR_LOSTSYNC) {
                continue;
            }
        }
        mad_synth_frame(&synth, &frame);
        // Joint stereo, dual channel and plain stereo all count as two channels; only the
        // single-channel mode is mono.
        int channels = frame.header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
        out.sampleRate = static_cast<int>(frame.header.samplerate);
        out.channels = channels;
        std::vector<int16_t> pcm;
        for (unsigned i = 0; i < synth.pcm.length; i++) {
            for (int c = 0; c < channels; c++) {
                // libmad samples have 28 fraction bits and 16-bit PCM has 15, hence the shift by
                // 13, with 4096 as half a step for rounding. A sample of 0.5 is 134217728 and
                // becomes 16384; 1.0 would become 32768 and is clamped to 32767.
                int v = (synth.pcm.samples[c][i] + 4096) >> 13;
                pcm.push_back(static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v));
            }
        }
        out.frames.push_back(pcm);
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return out;
}

// Drives the handle like the sound decoder does: feed in pieces, pull frames
// until it needs input. A frame delivered over several calls is joined.
Decoded handleDecode(const std::vector<uint8_t>& data, size_t piece, bool announceEnd, int capacity = 4608)
{
    Decoded out;
    Mp3Decoder decoder;
    // The capacity is in bytes and a sample takes two. The default of 4608 holds exactly one
    // stereo frame of 1152 samples per channel.
    std::vector<int16_t> pcm(capacity / 2);
    std::vector<int16_t> current;
    size_t fed = 0;
    int guard = 0;
    bool endAnnounced = false;
    // The cap turns a decoder that never asks for input into a finished loop instead of a hanging
    // test.
    while (guard++ < 1000000) {
        int bytes = 0, rate = 0, channels = 0;
        int result = decoder.decode(pcm.data(), capacity, bytes, rate, channels);
        if (result == Mp3Decoder::kFrame) {
            // A kFrame answer may carry no bytes, so the format is taken only from deliveries that
            // hold samples.
            if (bytes > 0) {
                out.sampleRate = rate;
                out.channels = channels;
                current.insert(current.end(), pcm.begin(), pcm.begin() + bytes / 2);
                if (bytes < capacity || static_cast<int>(current.size()) % (channels * 1152) == 0) {
                    // A frame is complete once a short delivery or a full
                    // frame size has been reached.
                }
            }
            continue;
        }
        if (result == Mp3Decoder::kLostSync) {
            // Losing sync asks for no input: the next call searches on in the bytes already fed,
            // and feeding here would break the rule that input is replaced only after kNeedInput.
            continue;
        }
        EXPECT_EQ(result, Mp3Decoder::kNeedInput);
        if (fed < data.size()) {
            // The last piece is whatever remains: 20000 bytes in pieces of 333 make 60 full pieces
            // and one of 20.
            size_t n = std::min(piece, data.size() - fed);
            EXPECT_EQ(decoder.feed(static_cast<int>(n), data.data() + fed), static_cast<int>(n));
            fed += n;
            continue;
        }
        if (announceEnd && !endAnnounced) {
            // The end is announced once, after the last byte has been fed, and the loop then goes
            // on so that a frame held back until now can be pulled. The next kNeedInput finds
            // nothing left to do and leaves the loop.
            decoder.endOfData();
            endAnnounced = true;
            continue;
        }
        break;
    }
    if (announceEnd) {
        EXPECT_TRUE(decoder.ended());
    }
    // Deliveries are not split back into frames, so this is the only entry, and it is present even
    // when nothing was decoded.
    out.frames.push_back(current);
    return out;
}

std::vector<int16_t> joined(const Decoded& d)
{
    std::vector<int16_t> all;
    for (const auto& f : d.frames) {
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

struct FixtureCase {
    const char* name;
    const char* options;
    int sampleRate;
    int channels;
};

// Covers constant and variable bit rate, the three MPEG versions and mono. The name is also the
// cached file's name, so the tests that share cbr128 must pass the same options.
const FixtureCase kFixtures[] = {
    {"cbr128", "-b 128", 44100, 2},
    {"vbr", "-V 4", 44100, 2},
    {"mpeg2", "-b 64 --resample 22.05", 22050, 2},
    {"mpeg25", "-b 32 --resample 8", 8000, 2},
    {"mono", "-m m -b 64", 44100, 1},
};

}  // namespace

TEST(Mp3FrameHeader, Table)
{
    for (const HeaderCase& c : kHeaders) {
        Mp3FrameInfo info;
        ASSERT_EQ(parseMp3FrameHeader(c.bytes, info), c.ok)
            << std::hex << int(c.bytes[1]) << " " << int(c.bytes[2]) << " " << int(c.bytes[3]);
        // A refused header leaves info without results, so there is nothing further to compare.
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(info.frameBits, c.frameBits);
        EXPECT_EQ(info.samplesPerFrame, c.samples);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.sampleRateIndex, c.rateIndex);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_FLOAT_EQ(info.durationMs, c.durationMs);
    }
}

// Walks lame's output frame by frame with the parser and compares every frame
// length with the packet sizes that ffprobe reports.
TEST(Mp3FrameHeader, FrameSizesMatchFfprobe)
{
    // The -t option keeps lame from writing its info frame, which ffprobe would not list as a
    // packet and which would make the two lists differ by one entry.
    const FixtureCase cases[] = {
        {"probe_cbr", "-t -b 128", 44100, 2},
        {"probe_vbr", "-t -V 2", 44100, 2},
        {"probe_mpeg2", "-t -b 40 --resample 24", 24000, 2},
        {"probe_mpeg25", "-t -m m -b 16 --resample 11.025", 11025, 1},
    };
    for (const FixtureCase& c : cases) {
        std::string path = fixture(c.name, c.options);
        std::vector<uint8_t> data = readFile(path);
        std::vector<int> ours;
        size_t pos = 0;
        while (pos + 4 <= data.size()) {
            Mp3FrameInfo info;
            // This has to be a fatal check: pos advances by the parsed length, so going on after a
            // refused header would leave the loop in place for ever.
            ASSERT_EQ(parseMp3FrameHeader(&data[pos], info), 1) << c.name << " at " << pos;
            EXPECT_EQ(info.sampleRate, c.sampleRate);
            EXPECT_EQ(info.channels, c.channels);
            ours.push_back(info.frameBits / 8);
            pos += info.frameBits / 8;
        }
        // Equality shows that the last frame ends exactly at the end of the file. A wrong length
        // would leave a remainder or overshoot.
        EXPECT_EQ(pos, data.size()) << c.name;
        std::string listing = path + ".sizes";
        // With these options ffprobe prints one bare number per line, which the stream extraction
        // below reads directly.
        ASSERT_TRUE(run("ffprobe -v error -show_entries packet=size -of csv=p=0 '" + path + "' > '" + listing + "'"));
        std::ifstream in(listing);
        std::vector<int> theirs;
        for (int size; in >> size;) {
            theirs.push_back(size);
        }
        EXPECT_EQ(ours, theirs) << c.name;
    }
}

TEST(Mp3Decoder, FixturesDecodeAsLibmad)
{
    for (const FixtureCase& c : kFixtures) {
        std::vector<uint8_t> data = readFile(fixture(c.name, c.options));
        ASSERT_GT(data.size(), 1000u);
        Decoded expected = referenceDecode(data);
        Decoded whole = handleDecode(data, data.size(), true);
        EXPECT_EQ(whole.sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(whole.channels, c.channels) << c.name;
        EXPECT_EQ(expected.channels, c.channels) << c.name;
        std::vector<int16_t> a = joined(whole), b = joined(expected);
        // Fatal because the mismatch search below walks both lists by the length of the first and
        // would run past a shorter second one.
        ASSERT_EQ(a.size(), b.size()) << c.name;
        EXPECT_TRUE(a == b) << c.name << " first difference at "
                            << (std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
        // Fed in pieces of 100 bytes, with a small output capacity.
        Decoded pieces = handleDecode(data, 100, true, 1000);
        // Pieces this small end inside frames, and 1000 bytes of output is less than a frame, so
        // both the tail buffer and partial delivery are exercised. The samples must not depend on
        // either.
        EXPECT_TRUE(joined(pieces) == b) << c.name;
    }
}

TEST(Mp3Decoder, WithoutEndOfDataTheLastFrameWaitsForAFollower)
{
    std::vector<uint8_t> data = readFile(fixture("cbr128", "-b 128"));
    Decoded expected = referenceDecode(data);
    std::vector<int16_t> all = joined(expected);
    // The size comes from the reference, which keeps frames apart.
    size_t lastFrame = expected.frames.back().size();
    Decoded streamed = handleDecode(data, 4096, false);
    std::vector<int16_t> got = joined(streamed);
    // Adding the missing frame to the shorter side avoids an unsigned subtraction that could wrap,
    // and shows that exactly one frame is held back, not merely some samples.
    ASSERT_EQ(got.size() + lastFrame, all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
}

TEST(Mp3Decoder, SmallCapacityDeliversAFrameInParts)
{
    std::vector<uint8_t> data = readFile(fixture("cbr128", "-b 128"));
    Mp3Decoder decoder;
    decoder.feed(static_cast<int>(data.size()), data.data());
    std::vector<int16_t> pcm(500);
    int bytes = 0, rate = 0, channels = 0;
    ASSERT_EQ(decoder.decode(pcm.data(), 1000, bytes, rate, channels), Mp3Decoder::kFrame);
    EXPECT_EQ(bytes, 1000);  // 250 sample pairs
    int total = bytes;
    // A stereo frame is 1152 x 4 = 4608 bytes, so a capacity of 1000 takes five calls: four full
    // ones and one of 608.
    while (total < 1152 * 4) {
        // Cleared before each call so that values left over from the previous delivery cannot pass
        // the checks below.
        rate = channels = 0;
        ASSERT_EQ(decoder.decode(pcm.data(), 1000, bytes, rate, channels), Mp3Decoder::kFrame);
        // An answer of kFrame with no bytes would leave total unchanged and repeat the loop
        // without end.
        ASSERT_GT(bytes, 0);
        EXPECT_EQ(rate, 44100);  // every delivery names its frame's format
        EXPECT_EQ(channels, 2);
        total += bytes;
    }
    // The sum is exact only if the fifth delivery stops at the frame's end and does not fill up
    // with samples of the next frame.
    EXPECT_EQ(total, 1152 * 4);
}

TEST(Mp3Decoder, DecodeAfterResetNeedsInputAndLeavesPcmAlone)
{
    Mp3Decoder decoder;
    std::vector<int16_t> pcm(100, 1234);
    // Starting at -1 shows that the call itself sets the count to 0, just as the 1234 pattern
    // shows that the output is left untouched.
    int bytes = -1, rate = 0, channels = 0;
    EXPECT_EQ(decoder.decode(pcm.data(), 200, bytes, rate, channels), Mp3Decoder::kNeedInput);
    EXPECT_EQ(bytes, 0);
    for (int16_t s : pcm) {
        EXPECT_EQ(s, 1234);
    }
    // Lengths that are not positive take nothing, even with a null pointer.
    EXPECT_EQ(decoder.feed(0, nullptr), 0);
    EXPECT_EQ(decoder.feed(-5, nullptr), 0);
}

TEST(Mp3Decoder, GarbageNeverLoopsOrCrashes)
{
    // Random bytes sprinkled with sync words: every call answers, and the
    // decoder ends once the input is used up.
    std::vector<uint8_t> data(20000);
    uint32_t x = 12345;
    for (size_t i = 0; i < data.size(); i++) {
        // A generator with a fixed seed gives the same bytes on each run, so a failure can be
        // repeated. The byte is taken from bit 16 upwards because the low bits of such a generator
        // repeat after short periods.
        x = x * 1103515245 + 12345;
        data[i] = static_cast<uint8_t>(x >> 16);
        // Every 97th byte, starting with the first, could begin a sync word. The random byte after
        // it completes one when it is 0xE0 or more, about one time in eight.
        if (i % 97 == 0) {
            data[i] = 0xFF;
        }
    }
    // The samples are not compared, since garbage has no right answer. The checks are those inside
    // handleDecode: only expected results, and ended() at the close.
    Decoded d = handleDecode(data, 333, true);
    SUCCEED();
}

// A damaged stream (found by fuzzing) whose frames make libmad produce
// samples near the top of its fixed-point range: rounding them to 16 bits
// must saturate, not overflow (the sanitizer builds catch the overflow).
TEST(Mp3Decoder, SamplesAtTheTopOfTheFixedPointRangeSaturate)
{
    static const uint8_t kStream[] = {
    0x40, 0x40, 0x3f, 0xff, 0xe3, 0x18, 0xc4, 0x00, 0x0a, 0xf0, 0x43, 0xac, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x56, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x40, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0x00, 0x00, 0x60, 0xf0, 0x00, 0x03, 0x64, 0xf9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7d, 0xff, 0x20, 0x40, 0xff, 0x4d, 0xea, 0x80, 0xc1,
    0xff, 0xc1, 0xc3, 0x80, 0x1f, 0xf0, 0x01, 0xff, 0x40, 0x40, 0x3f, 0xff, 0xe3, 0x25, 0x18, 0xc4,
    0x00, 0x0a, 0xf0, 0x02, 0xd9, 0xb9, 0x41, 0x00, 0x1f, 0xf0, 0x01, 0xf0, 0x7c, 0x1f, 0x07, 0xc0,
    0x80, 0x80, 0x21, 0xc4, 0x00, 0x81, 0xcc, 0x1f, 0x7d, 0xff, 0xff, 0x20, 0x40, 0xf3, 0xea, 0x80,
    0xc1, 0xff, 0xc1, 0xc3, 0x99, 0x00, 0x7f, 0x81, 0x0e, 0x68, 0x07, 0xf8, 0x11, 0xdc, 0xfb, 0xff,
    0xd8, 0x9c, 0x7d, 0x69, 0xcb, 0x5a, 0xdf, 0x33, 0x55, 0xcb, 0x8e, 0x05, 0x05, 0x70, 0x28, 0x2b,
    0xa1, 0x02, 0xb8, 0x28, 0x2b, 0xc2, 0x82, 0xbc, 0x14, 0x2b, 0xc1, 0x45, 0x78, 0x29, 0xbf, 0x0b,
    0xfe, 0x17, 0xfc, 0xaa, 0x4c, 0x41, 0x4d, 0x45, 0x33, 0x2e, 0x31, 0xff, 0xe3, 0x18, 0xc4, 0x07,
    0x00, 0x00, 0x03, 0x48, 0x01, 0x24, 0x00, 0x00, 0x00, 0x00, 0x31, 0x35, 0xaa, 0xaa, 0xaa, 0xaa,
    0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa,
    0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xff, 0xff, 0xc1, 0xc3, 0x99, 0x00, 0x7f, 0x81, 0x0e, 0x68, 0x07,
    0xf8, 0x3f, 0xff, 0xe3, 0x25, 0x18, 0xc4, 0x00, 0x00, 0x00, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x01, 0x34, 0xc4, 0x05, 0x81, 0xcc, 0x1f, 0xff, 0xff, 0xfe, 0xff, 0x1f,
    };
    std::vector<uint8_t> data(kStream, kStream + sizeof(kStream));
    // Single bytes and groups of seven split headers and frames at many places, while the whole
    // stream goes in with one feed. The casts give the list one element type.
    for (size_t piece : {size_t(1), size_t(7), data.size()}) {
        handleDecode(data, piece, true);
    }
    SUCCEED();
}

TEST(Mp3Decoder, RebaseFollowsAMovedBuffer)
{
    std::vector<uint8_t> data = readFile(fixture("cbr128", "-b 128"));
    Decoded expected = referenceDecode(data);
    std::vector<uint8_t> a = data;
    Mp3Decoder decoder;
    decoder.feed(static_cast<int>(a.size()), a.data());
    EXPECT_EQ(decoder.inputLiesIn(a.data(), static_cast<int>(a.size())), 1);
    std::vector<int16_t> pcm(2304), got;
    int bytes = 0, rate = 0, channels = 0;
    ASSERT_EQ(decoder.decode(pcm.data(), 4608, bytes, rate, channels), Mp3Decoder::kFrame);
    got.insert(got.end(), pcm.begin(), pcm.begin() + bytes / 2);
    // The copy must be made before the old buffer is wiped, and the decoder must be told of the
    // move before it decodes again.
    std::vector<uint8_t> b = a;
    decoder.rebaseInput(a.data(), static_cast<int>(a.size()), b.data());
    // Wiping the old buffer makes a leftover pointer show: a decoder still reading there would
    // find zeros instead of frames, and the results below would not match.
    std::fill(a.begin(), a.end(), 0);
    EXPECT_EQ(decoder.inputLiesIn(b.data(), static_cast<int>(b.size())), 1);
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(decoder.decode(pcm.data(), 4608, bytes, rate, channels), Mp3Decoder::kFrame);
        got.insert(got.end(), pcm.begin(), pcm.begin() + bytes / 2);
    }
    std::vector<int16_t> all = joined(expected);
    // Guards the comparison below, which reads as many samples from the reference as were
    // collected.
    ASSERT_LE(got.size(), all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
}

TEST(Mp3Decoder, CrcMismatchStillYieldsAFullFrame)
{
    std::vector<uint8_t> data = readFile(fixture("crc", "-p -b 96"));
    ASSERT_GT(data.size(), 1000u);
    // lame -p protects every frame with a CRC (protection bit clear); the
    // 16-bit check follows the four header bytes. Spoil the second frame's.
    Mp3FrameInfo info;
    ASSERT_EQ(parseMp3FrameHeader(data.data(), info), 1);
    // A clear protection bit means that a CRC follows the header. Without one, the byte changed
    // below would be audio side information and the test would prove something else.
    ASSERT_EQ(data[1] & 1, 0);
    size_t second = info.frameBits / 8;
    // Confirms that the computed offset really lands on the second frame's header before a byte
    // relative to it is changed.
    ASSERT_EQ(parseMp3FrameHeader(&data[second], info), 1);
    std::vector<uint8_t> damaged = data;
    // Only the stored check value changes; the header and the audio data stay intact, so the frame
    // length and the following frames are still found.
    damaged[second + 4] ^= 0xFF;
    std::vector<int16_t> clean = joined(handleDecode(data, data.size(), true));
    std::vector<int16_t> spoiled = joined(handleDecode(damaged, damaged.size(), true));
    EXPECT_EQ(spoiled.size(), clean.size());
    // The audio bytes are identical, so a difference can come only from how the mismatch is
    // handled. Together with the equal sizes it shows that the frame is altered but not dropped.
    EXPECT_FALSE(spoiled == clean);
}

namespace {

std::vector<int16_t> decodedInPieces(const std::vector<uint8_t>& data, size_t piece)
{
    return joined(handleDecode(data, piece, true));
}

}  // namespace

// Bytes after the last frame (a tag, padding, text) do not cost the last
// frame once the end of the data is announced, whatever the feed size:
// the samples equal those of the same stream without them.
TEST(Mp3Decoder, TrailingBytesKeepTheLastFrame)
{
    std::vector<uint8_t> lame = readFile(fixture("cbr128", "-b 128"));
    // ffmpeg writes an ID3v1 tag (128 bytes from "TAG") after the frames.
    std::vector<uint8_t> tagged = readFile(encodedFixture("id3v1", [](const std::string& wav, const std::string& mp3) {
        return "ffmpeg -loglevel error -y -i " + wav + " -c:a libmp3lame -b:a 96k -write_id3v1 1 "
               "-metadata title='Pool pump' -metadata artist=Tidewell " + mp3;
    }));
    ASSERT_GT(tagged.size(), 1000u);
    // Makes sure that the last 128 bytes are the tag, since cutting them off a file without one
    // would remove audio from the clean stream.
    ASSERT_EQ(std::string(tagged.end() - 128, tagged.end() - 125), "TAG");
    std::vector<uint8_t> untagged(tagged.begin(), tagged.end() - 128);
    const std::string text = "Recorded at the pump house.\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> clean;
        std::vector<uint8_t> trailer;
    } cases[] = {
        {"ffmpeg ID3v1 tag", untagged, std::vector<uint8_t>(tagged.end() - 128, tagged.end())},
        {"zero padding", lame, std::vector<uint8_t>(3000, 0)},
        {"a few zero bytes", lame, std::vector<uint8_t>(5, 0)},
        {"text", lame, std::vector<uint8_t>(text.begin(), text.end())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference sees only the clean stream, so the trailer cannot influence what is
        // expected.
        std::vector<int16_t> expected = joined(referenceDecode(c.clean));
        ASSERT_FALSE(expected.empty());
        // Establishes that the stream decodes correctly without a trailer, so a mismatch further
        // down points at the trailing bytes.
        EXPECT_TRUE(decodedInPieces(c.clean, c.clean.size()) == expected);
        std::vector<uint8_t> data = c.clean;
        data.insert(data.end(), c.trailer.begin(), c.trailer.end());
        // With pieces of 100 bytes the 3000 zeros arrive over some 30 feeds, and the last frame
        // has to stay held through all of them. That is well below kHeldTrailerLimit.
        for (size_t piece : {data.size(), size_t(4096), size_t(100)}) {
            std::vector<int16_t> got = decodedInPieces(data, piece);
            EXPECT_EQ(got.size(), expected.size()) << "pieces of " << piece;
            EXPECT_TRUE(got == expected) << "pieces of " << piece;
        }
    }
}

// Bytes between frames are still a loss of sync: the frame before them is
// dropped (it may have been a false start) once later frames follow.
TEST(Mp3Decoder, BytesBetweenFramesDropTheFrameBeforeThem)
{
    std::vector<uint8_t> data = readFile(fixture("cbr128", "-b 128"));
    std::vector<int16_t> clean = decodedInPieces(data, data.size());
    Mp3FrameInfo info;
    size_t third = 0;
    for (int frame = 0; frame < 3; frame++) {
        ASSERT_EQ(parseMp3FrameHeader(&data[third], info), 1);
        // After three rounds this is the offset just past the third frame, where the zeros go in.
        third += static_cast<size_t>(info.frameBits / 8);
    }
    std::vector<uint8_t> broken = data;
    broken.insert(broken.begin() + static_cast<long>(third), 50, 0);
    for (size_t piece : {broken.size(), size_t(4096), size_t(100)}) {
        std::vector<int16_t> got = decodedInPieces(broken, piece);
        // One frame fewer than the clean stream; the first two agree.
        EXPECT_EQ(got.size() + 1152 * 2, clean.size()) << piece;
        // Only the two frames before the dropped one are compared. Layer III overlaps each frame
        // with the one before it, so the loss can also change samples of the frames that follow.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2 * 1152 * 2, clean.begin())) << piece;
    }
}

// Free-format streams (bit-rate index 0; the frame length follows from the
// distance between headers) decode as libmad decodes the whole file, fed
// whole, in 4,096-byte and in 100-byte pieces.
TEST(Mp3Decoder, FreeFormatDecodesAlikeWhateverTheFeedSize)
{
    const FixtureCase cases[] = {
        {"free200", "--freeformat -b 200", 44100, 2},
        {"free40lsf", "--freeformat -b 40 --resample 16 -m m", 16000, 1},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = readFile(fixture(c.name, c.options));
        ASSERT_GT(data.size(), 1000u);
        ASSERT_EQ(data[0], 0xFF);
        // Index 0 is the free-format mark. It is also why this test cannot walk the frames with
        // parseMp3FrameHeader, which refuses it.
        ASSERT_EQ(data[2] >> 4, 0) << "not a free-format stream";
        Decoded expected = referenceDecode(data);
        EXPECT_EQ(expected.sampleRate, c.sampleRate);
        EXPECT_EQ(expected.channels, c.channels);
        std::vector<int16_t> all = joined(expected);
        // At 2.5 seconds the 44.1 kHz case has roughly 96 frames and the 16 kHz case, with 576
        // samples each, roughly 69, so 50 rules out a reference that gave up early.
        ASSERT_GT(expected.frames.size(), 50u);
        // A 200 kbit/s frame is about 653 bytes, so with 100-byte pieces the header that fixes its
        // length arrives some seven feeds after its own.
        for (size_t piece : {data.size(), size_t(4096), size_t(100)}) {
            Decoded got = handleDecode(data, piece, true);
            EXPECT_EQ(got.sampleRate, c.sampleRate) << piece;
            std::vector<int16_t> samples = joined(got);
            EXPECT_EQ(samples.size(), all.size()) << "pieces of " << piece;
            EXPECT_TRUE(samples == all) << "pieces of " << piece;
        }
    }
}
