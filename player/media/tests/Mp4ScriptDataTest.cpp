// The script-data payloads of MP4 playback, read back by flvmeta's AMF0
// decoder: onMetaData's keys in their order with the values ffprobe gives
// for the same files; the timed text of FFmpeg's mov_text samples with the
// style its encoder wrote for <b>; the XMP packet exiftool wrote; the edge
// cases of texts, tags and damaged samples.
#include <gtest/gtest.h>

#include <cmath>

#include "player/media/BufferedDataSource.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/Mp4ScriptData.h"
#include "player/media/Mp4XmpScanner.h"
#include "player/media/ScriptDataWriter.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/media/tests/Mp4Fixtures.h"
#include "player/media/tests/Mp4TestBoxes.h"

namespace tuvo {
namespace {

// The parser is declared after the source it is given a bare pointer to, so it is destroyed first.
// parseFile returns the struct on the heap, which keeps the addresses of both fixed while a test
// uses them.
struct ParsedFile {
    std::vector<uint8_t> bytes;
    std::unique_ptr<BufferedDataSource> source;
    Mp4BoxParser parser;
};

// Loads the whole file into memory, hands it to the source in one write, and parses it with its
// full length known. ASSERT_TRUE can't be used in a function that returns a value, so a failed
// parse is recorded and the caller still gets the object.
std::unique_ptr<ParsedFile> parseFile(const std::string& path) {
    auto f = std::make_unique<ParsedFile>();
    f->bytes = test::fileBytes(path);
    f->source = std::make_unique<BufferedDataSource>();
    f->source->write(f->bytes.data(), f->bytes.size());
    EXPECT_TRUE(f->parser.parse(f->source.get(), nullptr, int64_t(f->bytes.size()))) << path;
    return f;
}

// A missing key gives NAN, which compares equal or near to nothing, so the caller's expectation
// fails instead of std::stod throwing on an empty string.
double numberOf(const std::map<std::string, std::string>& fields, const std::string& key) {
    auto it = fields.find(key);
    return it == fields.end() ? NAN : std::stod(it->second);
}

// Reads ffprobe's fractions: "25/1" gives 25 and "1/12800" gives 0.000078125. Text without a slash
// is read as a plain number.
double ratio(const std::string& text) {
    std::vector<std::string> parts = test::splitFields(text, '/');
    return parts.size() == 2 ? std::stod(parts[0]) / std::stod(parts[1]) : std::stod(text);
}

// Turns ffprobe's profile names into H.264 profile_idc numbers. Constrained Baseline shares 66
// with Baseline, since it differs by a constraint flag and not by its number. Another name gives
// -1, which no profile_idc equals.
int avcProfileNumber(const std::string& name) {
    if (name == "Baseline" || name == "Constrained Baseline")
        return 66;
    if (name == "Main")
        return 77;
    if (name == "High")
        return 100;
    return -1;
}

class Mp4MetaData : public ::testing::TestWithParam<const char*> {};

TEST_P(Mp4MetaData, KeysAndValuesAreFfprobes) {
    std::string path = test::mp4Fixture(GetParam());
    ASSERT_FALSE(path.empty());
    auto file = parseFile(path);
    // The decoded object is flattened: nested members are reached by paths such as
    // "trackinfo/0/length", and the empty key holds the comma-separated names of the top level in
    // the order they were written.
    std::map<std::string, std::string> m = test::flvmetaFields(buildOnMetaData(file->parser, false), "onMetaData");
    ASSERT_FALSE(m.empty());
    // Streams are looked up by ffprobe's index, which the loops below take to be the parser's
    // track index as well; the entry at -1 describes the file as a whole.
    auto streams = test::probeStreams(path, "-ignore_editlist 1");
    // ffprobe derives some streams' durations from their edit lists, others
    // (with the lists ignored) from their samples: the media header's
    // duration is one of the two.
    auto edited = test::probeStreams(path);
    std::vector<test::ProbedPacket> packets = test::probePackets(path, "-ignore_editlist 1");
    const auto& tracks = file->parser.tracks();

    // The order of the top level.
    std::vector<std::string> expected = {"duration", "moovposition"};
    // The expected order needs two passes over the tracks, because the codec keys of the playing
    // tracks come before the frame and sample rates of any. H.264 followed by AAC gives duration,
    // moovposition, width, height, videocodecid, audiocodecid, avcprofile, avclevel, aacaot,
    // videoframerate, seekpoints, audiosamplerate, audiochannels, trackinfo.
    bool video = false, aac = false;
    for (size_t i = 0; i < tracks.size(); ++i) {
        auto& s = streams[int32_t(i)];
        // A track that is incomplete or not enabled, like the second sound track of
        // two_aac_tracks.mp4, adds nothing to the top level. It still has its entry in trackinfo,
        // which is checked further down without this condition.
        bool playing = tracks[i].complete() && tracks[i].enabled;
        if (!playing)
            continue;
        if (s["codec_type"] == "video") {
            expected.insert(expected.end(), {"width", "height", "videocodecid"});
            video = true;
        } else if (s["codec_type"] == "audio") {
            expected.push_back("audiocodecid");
            aac = aac || s["codec_name"] == "aac";
        }
    }
    if (video && file->parser.avcVideoFound())
        expected.insert(expected.end(), {"avcprofile", "avclevel"});
    if (aac)
        expected.push_back("aacaot");
    for (size_t i = 0; i < tracks.size(); ++i) {
        auto& s = streams[int32_t(i)];
        if (!(tracks[i].complete() && tracks[i].enabled))
            continue;
        if (s["codec_type"] == "video")
            expected.insert(expected.end(), {"videoframerate", "seekpoints"});
        else if (s["codec_type"] == "audio")
            expected.insert(expected.end(), {"audiosamplerate", "audiochannels"});
    }
    if (!file->parser.tags().empty())
        expected.push_back("tags");
    expected.push_back("trackinfo");
    std::string order;
    for (const std::string& k : expected)
        order += (order.empty() ? "" : ",") + k;
    EXPECT_EQ(m[""], order);

    // The file's duration is that of its longest playing track, in seconds: a duration_ts of 25600
    // in units of 1/12800 is 2.
    double duration = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        auto& s = streams[int32_t(i)];
        double seconds = std::stod(s["duration_ts"]) * ratio(s["time_base"]);
        if (tracks[i].complete() && tracks[i].enabled)
            duration = std::max(duration, seconds);
        std::string info = "trackinfo/" + std::to_string(i) + "/";
        EXPECT_TRUE(m[info + "length"] == s["duration_ts"] || m[info + "length"] == edited[int32_t(i)]["duration_ts"])
            << i << ": " << m[info + "length"];
        // The timescale is the denominator of the time base: "1/44100" must give "44100".
        EXPECT_EQ(m[info + "timescale"], test::splitFields(s["time_base"], '/')[1]) << i;
        // ffprobe leaves out the language "und" of some files; QuickTime
        // files may have none at all.
        std::string language = s.count("tag_language") ? s["tag_language"] : "und";
        // The key's presence is tested with count, which leaves the map alone, whereas operator[]
        // would add an empty entry. If ffprobe reports no language and the metadata has none
        // either, there is nothing to compare.
        if (language != "und" || m.count(info + "language")) {
            EXPECT_EQ(m[info + "language"], language) << i;
        }
        EXPECT_EQ(m[info + "sampledescription/0/sampletype"], s["codec_tag_string"]) << i;
    }
    EXPECT_NEAR(numberOf(m, "duration"), duration, 1e-9);
    std::string text(file->bytes.begin(), file->bytes.end());
    // find gives the place of the box's type, which follows its four size bytes; adding the type's
    // own four gives the first byte of the box's contents. For a box that starts at byte 32, the
    // type is at 36 and the expected value is 40.
    EXPECT_EQ(numberOf(m, "moovposition"), double(text.find("moov") + 4));
    for (size_t i = 0; i < tracks.size(); ++i) {
        auto& s = streams[int32_t(i)];
        if (!(tracks[i].complete() && tracks[i].enabled))
            continue;
        if (s["codec_type"] == "video") {
            EXPECT_EQ(m["width"], s["width"]);
            EXPECT_EQ(m["height"], s["height"]);
            EXPECT_EQ(m["videocodecid"], s["codec_tag_string"]);
            EXPECT_EQ(numberOf(m, "avcprofile"), avcProfileNumber(s["profile"]));
            EXPECT_EQ(m["avclevel"], s["level"]);
            EXPECT_NEAR(numberOf(m, "videoframerate"), ratio(s["r_frame_rate"]), 1e-9);
            // Numbers the key frames of this track alone, in ffprobe's packet order, so that the
            // nth one is compared with the nth seek point.
            size_t key = 0;
            for (const test::ProbedPacket& p : packets) {
                if (p.stream != int32_t(i) || !p.key)
                    continue;
                std::string point = "seekpoints/" + std::to_string(key++) + "/";
                // Seek points carry decode times, not presentation times, rounded to whole
                // milliseconds: a dts of 1001 at 1/30000 is 33.37 ms and becomes 0.033.
                EXPECT_NEAR(numberOf(m, point + "time"), std::nearbyint(double(p.dts) * ratio(s["time_base"]) * 1000) / 1000,
                            1e-9);
                EXPECT_EQ(numberOf(m, point + "offset"), double(p.pos));
            }
            // After the loop key is the number of key frames found, so the absence of a seek point
            // with that index shows that the list has no extra entries.
            EXPECT_EQ(m.count("seekpoints/" + std::to_string(key) + "/time"), 0u);
        } else if (s["codec_type"] == "audio") {
            EXPECT_EQ(m["audiocodecid"], s["codec_tag_string"]);
            EXPECT_EQ(m["audiosamplerate"], s["sample_rate"]);
            EXPECT_EQ(m["audiochannels"], s["channels"]);
            if (s["codec_name"] == "aac") {
                // Fixes the ground for the next check: 2 is the audio object type of AAC LC, so a
                // fixture encoded with another profile fails here first.
                EXPECT_EQ(s["profile"], "LC");
                EXPECT_EQ(m["aacaot"], "2");
            }
        }
    }
    // The item list's texts are the format's tags (the key of "©nam" starts
    // with the two UTF-8 bytes of the copyright sign).
    auto& format = streams[-1];
    // Two of the keys are split into adjacent literals because a hex escape takes in all the hex
    // digits that follow it: the A of ART and the c of cmt would become part of \xa9. The n of nam
    // is no hex digit and can stay.
    for (auto [item, tag] : {std::pair{"\xc2\xa9nam", "title"}, {"\xc2\xa9" "ART", "artist"}, {"\xc2\xa9" "cmt", "comment"}}) {
        if (format.count(std::string("tag_") + tag)) {
            EXPECT_EQ(m[std::string("tags/") + item], format[std::string("tag_") + tag]) << tag;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Mp4MetaData,
                         ::testing::Values("avc_aac_moov_first.mp4", "two_aac_tracks.mp4", "timed_text.mp4",
                                           "mp3_audio.mov", "aac_only.mp4", "tagged.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts just letters, digits and underscores in the name
                             // of a parameterized test, so "tagged.mp4" becomes "tagged_mp4". The
                             // cast to uint8_t matters because isalnum is undefined for negative
                             // char values.
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

TEST(Mp4TextData, FfmpegsTimedTextSamplesReadAsTheSubtitles) {
    auto file = parseFile(test::mp4Fixture("timed_text.mp4"));
    std::vector<std::map<std::string, std::string>> texts;
    Mp4SampleRecord r;
    // nextSample walks the samples of the whole file, pictures and sound among them, so the other
    // kinds are skipped.
    while (file->parser.nextSample(r)) {
        if (r.kind != kMp4SampleText)
            continue;
        // A sample's offset counts from the start of the file, so it indexes the loaded bytes
        // directly.
        std::vector<uint8_t> sample(file->bytes.begin() + std::ptrdiff_t(r.offset),
                                    file->bytes.begin() + std::ptrdiff_t(r.offset + r.size));
        std::vector<uint8_t> payload = buildOnTextData(file->parser, false, r.track, sample.data(), sample.size());
        ASSERT_FALSE(payload.empty());
        texts.push_back(test::flvmetaFields(payload, "onTextData"));
        EXPECT_EQ(texts.back()["trackid"], std::to_string(r.track));
    }
    // FFmpeg writes an empty sample in the gaps between subtitles.
    std::vector<std::string> lines;
    // The empty texts have had their payload and track checked above and are dropped here, so that
    // the subtitles can be compared as a plain list.
    for (auto& t : texts) {
        if (!t["text"].empty())
            lines.push_back(t["text"]);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"First line", "Second bold line"}));
    for (auto& t : texts) {
        if (t["text"] != "Second bold line")
            continue;
        // Style positions count characters of the text without its markup, and the end is
        // exclusive: "Second " has 7 characters and "bold" has 4, hence 7 to 11.
        EXPECT_EQ(t["style/0/startchar"], "7");
        EXPECT_EQ(t["style/0/endchar"], "11");
        EXPECT_EQ(t["style/0/facestyleflags"], "1");  // bold
    }
    // The track's text description goes into trackinfo.
    std::map<std::string, std::string> m = test::flvmetaFields(buildOnMetaData(file->parser, false), "onMetaData");
    // The subtitles are the third input mapped into the fixture, which makes them track 2.
    EXPECT_EQ(m["trackinfo/2/sampledescription/0/sampletype"], "tx3g");
    EXPECT_EQ(m.count("trackinfo/2/sampledescription/0/defaultstyle/fontsize"), 1u);
}

// A sample of the given bytes for a parser with one track.
struct TextCase {
    const char* name;
    std::vector<uint8_t> sample;
    // False means that buildOnTextData must refuse the sample and return an empty vector; fields
    // is then left unused.
    bool payload;
    // The members to compare, by flattened path. Members of the payload that aren't listed go
    // unchecked, unless the empty key is given, which fixes the list of names.
    std::map<std::string, std::string> fields;
};

std::vector<TextCase> textCases() {
    test::Bytes styled;
    styled.u16(5).text("Hello");
    test::Bytes styl;
    // One style record: characters 0 to 5, font 1, flags 2, size 18 and a colour whose decimal
    // value is 4278190335. The box is 8 + 2 + 12 = 22 bytes long and its last byte is the sample's
    // last, so a bounds check that is off by one would reject it.
    styl.u16(1).u16(0).u16(5).u16(1).u8(2).u8(18).u32(0xff0000ff);
    styled.add(test::box("styl", styl));
    test::Bytes shortBox;
    // The box claims 6 bytes, less than its own 8-byte header. Stepping by such a size would land
    // inside the header, and the whole sample is refused, text included.
    shortBox.u16(2).text("Hi").u32(6).text("hlit");
    test::Bytes cutStyle;
    // The size field says 22 bytes, but 14 are there: the header, the record count and 4 bytes of
    // a 12-byte record.
    cutStyle.u16(2).text("Hi").u32(8 + 14).text("styl").u16(1).zeros(4);
    test::Bytes karaoke;
    // Times are in the movie's units. With the timescale of 1000 that the test's movie header
    // sets, the start of 1000 reads as 1 second and the highlight's end of 2000 as 2.
    karaoke.u16(2).text("La").add(test::box("krok", test::Bytes().u32(1000).u16(1).u32(2000).u16(0).u16(2)));
    test::Bytes utf16;
    // The length of 6 counts bytes and includes the byte order mark: 2 for the mark and 2 for each
    // of the two characters. The expected text is the same characters in UTF-8, without the mark.
    utf16.u16(6).u8(0xfe).u8(0xff).u16(0x00e9).u16(0x4e2d);
    return {
        {"length_zero", {0, 0}, true, {{"", "trackid,text"}, {"trackid", "0"}, {"text", ""}}},
        {"style_ending_at_the_sample_end", styled.data, true,
         {{"text", "Hello"}, {"style/0/endchar", "5"}, {"style/0/fontsize", "18"}, {"style/0/textcolor", "4278190335"}}},
        {"modifier_under_eight_bytes", shortBox.data, false, {}},
        {"modifier_past_the_sample", cutStyle.data, false, {}},
        {"karaoke_in_movie_seconds", karaoke.data, true,
         {{"karaoke/starttime", "1"}, {"karaoke/highlight/0/endtime", "2"}, {"karaoke/highlight/0/endchar", "2"}}},
        {"utf16_text", utf16.data, true, {{"text", "\xc3\xa9\xe4\xb8\xad"}}},
    };
}

// GoogleTest finds this overload by the type's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TimedTextSamples : public ::testing::TestWithParam<TextCase> {};

TEST_P(TimedTextSamples, ReadAsTheFormatSays) {
    const TextCase& c = GetParam();
    // A parser with one track and the movie timescale 1000.
    test::Bytes tables;
    // The track is a video one with a single one-byte sample. That is enough, since
    // buildOnTextData is handed the text sample's bytes directly and this movie's own sample is
    // never read.
    tables.add(test::stsd({test::videoEntry("avc1", 16, 16, test::avcConfig(66, 10))}))
        .add(test::runs("stts", {{1, 1}}))
        .add(test::stsc({{1, 1, 1}}))
        .add(test::stsz(1, 1))
        .add(test::stco({0}));
    test::Bytes file;
    file.add(test::box("moov", {test::movieHeader(1000), test::trackBox(test::identityMatrix(), 1000, 1, tables)}));
    BufferedDataSource source;
    source.write(file.data.data(), file.data.size());
    Mp4BoxParser parser;
    ASSERT_TRUE(parser.parse(&source, nullptr, -1));
    std::vector<uint8_t> payload = buildOnTextData(parser, false, 0, c.sample.data(), c.sample.size());
    EXPECT_EQ(!payload.empty(), c.payload);
    // Track 1 doesn't exist, so even a well-formed sample must give no payload for it.
    EXPECT_TRUE(buildOnTextData(parser, false, 1, c.sample.data(), c.sample.size()).empty());
    if (!c.payload)
        return;
    std::map<std::string, std::string> fields = test::flvmetaFields(payload, "onTextData");
    // A missing field reads as an empty string here, so an expected empty text alone would prove
    // little. The length_zero case therefore also compares the list of names.
    for (const auto& [key, value] : c.fields)
        EXPECT_EQ(fields[key], value) << key;
}

INSTANTIATE_TEST_SUITE_P(Cases, TimedTextSamples, ::testing::ValuesIn(textCases()),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(Mp4ScriptData, TextTagsImagesAndLongStrings) {
    // A 3GPP title in English, in UTF-16: key "titl-eng".
    test::Bytes title;
    // The language is three 5-bit letters counted from 0x60: e, n and g are 5, 14 and 7, which
    // pack into 0x15c7. The byte order mark marks the title as UTF-16, and the closing zero must
    // not appear in the value read back.
    title.u16(uint32_t(('e' - 0x60) << 10 | ('n' - 0x60) << 5 | ('g' - 0x60))).u8(0xfe).u8(0xff).u16('O').u16('k').u16(0);
    test::Bytes tables;
    // The top five bits of 0x15 are the audio object type, 2, which aacaot must show below.
    tables.add(test::stsd({test::aacEntry(1, 8000, {0x15, 0x88})}))
        .add(test::runs("stts", {{1, 1024}}))
        .add(test::stsc({{1, 1, 1}}))
        .add(test::stsz(4, 1))
        .add(test::stco({0}));
    test::Bytes file;
    file.add(test::box("moov", {test::movieHeader(1000), test::trackBox(test::identityMatrix(), 8000, 1024, tables),
                                test::box("udta", {test::fullBox("titl", 0, title)})}));
    BufferedDataSource source;
    source.write(file.data.data(), file.data.size());
    Mp4BoxParser parser;
    ASSERT_TRUE(parser.parse(&source, nullptr, -1));
    std::map<std::string, std::string> m = test::flvmetaFields(buildOnMetaData(parser, false), "onMetaData");
    EXPECT_EQ(m["tags/titl-eng"], "Ok");
    EXPECT_EQ(m[""], "duration,moovposition,audiocodecid,aacaot,audiosamplerate,audiochannels,tags,trackinfo");
    EXPECT_EQ(m["audiosamplerate"], "8000");
    EXPECT_EQ(m["aacaot"], "2");

    // An image without AMF3 carries only its track; with AMF3 its bytes.
    const uint8_t png[4] = {0x89, 'P', 'N', 'G'};
    std::map<std::string, std::string> image = test::flvmetaFields(buildOnImageData(parser, false, 0, png, 4), "onImageData");
    EXPECT_EQ(image[""], "trackid");
    std::vector<uint8_t> amf3 = buildOnImageData(parser, true, 0, png, 4);
    ASSERT_GT(amf3.size(), 8u);
    EXPECT_EQ(amf3[0], 0);
    // The AMF0 marker 0x11 switches to AMF3, where 0x0c is a byte array. Its length is shifted
    // left by one with the low bit set for data that follows inline, so 4 bytes give 9. The last
    // three bytes, 0 0 9, are AMF0's end of object.
    const uint8_t tail[] = {0x11, 0x0c, 4 * 2 + 1, 0x89, 'P', 'N', 'G', 0, 0, 9};
    EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), amf3.end() - std::size(tail)));

