// tuvo.media as script sees it in the headless shell: elements connected
// into pipelines, their worker threads' states and buffers dispatched on
// the player's ticks, and a FileSource's file played by an AudioOutput
// through the mixer, compared with FFmpeg's decode of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/media/tests/PermittedMovieSupport.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A movie at 50 frames a second whose constructor runs `body`; `classes`
// go after the package (elements a test makes of its own).
std::string movieSource(const std::string& body, const std::string& members = "", const std::string& classes = "") {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.filesystem.*;\n"
           "  import zarvel.utils.*;\n  import tuvo.media.*;\n"
           "  public class Main extends MovieClip {\n" +
           members + "    public function Main() {\n" + body +
           "\n    }\n"
           "  }\n"
           "}\n"
           "import tuvo.media.*;\n" +
           classes;
}

const char kHeader[] = "movie width=20 height=20 rate=50 version=30 class=Main\nframe count=2\n";

// Elements of the tests' own: a source of "a/a" buffers and sinks taking
// one format.
const char kTestElements[] =
    "class Source extends MediaElement {\n"
    "  public function Source() { super(MediaElement.SOURCE); addOutputType('a/a'); }\n"
    "}\n"
    "class Sink extends MediaElement {\n"
    "  public function Sink(format:String) { super(MediaElement.SINK); addInputType(format); }\n"
    "}\n";

// Advances the movie a frame at a time until every one of `lines` was
// traced (the workers run beside the ticks), at most `frames` frames.
Lines traceUntil(testing::PermittedMovie& movie, const Lines& lines, int32_t frames = 3000) {
    Lines all;
    auto seen = [&] {
        return std::all_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return std::find(all.begin(), all.end(), l) != all.end(); });
    };
    for (int32_t i = 0; i < frames && !seen(); ++i) {
        std::this_thread::yield();
        Lines got = movie.advance(20);
        all.insert(all.end(), got.begin(), got.end());
    }
    return all;
}

TEST(MediaPipelineScriptThread, ElementsAndPipelinesCheckWhatTheyAreGiven) {
    testing::PermittedMovie movie(
        movieSource("      var src:FileSource = new FileSource();\n"
                    "      trace(src.outputTypes, src.inputTypes.length, src.category, src.state, src.pipeline);\n"
                    "      trace(src.canProduceOutput('raw/url'), src.canProduceOutput('x'), src.canAcceptInput('raw/url'));\n"
                    "      try { src.addOutputType(null); } catch (e:ArgumentError) { trace(e.errorID, e.message); }\n"
                    "      try { src.addInputType(null); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                    "      try { src.canAcceptInput(null); } catch (e:ArgumentError) { trace(e.errorID, e.message); }\n"
                    "      try { src.canProduceOutput(null); } catch (e:ArgumentError) { trace(e.errorID, e.message); }\n"
                    "      trace(new FileSource('video/x').outputTypes, src.bufferCount, src.bufferSize);\n"
                    "      var out:AudioOutput = new AudioOutput();\n"
                    "      trace(out.inputTypes, out.category, out.volume, AudioOutput.getAudioDescriptors().length);\n"
                    "      out.volume = -1; trace(out.volume);\n"
                    "      try { out.volume = 101; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                    "      try { out.volume = -2; } catch (e:ArgumentError) { trace(e.errorID, out.volume); }\n"
                    "      try { new VideoOutput(null); } catch (e:Error) { trace(e.errorID, e.message); }\n"
                    "      try { Pipeline.createPipeline(new Sink('a/a'), new Source()); }\n"
                    "      catch (e:Error) { trace(e.errorID, e.message); }\n"
                    "      try { Pipeline.createPipeline(new Source(), 5); }\n"
                    "      catch (e:ArgumentError) { trace(e.errorID); }\n"
                    "      var b:MediaBuffer = new MediaBuffer('f/f', 'text');\n"
                    "      trace(b.format, b.stringData, b.timestamp, new MediaBuffer().format);\n"
                    "      trace(MediaElement.SOURCE, MediaElement.SINK, MediaElement.DEMUX, MediaElement.DECODE,\n"
                    "            MediaElement.MIXER, MediaElement.TRANSFORM, States.PAUSED, States.PLAYING, States.SEEKING);\n",
                    "", kTestElements),
        kHeader, "");
    EXPECT_EQ(movie.start(),
              (Lines{"raw/url,raw/unknown 0 1 0 null", "true false false",
                     "1507 Error #1507", "1507",
                     "0 canAcceptInput: format argument must not be null",
                     "0 canProduceOutput: format argument must not be null", "raw/url,video/x 0 0",
                     "raw/url 2 100 0", "-1", "1508", "1508 -1",
                     "5000 Failure in platform initialization for an Tuvo video output",
                     "5000 First element in a pipeline must be a SOURC category", "2005", "f/f text 0 null",
                     "1 2 3 4 5 6 16 32 48"}));
}

