// The MP4 box parser against FFmpeg's files and ffprobe's packet lists:
// every sample of the playing tracks with its time, composition offset,
// size, offset and sync flag, in decode-time order; waiting for data that
// has not arrived; display sizes through the track matrix; the edge cases
// of the tables; damaged and hostile files reported invalid or
// unsupported within the memory budget; the XMP packet exiftool writes.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "player/media/BufferedDataSource.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/Mp4XmpScanner.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/media/tests/Mp4Fixtures.h"
#include "player/media/tests/Mp4TestBoxes.h"

namespace tuvo {
namespace {

using test::Bytes;
using test::kPicture;
using test::Mp4File;
using test::mp4Files;

std::unique_ptr<BufferedDataSource> sourceOf(const std::vector<uint8_t>& bytes, size_t length) {
    auto source = std::make_unique<BufferedDataSource>();
    source->write(bytes.data(), length);
    return source;
}

std::unique_ptr<BufferedDataSource> sourceOf(const std::vector<uint8_t>& bytes) { return sourceOf(bytes, bytes.size()); }

std::vector<Mp4SampleRecord> allSamples(Mp4BoxParser& parser) {
    std::vector<Mp4SampleRecord> out;
    Mp4SampleRecord r;
    while (out.size() < 10000000 && parser.nextSample(r))
        out.push_back(r);
    return out;
}

class Mp4Files : public ::testing::TestWithParam<Mp4File> {};

// trunc(value * 1000 * num / den): a time of ffprobe's in milliseconds.
int64_t probedMilliseconds(int64_t value, int64_t num, int64_t den) { return int64_t(__int128(value) * 1000 * num / den); }

TEST_P(Mp4Files, SamplesAreFfprobesPacketsInDecodeOrder) {
    const Mp4File& file = GetParam();
    std::string path = test::ffmpegFixture(file.name, file.arguments);
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = test::fileBytes(path);
    auto source = sourceOf(bytes);
    Mp4BoxParser parser;
    ASSERT_TRUE(parser.parse(source.get(), nullptr, int64_t(bytes.size())));
    std::vector<Mp4SampleRecord> samples = allSamples(parser);
    EXPECT_EQ(int64_t(samples.size()), parser.sampleCount());

    // Decode-time order across tracks (in seconds; the records round to
    // milliseconds).
    // The end of an AVC sequence comes after every track's last sample,
    // at the video's end.
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i].kind != kMp4SampleAvcEnd) {
            EXPECT_LE(samples[i - 1].timeMs, samples[i].timeMs + 1) << i;
        }
    }

    auto streams = test::probeStreams(path, "-ignore_editlist 1");
    std::vector<test::ProbedPacket> packets = test::probeMp4Packets(path);
    std::map<int32_t, std::vector<test::ProbedPacket>> probed;
    for (const test::ProbedPacket& p : packets)
        probed[p.stream].push_back(p);
    std::map<int32_t, std::vector<Mp4SampleRecord>> ours;
    for (const Mp4SampleRecord& r : samples) {
        if (r.kind == kMp4SampleAvcConfig || r.kind == kMp4SampleAacConfig || r.kind == kMp4SampleAvcEnd)
            continue;
        ours[r.track].push_back(r);
    }
    ASSERT_EQ(int32_t(parser.tracks().size()), int32_t(probed.size()));
    for (const auto& [stream, list] : probed) {
        const std::map<std::string, std::string>& info = streams[stream];
        bool silent = std::count(file.silentTracks.begin(), file.silentTracks.end(), stream) > 0;
        const std::vector<Mp4SampleRecord>& got = ours[stream];
        if (silent) {
            EXPECT_TRUE(got.empty()) << stream;
            continue;
        }
        ASSERT_EQ(got.size(), list.size()) << "stream " << stream << " " << info.at("codec_name");
        std::vector<std::string> base = test::splitFields(info.at("time_base"), '/');
        int64_t num = std::stoll(base[0]), den = std::stoll(base[1]);
        bool video = info.at("codec_type") == "video";
        for (size_t i = 0; i < list.size(); ++i) {
            const test::ProbedPacket& p = list[i];
            const Mp4SampleRecord& r = got[i];
            int64_t time = probedMilliseconds(p.dts, num, den);
            SCOPED_TRACE(std::string(file.name) + " stream " + std::to_string(stream) + " packet " + std::to_string(i));
            EXPECT_EQ(r.timeMs, time);
            EXPECT_EQ(r.compositionOffsetMs, probedMilliseconds(p.pts, num, den) - time);
            EXPECT_EQ(int64_t(r.size), p.size);
            EXPECT_EQ(int64_t(r.offset), p.pos);
            if (video) {
                EXPECT_EQ(r.flags == kMp4SyncSample, p.key);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Mp4Files, ::testing::ValuesIn(mp4Files()),
                         [](const ::testing::TestParamInfo<Mp4File>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

// The configuration records carry the decoder configuration ffprobe
// reports as extradata, before the first sample of their track; an AVC
// stream ends with one end-of-sequence record.
TEST(Mp4Parse, ConfigurationsComeFirstAndAvcEnds) {
    std::string path = test::mp4Fixture("avc_aac_moov_first.mp4");
    std::vector<uint8_t> bytes = test::fileBytes(path);
    auto source = sourceOf(bytes);
    Mp4BoxParser parser;
    ASSERT_TRUE(parser.parse(source.get(), nullptr, int64_t(bytes.size())));
    auto streams = test::probeStreams(path);
    std::vector<Mp4SampleRecord> samples = allSamples(parser);
    ASSERT_GE(samples.size(), 3u);
    std::map<int32_t, int32_t> firstKind;
    for (const Mp4SampleRecord& r : samples)
        firstKind.emplace(r.track, r.kind);
    EXPECT_EQ(firstKind[0], kMp4SampleAvcConfig);
    EXPECT_EQ(firstKind[1], kMp4SampleAacConfig);
    for (const Mp4SampleRecord& r : samples) {
        if (r.kind == kMp4SampleAvcConfig || r.kind == kMp4SampleAacConfig) {
            EXPECT_EQ(std::to_string(r.size), streams[r.track]["extradata_size"]);
            EXPECT_EQ(r.flags, kMp4SyncSample);
        }
    }
    EXPECT_EQ(samples.back().kind, kMp4SampleAvcEnd);
    EXPECT_EQ(std::count_if(samples.begin(), samples.end(), [](auto& r) { return r.kind == kMp4SampleAvcEnd; }), 1);
    EXPECT_EQ(parser.audioKind(), kMp4SampleAac);
    EXPECT_TRUE(parser.avcVideoFound());
    EXPECT_EQ(parser.tracks()[1].aacObjectType, 2);  // ffprobe: profile LC
    EXPECT_EQ(streams[1]["profile"], "LC");
}

// Parsing is repeated as the bytes arrive: a "moov" before the media data
// is enough to play; one after it makes the parser wait for the whole file.
TEST(Mp4Parse, WaitsForTheMoovAsBytesArrive) {
    for (const Mp4File& file : {mp4Files()[0], mp4Files()[1]}) {
        std::vector<uint8_t> bytes = test::fileBytes(test::ffmpegFixture(file.name, file.arguments));
        ASSERT_GT(bytes.size(), 1000u);
        size_t firstSuccess = 0;
        for (size_t length = 0; length <= bytes.size(); length += 997) {
            auto source = sourceOf(bytes, length);
            Mp4BoxParser parser;
            bool done = parser.parse(source.get(), nullptr, int64_t(bytes.size()));
            EXPECT_FALSE(parser.fileInvalid()) << file.name << " " << length;
            if (done && !firstSuccess)
                firstSuccess = std::max<size_t>(length, 1);
            if (firstSuccess) {
                EXPECT_TRUE(done) << file.name << " " << length;
            }
        }
        auto whole = sourceOf(bytes);
        Mp4BoxParser parser;
        EXPECT_TRUE(parser.parse(whole.get(), nullptr, int64_t(bytes.size())));
        if (std::string(file.name) == "avc_aac_moov_first.mp4") {
            EXPECT_LT(firstSuccess, bytes.size() / 4) << file.name;
        } else {
            EXPECT_EQ(firstSuccess, 0u) << file.name << ": only the whole file parses";
        }
    }
}

// The tkhd matrix of a track (nine words after its fixed fields).
size_t matrixOffset(const std::vector<uint8_t>& bytes) {
    std::string s(bytes.begin(), bytes.end());
    size_t at = s.find("tkhd");
    return at == std::string::npos ? 0 : at + 4 + (bytes[at + 4] == 1 ? 36 : 24) + 16;
}

void putWord(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (24 - 8 * i));
}

// A phone's upright video: a 90° rotation matrix. ffprobe reads it as a
// rotation; the display size is the coded one turned, never negative.
TEST(Mp4Parse, ARotatedTrackShowsTurned) {
    std::vector<uint8_t> bytes =
        test::fileBytes(test::mp4Fixture("avc_aac_moov_first.mp4"));
    size_t at = matrixOffset(bytes);
    ASSERT_GT(at, 0u);
    const int32_t rotation[9] = {0, 0x10000, 0, -0x10000, 0, 0, 120 << 16, 0, 0x40000000};
    for (int i = 0; i < 9; ++i)
        putWord(bytes, at + 4 * size_t(i), rotation[i]);
    std::string path = test::mediaFixtureDir() + "/rotated.mp4";
    test::writeFileBytes(path, bytes);
    std::string side = test::commandOutput("ffprobe -v error -select_streams v -show_entries stream_side_data=rotation -of csv=p=0 '" + path + "'");
    EXPECT_NE(side.find("-90"), std::string::npos) << side;
    auto streams = test::probeStreams(path);
    auto source = sourceOf(bytes);
    Mp4BoxParser parser;
    ASSERT_TRUE(parser.parse(source.get(), nullptr, int64_t(bytes.size())));
    EXPECT_EQ(std::to_string(parser.videoDisplayWidth()), streams[0]["height"]);
    EXPECT_EQ(std::to_string(parser.videoDisplayHeight()), streams[0]["width"]);
}

// One-track movies made box by box for the table rules.
Bytes oneTrackMovie(const Bytes& entries, const std::vector<int32_t>& matrix, const Bytes& extraTables,
                    uint32_t samples = 4) {
    Bytes tables;
    tables.add(entries)
        .add(test::runs("stts", {{samples, 1000}}))
        .add(test::stsc({{1, samples, 1}}))
        .add(test::stsz(100, samples))
        .add(test::stco({4096}))
        .add(extraTables);
    Bytes file;
    file.add(test::box("ftyp", Bytes().text("isom").u32(0x200).text("isom")));
    file.add(test::box("moov", {test::movieHeader(1000), test::trackBox(matrix, 25000, 25000, tables)}));
    file.add(test::box("mdat", Bytes().zeros(4096)));
    return file;
}

TEST(Mp4Parse, TableEdgeCases) {
    Mp4BoxParser parser;
    {
        // A matrix that scales by two doubles the display size.
        Bytes file = oneTrackMovie(test::stsd({test::videoEntry("avc1", 320, 240, test::avcConfig(66, 30))}),
                                   {0x20000, 0, 0, 0, 0x20000, 0, 0, 0, 0x40000000}, Bytes());
        auto source = sourceOf(file.data);
        ASSERT_TRUE(parser.parse(source.get(), nullptr, int64_t(file.data.size())));
        EXPECT_EQ(parser.videoDisplayWidth(), 640);
        EXPECT_EQ(parser.videoDisplayHeight(), 480);
        EXPECT_EQ(parser.tracks()[0].avcProfile, 66);
        EXPECT_EQ(parser.tracks()[0].avcLevel, 30);
    }
    {
        // An explicit 24-bit rate after frequency index 15: 44100.
        uint32_t rate = 44100;
        std::vector<uint8_t> specific = {uint8_t(2 << 3 | 0x7), uint8_t(0x80 | (rate >> 17)), uint8_t(rate >> 9),
                                         uint8_t(rate >> 1), uint8_t((rate & 1) << 7 | 2 << 3)};
        Bytes file = oneTrackMovie(test::stsd({test::aacEntry(2, 44100, specific)}), test::identityMatrix(), Bytes());
        auto source = sourceOf(file.data);
        ASSERT_TRUE(parser.parse(source.get(), nullptr, int64_t(file.data.size())));
        EXPECT_EQ(parser.tracks()[0].descriptions[0].sampleRate, 44100.0);
        EXPECT_EQ(parser.tracks()[0].descriptions[0].channels, 2);
        EXPECT_EQ(parser.audioKind(), kMp4SampleAac);
    }
    {
        // Two descriptions: the samples of the second (from the second
        // chunk) get a configuration of their own first.
        Bytes tables;
        tables.add(test::stsd({test::videoEntry("avc1", 64, 48, test::avcConfig(66, 20)),
                               test::videoEntry("avc1", 128, 96, test::avcConfig(77, 31))}))
            .add(test::runs("stts", {{4, 1000}}))
            .add(test::stsc({{1, 2, 1}, {2, 2, 2}}))
            .add(test::stsz(100, 4))
            .add(test::stco({4096, 4296}));
        Bytes file;
        file.add(test::box("moov", {test::movieHeader(1000), test::trackBox(test::identityMatrix(), 1000, 4000, tables)}));
        auto source = sourceOf(file.data);
        ASSERT_TRUE(parser.parse(source.get(), nullptr, -1));
        std::vector<Mp4SampleRecord> samples = allSamples(parser);
        std::vector<int32_t> kinds, times;
        for (auto& r : samples) {
            kinds.push_back(r.kind);
            times.push_back(r.timeMs);
        }
        EXPECT_EQ(kinds, (std::vector<int32_t>{6, 5, 5, 6, 5, 5, 7}));
        EXPECT_EQ(times, (std::vector<int32_t>{0, 0, 1000, 2000, 2000, 3000, 4000}));
        EXPECT_EQ(samples[4].offset, 4296u);
        EXPECT_EQ(int64_t(samples.size()), parser.sampleCount());
    }
}

enum class Verdict { Invalid, Unsupported, Playable };

struct DamagedFile {
    const char* name;
    Bytes file;
    Verdict verdict;
    bool totalKnown = true;
};

Bytes withTables(const Bytes& tables, uint32_t tracks = 1) {
    Bytes moov = test::movieHeader(1000);
    for (uint32_t i = 0; i < tracks; ++i)
        moov.add(test::trackBox(test::identityMatrix(), 1000, 1000, tables));
    Bytes file;
    file.add(test::box("moov", moov)).add(test::box("mdat", Bytes().zeros(64)));
    return file;
}

Bytes avcTables(uint32_t samples, const Bytes& sizes) {
    Bytes t;
    t.add(test::stsd({test::videoEntry("avc1", 64, 48, test::avcConfig(66, 20))}))
        .add(test::runs("stts", {{samples, 40}}))
        .add(test::stsc({{1, samples, 1}}))
        .add(sizes)
        .add(test::stco({8}));
    return t;
}

std::vector<DamagedFile> damagedFiles() {
    std::vector<DamagedFile> cases;
    Bytes small;
    small.add(test::box("ftyp", Bytes().text("isom").u32(0)));
    Bytes tiny;
    tiny.u32(4).text("free");
    cases.push_back({"box_smaller_than_its_header", Bytes().add(small).add(tiny), Verdict::Invalid});
    cases.push_back({"complete_file_without_moov", Bytes().add(small).add(test::box("mdat", Bytes().zeros(100))),
                     Verdict::Invalid});
    Bytes twoHeaders;
    twoHeaders.add(test::box("moov", {test::movieHeader(1000), test::movieHeader(1000)}));
    cases.push_back({"second_movie_header", twoHeaders, Verdict::Invalid});
    cases.push_back({"table_outside_a_track",
                     Bytes().add(test::box("moov", {test::movieHeader(1000), test::runs("stts", {{1, 1}})})),
                     Verdict::Invalid});
    Bytes doubled = avcTables(4, test::stsz(10, 4));
    doubled.add(test::stsz(10, 4));
    cases.push_back({"second_sample_size_table", withTables(doubled), Verdict::Invalid});
    Bytes hugeStts;
    hugeStts.u32(0x155556);
    cases.push_back({"decode_deltas_over_their_limit", withTables(Bytes().add(test::fullBox("stts", 0, hugeStts))),
                     Verdict::Invalid});
    Bytes shortStco;
    shortStco.u32(100000).u32(8);
    cases.push_back({"chunk_offsets_past_their_box", withTables(Bytes().add(test::fullBox("stco", 0, shortStco))),
                     Verdict::Invalid});
    Bytes manyEntries;
    manyEntries.u32(0x24924);
    cases.push_back({"descriptions_the_box_cannot_hold",
                     withTables(Bytes().add(test::fullBox("stsd", 0, manyEntries))), Verdict::Invalid});
    Bytes moovPastEnd;
    moovPastEnd.u32(100000).text("moov").add(test::movieHeader(1000));
    cases.push_back({"moov_past_the_known_length", moovPastEnd, Verdict::Invalid});
    cases.push_back({"size_count_over_its_limit", withTables(avcTables(4, test::stsz(10, 0x400001))), Verdict::Invalid});
    // A few hundred bytes that claim 4 x 4,194,304 samples of one size:
    // more than 2^24 samples, never playable (not parsed again and again).
    cases.push_back({"more_than_2_24_samples", withTables(avcTables(0x400000, test::stsz(10, 0x400000)), 4),
                     Verdict::Unsupported});
    // One such track: its index alone would take the whole budget.
    cases.push_back({"index_over_the_memory_budget", withTables(avcTables(0x400000, test::stsz(10, 0x400000)), 1),
                     Verdict::Unsupported});
    cases.push_back({"a_modest_track_plays", withTables(avcTables(1000, test::stsz(10, 1000)), 1), Verdict::Playable});
    return cases;
}

void PrintTo(const DamagedFile& file, std::ostream* out) { *out << file.name; }

class DamagedMp4 : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedMp4, IsReportedWithinTheMemoryBudget) {
    const DamagedFile& c = GetParam();
    auto source = sourceOf(c.file.data);
    size_t before = mallinfo2().uordblks;
    Mp4BoxParser parser;
    bool parsed = parser.parse(source.get(), nullptr, c.totalKnown ? int64_t(c.file.data.size()) : -1);
    size_t after = mallinfo2().uordblks;
    EXPECT_LE(after > before ? after - before : 0, size_t(Mp4BoxParser::kMemoryBudget));
    EXPECT_LE(parser.memoryUsed(), Mp4BoxParser::kMemoryBudget);
    EXPECT_EQ(parsed, c.verdict == Verdict::Playable);
    EXPECT_EQ(parser.fileInvalid(), c.verdict == Verdict::Invalid);
    EXPECT_EQ(parser.unsupported(), c.verdict == Verdict::Unsupported);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedMp4, ::testing::ValuesIn(damagedFiles()),
                         [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

// The walk hands out exactly the samples the count says, also when boxes
// that shape a track come after the "moov" (whose walk made the count): a
// chunk-offset table there has no track to belong to (the file is
// invalid), and a whole "trak" there is no track of the movie.
TEST(Mp4Parse, TrackBoxesAfterTheMovieChangeNoTrack) {
    Bytes noOffsets;
    noOffsets.add(test::stsd({test::videoEntry("avc1", 64, 48, test::avcConfig(66, 20))}))
        .add(test::runs("stts", {{4, 40}}))
        .add(test::stsc({{1, 4, 1}}))
        .add(test::stsz(10, 4));
    Bytes lateTable;
    lateTable.add(test::box("moov", {test::movieHeader(1000), test::trackBox(test::identityMatrix(), 1000, 1000, noOffsets)}))
        .add(test::stco({8}))
        .add(test::box("mdat", Bytes().zeros(64)));
    Bytes lateTrack = withTables(avcTables(4, test::stsz(10, 4)));
    lateTrack.add(test::trackBox(test::identityMatrix(), 1000, 1000, avcTables(6, test::stsz(10, 6))));
    for (const Bytes* file : {&lateTable, &lateTrack}) {
        auto source = sourceOf(file->data);
        Mp4BoxParser parser;
        bool parsed = parser.parse(source.get(), nullptr, int64_t(file->data.size()));
        EXPECT_EQ(parsed, file == &lateTrack);
        EXPECT_EQ(parser.fileInvalid(), file == &lateTable);
        EXPECT_EQ(int64_t(allSamples(parser).size()), parsed ? parser.sampleCount() : 0);
    }
}

// Real files the parser does not play: fragments (the "moov" of a
// fragmented file holds empty tables, which the format rules refuse) and
// a codec of no known kind (parsed, without a sample).
TEST(Mp4Parse, FilesWithoutPlayableSamples) {
    std::string fragmented = test::ffmpegFixture(
        "fragmented.mp4", std::string(kPicture) + "-t 1 -c:v libx264 -g 10 -movflags frag_keyframe+empty_moov");
    std::vector<uint8_t> bytes = test::fileBytes(fragmented);
    auto source = sourceOf(bytes);
    Mp4BoxParser parser;
    EXPECT_FALSE(parser.parse(source.get(), nullptr, int64_t(bytes.size())));
    EXPECT_TRUE(parser.fileInvalid());

    std::string part2 = test::ffmpegFixture("mpeg4_part2.mp4", std::string(kPicture) + "-t 1 -c:v mpeg4");
    bytes = test::fileBytes(part2);
    source = sourceOf(bytes);
    EXPECT_TRUE(parser.parse(source.get(), nullptr, int64_t(bytes.size())));
    EXPECT_EQ(parser.sampleCount(), 0);
    Mp4SampleRecord r;
    EXPECT_FALSE(parser.nextSample(r));
}

// Every prefix of a real file, with its length known or not: never a
// crash, never more than the budget, never "invalid" for data that is only
// short while the length is unknown.
TEST(Mp4Parse, TruncatedFilesNeverCrash) {
    std::vector<uint8_t> bytes = test::fileBytes(test::mp4Fixture("timed_text.mp4"));
    for (size_t length = 0; length < bytes.size(); length += 61) {
        auto source = sourceOf(bytes, length);
        Mp4BoxParser unknown;
        unknown.parse(source.get(), nullptr, -1);
        EXPECT_FALSE(unknown.fileInvalid()) << length;
        Mp4BoxParser cut;
        if (cut.parse(source.get(), nullptr, int64_t(length)))
            allSamples(cut);
    }
}

TEST(Mp4Parse, AStopRequestEndsTheParse) {
    std::vector<uint8_t> bytes = test::fileBytes(test::mp4Fixture("avc_aac_moov_first.mp4"));
    auto source = sourceOf(bytes);
    std::atomic<bool> stop{true};
    Mp4BoxParser parser;
    EXPECT_FALSE(parser.parse(source.get(), &stop, int64_t(bytes.size())));
    EXPECT_FALSE(parser.fileInvalid());
    stop = false;
    EXPECT_TRUE(parser.parse(source.get(), &stop, int64_t(bytes.size())));
}

TEST(Mp4XmpScanner, FindsThePacketExiftoolWrites) {
    std::string plain = test::mp4Fixture("avc_aac_moov_first.mp4");
    std::string path = test::mediaFixtureDir() + "/with_xmp.mp4";
    ASSERT_EQ(std::system(("cp '" + plain + "' '" + path + "' && exiftool -q -overwrite_original "
                           "-XMP-dc:Title='Harbour at dusk' '" + path + "'").c_str()),
              0);
    std::vector<uint8_t> bytes = test::fileBytes(path);
    std::string expected = test::commandOutput("exiftool -b -XMP '" + path + "'");
    ASSERT_NE(expected.find("Harbour at dusk"), std::string::npos);
    auto source = sourceOf(bytes);
    Mp4XmpScanner scanner;
    ASSERT_TRUE(scanner.scan(source.get(), nullptr, int64_t(bytes.size())));
    std::vector<uint8_t> packet = scanner.packet();
    ASSERT_GE(packet.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(packet.end() - 4, packet.end()), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(std::string(packet.begin(), packet.end() - 4), expected);

    // Without a packet the scan finishes after the box that follows moov.
    std::vector<uint8_t> none = test::fileBytes(plain);
    auto other = sourceOf(none);
    Mp4XmpScanner empty;
    EXPECT_FALSE(empty.scan(other.get(), nullptr, int64_t(none.size())));
    EXPECT_TRUE(empty.finished());
    EXPECT_FALSE(empty.scan(other.get(), nullptr, int64_t(none.size())));
}

}  // namespace
}  // namespace tuvo