    // A text of 70,000 bytes is a long string.
    ScriptDataWriter writer(false);
    writer.beginPayload("onXMPData");
    // An ordinary AMF0 string has a 16-bit length and ends at 65,535 bytes, so this one needs the
    // long form: marker 0x0c and a 32-bit length.
    writer.member("data", std::string(70000, 'x'));
    std::vector<uint8_t> bytes = writer.endPayload();
    // The sum is 23, the place of the value's marker. The four length bytes after it are
    // big-endian: 70,000 is 00 01 11 70.
    size_t at = 1 + 2 + 9 + 1 + 4 + 2 + 4;  // marker, length, "onXMPData", array, count, key length, "data"
    ASSERT_GT(bytes.size(), at + 5);
    EXPECT_EQ(bytes[at], 0x0c);
    EXPECT_EQ(uint32_t(bytes[at + 1]) << 24 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 8 | bytes[at + 4],
              70000u);
}

TEST(Mp4ScriptData, XmpDataIsThePacketExiftoolWrote) {
    std::string plain = test::mp4Fixture("avc_aac_moov_first.mp4");
    std::string path = test::mediaFixtureDir() + "/xmp_data.mp4";
    // exiftool rewrites its file in place, so it works on a copy; the shared fixture has to stay
    // as the other tests expect it.
    ASSERT_EQ(std::system(("cp '" + plain + "' '" + path + "' && exiftool -q -overwrite_original "
                           "-XMP-dc:Description='Boats, two' '" + path + "'").c_str()),
              0);
    std::vector<uint8_t> bytes = test::fileBytes(path);
    BufferedDataSource source;
    source.write(bytes.data(), bytes.size());
    Mp4XmpScanner scanner;
    ASSERT_TRUE(scanner.scan(&source, nullptr, int64_t(bytes.size())));
    std::map<std::string, std::string> fields = test::flvmetaFields(buildOnXmpData(scanner.packet(), false), "onXMPData");
    std::string expected = test::commandOutput("exiftool -b -XMP '" + path + "'");
    // Makes sure that exiftool really wrote and returned the packet; otherwise two empty strings
    // could match below.
    ASSERT_NE(expected.find("Boats, two"), std::string::npos);
    std::string escaped;
    // flvmetaFields gives line feeds and backslashes in escaped form, so the expected packet is
    // escaped alike. Going character by character keeps the backslash of a new "\n" from being
    // doubled.
    for (char c : expected)
        escaped += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(fields["data"], escaped);
}

}  // namespace
}  // namespace tuvo