// Buffers go to the consumers of their format at once; one whose format no
// output names waits, and every later one waits behind it.
TEST(MediaPipelineScriptThread, BuffersReachTheirConsumersOrWait) {
    testing::PermittedMovie movie(
        movieSource("      var s:Source = new Source(), k:Sink = new Sink('a/a');\n"
                    "      var p:Pipeline = Pipeline.createPipeline(s, k);\n"
                    "      trace(p.elementCount, p.elementAt(1) == k, p.elementAt(2), k.pipeline == p, p.readyState);\n"
                    "      trace(s.hasOutputConnection(), s.hasOutputConnection('a/a'), s.hasOutputConnection('b'),\n"
                    "            k.hasOutputConnection());\n"
                    "      trace(s.setOutputBuffer(new MediaBuffer('a/a', 'one')), k.getInputBuffer().stringData,\n"
                    "            k.getInputBuffer());\n"
                    "      trace(s.setOutputBuffer(new MediaBuffer('x/x', 'held')),\n"
                    "            s.setOutputBuffer(new MediaBuffer('a/a', 'two')), k.getInputBuffer());\n"
                    "      trace(s.setOutputBuffer(null));\n"
                    "      p.insertElement(new Sink('a/a')); trace(p.elementCount, p.seek(10), p.flush());\n"
                    "      try { p.play(); } catch (e:Error) { trace(e.errorID, e.message); }\n"
                    "      try { p.pause(); } catch (e:Error) { trace(e.errorID, e.message); }\n"
                    "      p.removeElement(k);\n"
                    "      trace(p.elementCount, k.pipeline, k.inputTypes.length, s.hasOutputConnection());\n",
                    "", kTestElements),
        kHeader, "");
    EXPECT_EQ(movie.start(),
              (Lines{"2 true null true 0", "true true false false", "true one null", "true true null", "false",
                     "2 false false",
                     "5000 Cannot call 'play' on an pipeline that's not in a 'ready' or 'processing' state",
                     "5000 Cannot call 'pause' on an pipeline that's not in a 'processing' state",
                     "1 null 0 false"}));
}

// A FileSource of an existing file and a NullSink: the sink connects to
// both of the source's outputs, both workers make their elements ready,
// the path arrives as a "raw/url" buffer, and the pipeline becomes ready
// (which lets play through, though this platform's pipeline never plays).
TEST(MediaPipelineScriptThread, AFileSourceFeedsANullSink) {
    test::TempDirectory dir;
    std::string path = dir.file("some.bin");
    test::writeFileBytes(path, std::vector<uint8_t>(10, 1));
    testing::PermittedMovie movie(
        movieSource("      src = new FileSource(); sink = new NullSink();\n"
                    "      src.file = new File('" + path + "');\n"
                    "      src.addEventListener('stateChange', function(e:Event):void { trace('source', src.state); });\n"
                    "      sink.addEventListener('stateChange', function(e:Event):void { trace('sink', sink.state); });\n"
                    "      sink.addEventListener('inputAvailable', function(e:Event):void { trace('input'); });\n"
                    "      pipe = Pipeline.createPipeline(src, sink);\n"
                    "      trace(sink.inputTypes, pipe.readyState);\n"
                    "      try { pipe.play(); } catch (e:Error) { trace(e.errorID); }\n"
                    "      pipe.addEventListener('stateChange', function(e:Event):void {\n"
                    "        trace('pipeline', pipe.readyState, pipe.playState, src.state, sink.state);\n"
                    "        pipe.play(); trace('played', pipe.playState);\n"
                    "      });\n",
                    "    public var src:FileSource, sink:NullSink, pipe:Pipeline;\n"),
        kHeader, "");
    EXPECT_EQ(movie.start(), (Lines{"NullSink accepting input type raw/url", "NullSink accepting input type raw/unknown",
                                    "any/any,raw/url,raw/unknown 0", "5000"}));
    Lines trace = traceUntil(movie, {"played 0", "input"});
    // Each element's events come in their order; the pipeline's after both
    // elements are ready; the sink's data after the source's state. The
    // sink's worker may see the buffer before the sink took it, and tell
    // of it once more.
    auto at = [&](const std::string& line) {
        return std::find(trace.begin(), trace.end(), line) - trace.begin();
    };
    for (const char* line : {"source 1", "sink 1", "pipeline 1 0 1 1", "played 0"})
        EXPECT_EQ(std::count(trace.begin(), trace.end(), line), 1) << line << ": " << ::testing::PrintToString(trace);
    for (const std::string& line : trace)
        EXPECT_TRUE(line == "source 1" || line == "sink 1" || line == "pipeline 1 0 1 1" || line == "played 0" ||
                    line == "NullSink received data" || line == "input")
            << line;
    EXPECT_LT(at("source 1"), at("NullSink received data"));
    EXPECT_LT(at("NullSink received data"), at("input"));
    EXPECT_LT(at("sink 1"), at("pipeline 1 0 1 1"));
    EXPECT_LT(at("source 1"), at("pipeline 1 0 1 1"));
}

// A file that does not exist leaves the source INVALID, so the pipeline
// never becomes ready and nothing is delivered; a sink taking none of the
// source's formats leaves its pipeline INVALID though every element is
// ready.
TEST(MediaPipelineScriptThread, PipelinesThatCannotWorkStayInvalid) {
    test::TempDirectory dir;
    testing::PermittedMovie movie(
        movieSource("      var src:FileSource = new FileSource(); sink = new NullSink();\n"
                    "      src.file = new File('" + dir.file("missing.bin") + "');\n"
                    "      sink.addEventListener('stateChange', function(e:Event):void { trace('sink', sink.state); });\n"
                    "      missing = Pipeline.createPipeline(src, sink);\n"
                    "      var other:FileSource = new FileSource(); other.file = new File('" + dir.path + "');\n"
                    "      var none:Sink = new Sink('b/b'); none.state = 1;\n"
                    "      mismatched = Pipeline.createPipeline(other, none);\n"
                    "      other.addEventListener('stateChange', function(e:Event):void {\n"
                    "        trace('other', other.state, mismatched.readyState, missing.readyState);\n"
                    "      });\n",
                    "    public var sink:NullSink, missing:Pipeline, mismatched:Pipeline;\n", kTestElements),
        kHeader, "");
    movie.start();
    Lines trace = traceUntil(movie, {"other 1 0 0", "sink 1"});
    EXPECT_EQ(trace.size(), 2u) << ::testing::PrintToString(trace);
    trace = movie.advance(400);
    EXPECT_EQ(trace, Lines{});
}

// A FileSource's file through an AudioOutput: the mixer plays what the
// player's own decoders make of it, and the pipeline says when it ended.
// What reaches the WAV sink matches FFmpeg's decode of the same file.
struct PlayedFile {
    const char* name;
    const char* encode;  // ffmpeg's output options
    double minSnrDb;
};

void PrintTo(const PlayedFile& f, std::ostream* os) { *os << f.name; }

class MediaFilePlaybackThread : public ::testing::TestWithParam<PlayedFile> {};

TEST_P(MediaFilePlaybackThread, TheFilePlaysAsFfmpegDecodesIt) {
    const PlayedFile& c = GetParam();
    test::TempDirectory dir;
    std::string input = dir.file(c.name);
    ASSERT_TRUE(test::ffmpeg("-f lavfi -i 'sine=frequency=440:duration=1.5' -f lavfi -i "
                             "'sine=frequency=660:duration=1.5' -filter_complex '[0][1]amerge=inputs=2,volume=0.5' " +
                             std::string(c.encode) + " '" + input + "'"));
    testing::MovieFile file(
        movieSource("      var src:FileSource = new FileSource(); src.file = new File('" + input + "');\n"
                    "      pipe = Pipeline.createPipeline(src, new AudioOutput());\n"
                    "      pipe.addEventListener('status', function(e:StatusEvent):void { trace(e.code, e.level); });\n",
                    "    public var pipe:Pipeline;\n"),
        kHeader);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines trace;
    test::Pcm mixed = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.frames(1);
        // The workers run beside the frames: each frame lets them in.
        for (int32_t i = 0; i < 3000 && std::find(trace.begin(), trace.end(), "tuvo.media.complete info") == trace.end(); ++i) {
            std::this_thread::yield();
            driver.advance(20);
            Lines got = driver.takeTrace();
            trace.insert(trace.end(), got.begin(), got.end());
        }
    });
    EXPECT_EQ(trace, (Lines{"tuvo.media.complete info"}));
    ASSERT_EQ(mixed.channels, 2);
    std::vector<int16_t> reference = test::ffmpegDecode(dir, input, "-ar 44100 -ac 2");
    ASSERT_GT(reference.size(), 44100u * 2);
    int64_t start = test::firstSoundingFrame(mixed.samples);
    ASSERT_GE(start, 0);
    // The reference from its first tenth of a second on, found in the mix
    // near where the mix starts sounding.
    std::vector<int16_t> tail(reference.begin() + 4410 * 2, reference.end());
    int64_t at = test::bestOffset(tail, mixed.samples, (start + 4410 - 3000) * 2, 12000 * 2, 2, 8820 * 2);
    tail.resize(std::min(tail.size(), size_t(44100 * 2)));
    EXPECT_GT(test::snrDb(tail, mixed.samples, at), c.minSnrDb) << "at " << at << " from " << start;
}

INSTANTIATE_TEST_SUITE_P(Files, MediaFilePlaybackThread,
                         ::testing::Values(PlayedFile{"tones.mp3", "-c:a libmp3lame -b:a 192k -ar 44100", 60},
                                           PlayedFile{"tones22.wav", "-c:a pcm_s16le -ar 22050", 40},
                                           PlayedFile{"tones44.wav", "-c:a pcm_s16le -ar 44100", 70}),
                         [](const ::testing::TestParamInfo<PlayedFile>& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

// A player that goes while its AudioOutput plays stops the sound with it;
// so does a pipeline disposed while it plays.
TEST(MediaPipelineScriptThread, PlayingOutputsGoWithTheirPlayer) {
    test::TempDirectory dir;
    std::string path = dir.file("long.wav");
    ASSERT_TRUE(test::ffmpeg("-f lavfi -i 'sine=frequency=440:duration=5' -c:a pcm_s16le -ar 22050 '" + path + "'"));
    for (bool dispose : {false, true}) {
        testing::PermittedMovie movie(
            movieSource("      var src:FileSource = new FileSource(); src.file = new File('" + path + "');\n"
                        "      pipe = Pipeline.createPipeline(src, new AudioOutput());\n"
                        "      pipe.addEventListener('status', function(e:StatusEvent):void { trace(e.code); });\n"
                        "      pipe.addEventListener('tick', function(e:Event):void {\n"
                        "        if (++ticks == 50 && " + std::string(dispose ? "true" : "false") + ") {\n"
                        "          pipe.dispose(); trace('disposed', pipe.elementCount);\n"
                        "        }\n"
                        "      });\n",
                        "    public var pipe:Pipeline;\n    public var ticks:int = 0;\n"),
            kHeader, "");
        movie.start();
        EXPECT_EQ(movie.advance(2000), dispose ? Lines{"disposed 0"} : Lines{}) << dispose;
    }
}

// A file the player cannot decode is reported as having no audio.
TEST(MediaPipelineScriptThread, AnUnplayableFileHasNoAudio) {
    test::TempDirectory dir;
    std::string path = dir.file("noise.txt");
    test::writeFileBytes(path, std::vector<uint8_t>(100, 'x'));
    testing::PermittedMovie movie(
        movieSource("      var src:FileSource = new FileSource(); src.file = new File('" + path + "');\n"
                    "      pipe = Pipeline.createPipeline(src, new AudioOutput());\n"
                    "      pipe.addEventListener('status', function(e:StatusEvent):void { trace(e.code, e.level); });\n",
                    "    public var pipe:Pipeline;\n"),
        kHeader, "");
    movie.start();
    EXPECT_EQ(traceUntil(movie, {"tuvo.media.no_audio error"}), (Lines{"tuvo.media.no_audio error"}));
}

}  // namespace
}  // namespace tuvo
