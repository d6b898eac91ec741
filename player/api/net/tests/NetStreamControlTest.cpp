// NetStream's commands from script: pause, resume, togglePause and seek with
// their status events and the clock standing while paused; the seek's
// completion at its first frame, and the frame rate meter; close at every
// step of playback and from every status handler, after which the stream
// plays again; and hostile files and appended bytes, which end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/net/tests/ThreadCount.h"

namespace tuvo {
namespace {

using testing::codesOf;
using testing::kStreamMember;
using testing::Lines;
using testing::lineStarting;

// A stream on the local connection whose status events are traced with
// the stream's time, and `body` after it.
std::string streamScript(const std::string& body) {
    return "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      var ns:NetStream = new NetStream(nc); stream = ns;\n"
           "      ns.client = {};\n"
           "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        trace('status', e.info.code, Math.round(ns.time * 1000));\n"
           "      });\n" + body;
}

// The string constants scripts pass to appendBytesAction, play2 and a
// NetGroup, named as scripts name them.
TEST(NetStreamControl, TheEnumerationsNameTheirStrings) {
    Lines trace = testing::runSoundScript(
        "      var a:Class = NetStreamAppendBytesAction, t:Class = NetStreamPlayTransitions;\n"
        "      trace(a.RESET_BEGIN, a.RESET_SEEK, a.END_SEQUENCE);\n"
        "      trace(t.APPEND, t.RESET, t.SWITCH, t.SWAP, t.STOP, t.RESUME, t.APPEND_AND_WAIT);\n"
        "      trace(NetGroupReceiveMode.EXACT, NetGroupReceiveMode.NEAREST);\n"
        "      trace(NetGroupSendMode.NEXT_INCREASING, NetGroupSendMode.NEXT_DECREASING);\n"
        "      trace(NetGroupSendResult.ERROR + '|' + NetGroupSendResult.NO_ROUTE + '|' + NetGroupSendResult.SENT);\n"
        "      trace(NetGroupReplicationStrategy.RAREST_FIRST, NetGroupReplicationStrategy.LOWEST_FIRST);\n",
        "", 100);
    EXPECT_EQ(trace, (Lines{"resetBegin resetSeek endSequence", "append reset switch swap stop resume appendAndWait",
                            "exact nearest", "nextIncreasing nextDecreasing", "error|no route|sent",
                            "rarestFirst lowestFirst"}));
}

TEST(NetStreamControl, PauseHoldsTheClockAndSeekMovesIt) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        streamScript("      ns.play('" + testing::fileUrl(path) + "');\n"),
        "if (frame == 5) { stream.pause(); trace('paused', Math.round(stream.time * 1000)); }\n"
        "if (frame == 9) { trace('still', Math.round(stream.time * 1000)); stream.resume(); }\n"
        "if (frame == 13) { stream.seek(1.5); }\n"
        "if (frame == 15) { trace('sought', stream.time >= 1.5); }\n"
        "if (frame == 16) { stream.togglePause(); }\n"
        "if (frame == 18) { stream.togglePause(); }\n",
        5000, nullptr, kStreamMember);
    std::string paused = lineStarting(trace, "paused "), still = lineStarting(trace, "still ");
    ASSERT_FALSE(paused.empty());
    EXPECT_EQ(paused.substr(7), still.substr(6)) << ::testing::PrintToString(trace);
    EXPECT_EQ(lineStarting(trace, "sought "), "sought true");
    // The small file is read to its end at once: the end of its data
    // ("Buffer.Flush") comes before anything plays, and again after the seek.
    EXPECT_EQ(codesOf(trace), (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                                     "NetStream.Pause.Notify", "NetStream.Unpause.Notify", "NetStream.SeekStart.Notify",
                                     "NetStream.Seek.Notify", "NetStream.Buffer.Full", "NetStream.Buffer.Flush", "NetStream.Seek.Complete",
                                     "NetStream.Pause.Notify",
                                     "NetStream.Unpause.Notify", "NetStream.Play.Stop", "NetStream.Buffer.Empty"}))
        << ::testing::PrintToString(trace);
}

// The application leaves the foreground (the player pauses) while a file
// plays, for longer than the file lasts: its stream stands still, silently,
// and goes on from where it stood when the application comes back, whether
// its clock is the player's (pictures only) or its sound's.
TEST(NetStreamControl, APausedPlayersStreamsHoldAndResumeWakesThem) {
    for (const char* name : {"spark_only.flv", "spark_pcm.flv"}) {
        SCOPED_TRACE(name);
        std::string path = testing::netStreamFixture(name);
        ASSERT_FALSE(path.empty());
        test::TempDirectory dir;
        testing::MovieFile file(
            testing::soundScriptProgram(streamScript("      ns.play('" + testing::fileUrl(path) + "');\n"),
                                        "trace('t', Math.round(stream.time * 1000));", kStreamMember),
            testing::kSoundScriptMovie);
        ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
        Lines before, during, after;
        test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
            driver.advance(800);
            before = driver.takeTrace();
            driver.setActive(false);
            driver.advance(3000);
            during = driver.takeTrace();
            driver.setActive(true);
            driver.advance(450);
            after = driver.takeTrace();
        });
        auto times = [](const Lines& trace) {
            std::vector<int> t;
            for (const std::string& line : trace)
                if (line.rfind("t ", 0) == 0)
                    t.push_back(std::atoi(line.c_str() + 2));
            return t;
        };
        std::vector<int> held = times(before), woken = times(after);
        ASSERT_FALSE(held.empty()) << ::testing::PrintToString(before);
        ASSERT_FALSE(woken.empty()) << ::testing::PrintToString(after);
        EXPECT_GT(held.back(), 0) << ::testing::PrintToString(before);
        EXPECT_TRUE(during.empty()) << ::testing::PrintToString(during);
        // At most a frame (100 ms) on, give or take the sound's blocks, and
        // playing on from there.
        EXPECT_GE(woken.front(), held.back()) << ::testing::PrintToString(after);
        EXPECT_LE(woken.front(), held.back() + 150) << ::testing::PrintToString(after);
        EXPECT_GE(woken.back() - woken.front(), 300) << ::testing::PrintToString(after);
        EXPECT_LT(woken.back(), 1500) << ::testing::PrintToString(after);
        // The player's hold is not the script's pause.
        EXPECT_TRUE(codesOf(after).empty()) << ::testing::PrintToString(after);
    }
}

// The fixture's frames are 100 ms apart (ffmpeg's rate=10): a seek is
// complete when the first frame at or after its target shows, whose time
// ffprobe gives, and the stream's time is then that frame's; the meter reads the fixture's rate once 16 frames showed,
// falls while none shows, and a closed stream reads 0.
TEST(NetStreamControl, SeekCompletesAtItsFrameAndTheMeterReadsTheFrameRate) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    // The seek goes to 0.8 s, a key frame by ffprobe (so the file lands on
    // it, whichever key frame rule it keeps): the first frame at or after
    // the target.
    std::string probed = test::commandOutput("ffprobe -v error -select_streams v -show_entries frame=pts_time,key_frame "
                                             "-of csv=p=0 '" + path + "'");
    double firstAfter = -1;
    int key = 0;
    for (size_t at = 0; at < probed.size();) {
        size_t end = probed.find('\n', at);
        std::string row = probed.substr(at, end - at);
        size_t comma = row.find(',');
        double t = comma == std::string::npos ? -1 : std::atof(row.substr(comma + 1).c_str());
        if (t >= 0.8 - 1e-9 && firstAfter < 0) {
            firstAfter = t;
            key = std::atoi(row.c_str());
        }
        at = end == std::string::npos ? probed.size() : end + 1;
    }
    ASSERT_NEAR(firstAfter, 0.8, 1e-6) << probed;
    ASSERT_EQ(key, 1) << probed;
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      var ns:NetStream = new NetStream(nc); stream = ns;\n"
        "      ns.client = {};\n"
        "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code, e.info.description, Math.round(ns.time * 1000));\n"
        "      });\n"
        "      ns.play('" + testing::fileUrl(path) + "');\n",
        "if (frame == 3) trace('early', stream.currentFPS);\n"
        "if (frame == 20) { trace('fps', stream.currentFPS); stream.seek(0.8); }\n"
        "if (frame == 26) { stream.pause(); }\n"
        "if (frame == 27) { trace('paused', stream.currentFPS); }\n"
        "if (frame == 29) { trace('waiting', stream.currentFPS); }\n"
        "if (frame == 30) { stream.close(); trace('closed', stream.currentFPS); }\n",
        4000, nullptr, kStreamMember);
    EXPECT_EQ(lineStarting(trace, "early "), "early 0");
    EXPECT_EQ(lineStarting(trace, "fps "), "fps 10") << ::testing::PrintToString(trace);
    std::string complete = lineStarting(trace, "status NetStream.Seek.Complete ");
    ASSERT_FALSE(complete.empty()) << ::testing::PrintToString(trace);
    // "Seek Complete " and the target in ms; the stream's time is the frame's.
    EXPECT_EQ(complete.substr(0, complete.rfind(' ')), "status NetStream.Seek.Complete Seek Complete 800");
    // It comes in the tick that shows that frame (ticks are 100 ms).
    double at = std::atof(complete.substr(complete.rfind(' ') + 1).c_str());
    EXPECT_GE(at, firstAfter * 1000) << complete;
    EXPECT_LT(at, firstAfter * 1000 + 100) << ::testing::PrintToString(trace);
    // Paused, the meter falls: 16 frames over the time since the oldest.
    std::string paused = lineStarting(trace, "paused "), waiting = lineStarting(trace, "waiting ");
    ASSERT_FALSE(paused.empty());
    ASSERT_FALSE(waiting.empty());
    double p = std::atof(paused.substr(7).c_str()), w = std::atof(waiting.substr(8).c_str());
    EXPECT_LT(p, 10.7);
    EXPECT_GT(p, w);
    EXPECT_GT(w, 0);
    EXPECT_EQ(lineStarting(trace, "closed "), "closed 0");
}

// Closed at frame k of its playback, the stream says nothing more, and then
// plays the file again to its end.
// A seek of a stream fed by appendBytes tells its script once, with the
// place it seeks to in seconds ("seekPoint"), whether the script resets the
// bytes in the same frame or the next (it appends those of that place
// after resetSeek).
TEST(NetStreamControl, ASeekOfAppendedBytesIsNotifiedOnce) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    for (const char* reset : {"8", "9"}) {
        Lines trace = testing::runSoundScript(
            "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
            "      var ns:NetStream = new NetStream(nc); stream = ns;\n"
            "      ns.client = {};\n"
            "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
            "        trace('status', e.info.code, e.info.seekPoint, e.info.description);\n"
            "      });\n"
            "      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
            "      l.addEventListener('complete', function(e:Event):void {\n"
            "        ns.play(null); ns.appendBytesAction('resetBegin'); ns.appendBytes(l.data); bytes = l.data;\n"
            "      });\n"
            "      l.load(new URLRequest('" + testing::fileUrl(path) + "'));\n",
            std::string("if (frame == 8 && bytes) stream.seek(1);\n"
                        "if (frame == ") + reset + " && bytes) stream.appendBytesAction('resetSeek');\n",
            2000, nullptr, std::string(kStreamMember) + "    public var bytes:ByteArray;\n");
        Lines notices;
        for (const std::string& line : trace)
            if (line.rfind("status NetStream.Seek.Notify", 0) == 0)
                notices.push_back(line);
        ASSERT_EQ(notices.size(), 1u) << "reset in frame " << reset << ": " << ::testing::PrintToString(trace);
        EXPECT_EQ(notices[0], "status NetStream.Seek.Notify 1 undefined") << "reset in frame " << reset;
    }
}

// A file stream takes ten seeks a frame: the eleventh fails, as does a
// seek to a negative time, and the next frame takes seeks again. Each seek
// taken is announced with its target first ("NetStream.SeekStart.Notify");
// appended bytes ignore a negative seek.
TEST(NetStreamControl, SeeksFailBeforeZeroAndBeyondTenAFrame) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    const std::string listen =
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      var ns:NetStream = new NetStream(nc); stream = ns;\n"
        "      ns.client = {};\n"
        "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code.indexOf('Seek') >= 0) trace('status', e.info.code, e.info.description);\n"
        "      });\n";
    const std::string seeks =
        "if (frame == 5) { stream.seek(-0.5); trace('negative'); }\n"
        "if (frame == 8) { for (var i:int = 1; i <= 11; i++) stream.seek(i / 10); trace('eleven'); }\n"
        "if (frame == 9) { stream.seek(0.3); trace('next'); }\n";
    {
        Lines trace = testing::runSoundScript(listen + "      ns.play('" + testing::fileUrl(path) + "');\n", seeks,
                                              2000, nullptr, kStreamMember);
        // What each frame's seeks posted, heard in the next frame.
        Lines failed, started;
        int notified = 0;
        for (const std::string& line : trace) {
            if (line == "status NetStream.Seek.Failed undefined" || line == "status NetStream.Seek.Failed ")
                failed.push_back(line);
            else if (line.rfind("status NetStream.SeekStart.Notify ", 0) == 0)
                started.push_back(line.substr(34));
            else if (line.rfind("status NetStream.Seek.Notify", 0) == 0)
                notified += 1;
            else if (line.rfind("status NetStream.Seek.", 0) == 0 && line.rfind("status NetStream.Seek.Complete", 0) != 0)
                ADD_FAILURE() << line;
        }
        EXPECT_EQ(failed.size(), 2u) << ::testing::PrintToString(trace);
        Lines expected;
        for (int i = 1; i <= 10; ++i)
            expected.push_back("Start Seeking " + std::to_string(i * 100));
        expected.push_back("Start Seeking 300");
        EXPECT_EQ(started, expected) << ::testing::PrintToString(trace);
        EXPECT_GE(notified, 1);
        // The negative seek's failure is all its frame posted.
        auto at = std::find(trace.begin(), trace.end(), "negative");
        ASSERT_NE(at, trace.end());
        ++at;
        while (at != trace.end() && at->rfind("status ", 0) != 0)
            ++at;
        ASSERT_NE(at, trace.end());
        EXPECT_EQ(at->rfind("status NetStream.Seek.Failed", 0), 0u) << *at;
    }
    // Appended bytes: a negative seek posts nothing.
    Lines trace = testing::runSoundScript(
        listen + "      ns.play(null);\n", "if (frame == 5) stream.seek(-1);\n", 1000, nullptr, kStreamMember);
    for (const std::string& line : trace)
        EXPECT_EQ(line.rfind("status ", 0), std::string::npos) << line;
}

TEST(NetStreamControl, ACloseAtAnyFrameEndsThePlaybackAndTheStreamPlaysAgain) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    std::string url = testing::fileUrl(path);
    for (int32_t k = 1; k <= 26; k += 5) {
        Lines trace = testing::runSoundScript(
            streamScript("      ns.play('" + url + "');\n"),
            "if (frame == " + std::to_string(k) + ") { stream.close(); trace('closed'); }\n"
            "if (frame == 30) { trace('again'); stream.play('" + url + "'); }\n",
            7000, nullptr, kStreamMember);
        auto closed = std::find(trace.begin(), trace.end(), "closed");
        auto again = std::find(trace.begin(), trace.end(), "again");
        ASSERT_NE(closed, trace.end()) << k;
        ASSERT_NE(again, trace.end()) << k;
        EXPECT_EQ(closed + 1, again) << k << ::testing::PrintToString(trace);
        Lines after = codesOf(Lines(again, trace.end()));
        EXPECT_EQ(after, (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                                "NetStream.Play.Stop", "NetStream.Buffer.Empty"}))
            << k;
    }
}

// A file of pictures alone whose times jump more than ten seconds ahead
// plays on from the picture after the jump: the clock restarts there.
TEST(NetStreamControl, AFileOfPicturesWhoseTimesJumpAheadPlaysOnFromThere) {
    std::string path = testing::netStreamFixture("spark_gap.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        streamScript("      ns.play('" + testing::fileUrl(path) + "');\n"),
        "if (frame % 5 == 0) trace('at', frame, Math.round(stream.time * 1000));\n", 3500, nullptr, kStreamMember);
    Lines at;
    for (const std::string& line : trace)
        if (line.rfind("at ", 0) == 0)
            at.push_back(line);
    ASSERT_GE(at.size(), 6u) << ::testing::PrintToString(trace);
    // Before the jump the clock runs from 0; a tick after the last picture
    // before it, it stands at 13 s and runs on from there.
    auto timeAt = [&](size_t i) { return std::stol(at[i].substr(at[i].rfind(' ') + 1)); };
    EXPECT_LT(timeAt(0), 1000) << at[0];
    EXPECT_GE(timeAt(2), 13000) << at[2];
    EXPECT_LT(timeAt(2), 13600) << at[2];
    EXPECT_GT(timeAt(3), timeAt(2)) << at[3];
    Lines codes = codesOf(trace);
    EXPECT_EQ(codes, (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                            "NetStream.Play.Stop", "NetStream.Buffer.Empty"}));
}

// The stream times of the traced "at FRAME TIME" lines.
std::vector<long> tracedTimes(const Lines& trace) {
    std::vector<long> times;
    for (const std::string& line : trace)
        if (line.rfind("at ", 0) == 0)
            times.push_back(std::stol(line.substr(line.rfind(' ') + 1)));
    return times;
}

// Sound that stops coming while the pictures go on: the stream plays on
// without it, its clock running to the last picture.
TEST(NetStreamControl, SoundThatEndsBeforeThePicturesLeavesThemPlaying) {
    std::string path = testing::netStreamFixture("spark_short_sound.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        streamScript("      ns.play('" + testing::fileUrl(path) + "');\n"),
        "if (frame % 5 == 0) trace('at', frame, Math.round(stream.time * 1000));\n", 3500, nullptr, kStreamMember);
    std::vector<long> times = tracedTimes(trace);
    ASSERT_GE(times.size(), 5u);
    // Half a second apart each, past the end of the sound, to the end.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 500, 120) << ::testing::PrintToString(trace);
    EXPECT_GE(*std::max_element(times.begin(), times.end()), 1900);
    EXPECT_EQ(codesOf(trace), (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                                     "NetStream.Play.Stop", "NetStream.Buffer.Empty"}));
}

// Appended bytes whose sound stops while the pictures go on, the end of
// the bytes never told: the sound cannot keep up, so the stream drops it
// and plays on by the player's clock to the last picture (it does not
// stand where the sound ended).
TEST(NetStreamControl, AppendedSoundThatStopsComingIsDroppedAndThePicturesPlayOn) {
    std::string path = testing::netStreamFixture("spark_short_sound.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        streamScript("      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
                     "      l.addEventListener('complete', function(e:Event):void {\n"
                     "        ns.play(null); ns.appendBytesAction('resetBegin'); ns.appendBytes(l.data);\n"
                     "      });\n"
                     "      l.load(new URLRequest('" + testing::fileUrl(path) + "'));\n"),
        "if (frame % 5 == 0) trace('at', frame, Math.round(stream.time * 1000));\n", 3500, nullptr, kStreamMember);
    std::vector<long> times = tracedTimes(trace);
    ASSERT_GE(times.size(), 6u);
    // Past the end of the sound (0.8 s) to the last picture (1.9 s).
    EXPECT_GE(*std::max_element(times.begin(), times.end()), 1800) << ::testing::PrintToString(trace);
    for (size_t i = 2; i < 4; ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 500, 120) << ::testing::PrintToString(trace);
}

// A playing stream feeds its decoders from a thread of its own, which its
// close ends; two runs of the same file show the same thing at the same
// ticks whatever the thread's pace.
TEST(NetStreamControl, APlayingStreamHasItsFeederThreadUntilItCloses) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    testing::MovieFile file(testing::soundScriptProgram(streamScript("      ns.play('" + testing::fileUrl(path) + "');\n"),
                                      "trace('at', frame, Math.round(stream.time * 1000), stream.info.droppedFrames,\n"
                                      "      stream.bufferLength.toFixed(3));\n"
                                      "if (frame == 12) { stream.close(); trace('closed'); }\n",
                                      kStreamMember),
                   testing::kSoundScriptMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    int before = test::threadsNamed("NetStreamDataFeeder");
    Lines runs[2];
    for (Lines& trace : runs) {
        test::TempDirectory dir;
        int playing = -1, closed = -1;
        test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
            driver.advance(800);
            playing = test::threadsNamed("NetStreamDataFeeder");
            driver.advance(800);
            closed = test::threadsNamed("NetStreamDataFeeder");
            trace = driver.takeTrace();
        });
        EXPECT_EQ(playing, before + 1);
        EXPECT_EQ(closed, before);
        EXPECT_NE(std::find(trace.begin(), trace.end(), "closed"), trace.end());
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// A handler that closes the stream, for each event of a playback: nothing
// follows in that run, and nothing breaks.
TEST(NetStreamControl, AHandlerClosesTheStreamAtEachOfItsEvents) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    for (const char* code : {"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                             "NetStream.Play.Stop", "NetStream.Buffer.Empty"}) {
        Lines trace = testing::runSoundScript(
            streamScript("      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                         "        if (e.info.code == '" + std::string(code) + "') { ns.close(); trace('closed'); }\n"
                         "      });\n"
                         "      ns.play('" + testing::fileUrl(path) + "');\n"),
            "", 4000, nullptr, kStreamMember);
        auto closed = std::find(trace.begin(), trace.end(), "closed");
        ASSERT_NE(closed, trace.end()) << code;
        EXPECT_EQ(closed + 1, trace.end()) << code << ::testing::PrintToString(trace);
    }
}

// The sound of an FLV file with its format code changed to `code` in every
// audio tag.
std::vector<uint8_t> withSoundFormat(std::vector<uint8_t> flv, uint8_t code) {
    // The tags: type, 24-bit size, timestamp, stream id, data, then the
    // previous tag's size. Bounded by the file.
    for (size_t at = 13; at + 11 < flv.size();) {
        size_t size = size_t(flv[at + 1]) << 16 | size_t(flv[at + 2]) << 8 | flv[at + 3];
        if (flv[at] == 8 && size > 0 && at + 11 < flv.size())
            flv[at + 11] = uint8_t(code << 4 | (flv[at + 11] & 0xf));
        at += 11 + size + 4;
    }
    return flv;
}

// A file of nothing the player can decode (sound of a reserved format
// alone) starts, then fails and stops; AAC sound alone plays to its end;
// H.264 pictures with AAC sound play every one of their pictures.
TEST(NetStreamControl, WhatThePlayerCannotDecode) {
    std::vector<uint8_t> pcm = test::fileBytes(testing::netStreamFixture("pcm_only.flv"));
    ASSERT_FALSE(pcm.empty());
    test::TempDirectory dir;
    std::string reserved = dir.path + "/reserved.flv";
    test::writeFileBytes(reserved, withSoundFormat(pcm, 9));
    Lines trace = testing::runSoundScript(streamScript("      ns.play('" + testing::fileUrl(reserved) + "');\n"), "",
                                          2000, nullptr, kStreamMember);
    EXPECT_EQ(codesOf(trace), (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                                     "NetStream.Play.Failed", "NetStream.Play.Stop"}))
        << ::testing::PrintToString(trace);

    std::string aac = testing::netStreamFixture("aac_only.mp4");
    ASSERT_FALSE(aac.empty());
    trace = testing::runSoundScript(streamScript("      ns.play('" + testing::fileUrl(aac) + "');\n"), "", 4000,
                                    nullptr, kStreamMember);
    EXPECT_EQ(codesOf(trace), (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                                     "NetStream.Play.Stop", "NetStream.Buffer.Empty"}))
        << ::testing::PrintToString(trace);
    // It stops when its sound has played: the end of ffprobe's last frame
    // (placed by the edit list, as the player plays it), within a frame.
    std::string stop = lineStarting(trace, "status NetStream.Play.Stop ");
    ASSERT_FALSE(stop.empty());
    double heardMs = std::stod(stop.substr(std::string("status NetStream.Play.Stop ").size()));
    std::vector<test::ProbedPacket> packets = test::probePackets(aac, "-select_streams a");
    ASSERT_FALSE(packets.empty());
    double trackMs = double(packets.back().pts + 1024) * 1000 / 22050;
    EXPECT_NEAR(heardMs, trackMs, 1024 * 1000.0 / 22050 + 1);

    std::string avc = testing::netStreamFixture("avc_aac.mp4");
    ASSERT_FALSE(avc.empty());
    trace = testing::runSoundScript(
        streamScript("      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                     "        if (e.info.code == 'NetStream.Play.Stop') trace('frames', ns.decodedFrames);\n"
                     "      });\n"
                     "      ns.play('" + testing::fileUrl(avc) + "');\n"),
        "", 4000, nullptr, kStreamMember);
    EXPECT_EQ(codesOf(trace), (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                                     "NetStream.Play.Stop", "NetStream.Buffer.Empty"}))
        << ::testing::PrintToString(trace);
    size_t pictures = test::probePackets(avc, "-select_streams v").size();
    EXPECT_EQ(lineStarting(trace, "frames "), "frames " + std::to_string(pictures));
}

// The last entry of the first table of that type (a full box whose entries
// are 32-bit words after the count; for "stsz" after the constant size),
// set to a value.
std::vector<uint8_t> withLastEntry(std::vector<uint8_t> mp4, const char* table, uint32_t value) {
    auto at = std::search(mp4.begin(), mp4.end(), table, table + 4);
    EXPECT_NE(at, mp4.end()) << table;
    if (at == mp4.end())
        return mp4;
    size_t type = size_t(at - mp4.begin());
    auto word = [&](size_t i) {
        return uint32_t(mp4[i]) << 24 | uint32_t(mp4[i + 1]) << 16 | uint32_t(mp4[i + 2]) << 8 | mp4[i + 3];
    };
    size_t boxEnd = type - 4 + word(type - 4);
    size_t last = boxEnd - 4;
    for (int k = 0; k < 4; ++k)
        mp4[last + size_t(k)] = uint8_t(value >> (24 - 8 * k));
    return mp4;
}

// An MP4 whose last chunk lies past the file's end, or whose last sample
// runs past it, plays up to it; there the stream says the file is broken
// and stops, instead of waiting for bytes that never come.
TEST(NetStreamControl, AnMp4WhoseSamplesLiePastItsEnd) {
    std::vector<uint8_t> real = test::fileBytes(testing::netStreamFixture("avc_aac.mp4"));
    ASSERT_FALSE(real.empty());
    uint32_t length = uint32_t(real.size());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a chunk past the end", withLastEntry(real, "stco", length + 4096)},
        {"a sample running past the end", withLastEntry(real, "stsz", length)},
    };
    for (const Case& c : cases) {
        test::TempDirectory dir;
        std::string path = dir.path + "/broken.mp4";
        test::writeFileBytes(path, c.bytes);
        Lines trace = testing::runSoundScript(streamScript("      ns.play('" + testing::fileUrl(path) + "');\n"), "",
                                              6000, nullptr, kStreamMember);
        Lines codes = codesOf(trace);
        ASSERT_FALSE(codes.empty()) << c.name;
        EXPECT_EQ(codes.front(), "NetStream.Play.Start") << c.name << ::testing::PrintToString(trace);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.FileStructureInvalid"), 1)
            << c.name << ::testing::PrintToString(trace);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Stop"), 1)
            << c.name << ::testing::PrintToString(trace);
    }
}

struct HostileCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> flvHeader(uint32_t dataOffset) {
    return {'F', 'L', 'V', 1, 5, uint8_t(dataOffset >> 24), uint8_t(dataOffset >> 16), uint8_t(dataOffset >> 8),
            uint8_t(dataOffset), 0, 0, 0, 0};
}

std::vector<HostileCase> hostileCases() {
    std::vector<uint8_t> real = test::fileBytes(testing::netStreamFixture("spark_mp3.flv"));
    std::vector<HostileCase> cases;
    cases.push_back({"Empty", {}});
    cases.push_back({"Garbage", std::vector<uint8_t>(5000, 0xa5)});
    cases.push_back({"AnOffsetInsideTheHeader", flvHeader(0)});
    std::vector<uint8_t> huge = flvHeader(9);
    // An audio tag that claims 16 MiB and ends at once.
    const uint8_t tag[] = {8, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0x2f, 1, 2, 3};
    huge.insert(huge.end(), std::begin(tag), std::end(tag));
    cases.push_back({"ATagLongerThanTheFile", huge});
    cases.push_back({"TruncatedInATag", std::vector<uint8_t>(real.begin(), real.begin() + std::min<size_t>(real.size(), 5001))});
    std::vector<uint8_t> flipped = real;
    for (size_t i = 200; i < flipped.size(); i += 97)
        flipped[i] ^= 0x5a;
    cases.push_back({"BitsFlippedThroughout", flipped});
    return cases;
}

// The cases' names (the bytes need the fixture, made when a case runs).
const char* const kHostileNames[] = {"Empty", "Garbage", "AnOffsetInsideTheHeader", "ATagLongerThanTheFile",
                                     "TruncatedInATag", "BitsFlippedThroughout"};

class NetStreamHostile : public ::testing::TestWithParam<size_t> {};

// Played from a file and appended in pieces: the run ends, the stream's
// time stays a number, and a file that cannot play says so with an event.
TEST_P(NetStreamHostile, BadMediaEndsCleanly) {
    HostileCase c = hostileCases()[GetParam()];
    ASSERT_STREQ(c.name, kHostileNames[GetParam()]);
    test::TempDirectory dir;
    std::string path = dir.file("hostile.flv");
    test::writeFileBytes(path, c.bytes);
    Lines played = testing::runSoundScript(
        streamScript("      ns.play('" + testing::fileUrl(path) + "');\n"),
        "if (frame == 30) trace('time', isNaN(stream.time));", 4000, nullptr, kStreamMember);
    EXPECT_EQ(lineStarting(played, "time "), "time false") << c.name;
    Lines codes = codesOf(played);
    ASSERT_FALSE(codes.empty()) << c.name;
    EXPECT_NE(std::find_if(codes.begin(), codes.end(),
                           [](const std::string& code) {
                               return code == "NetStream.Play.Stop" || code == "NetStream.Play.StreamNotFound" ||
                                      code == "NetStream.Play.FileStructureInvalid" ||
                                      code == "NetStream.Play.NoSupportedTrackFound";
                           }),
              codes.end())
        << c.name << ::testing::PrintToString(played);
    Lines appended = testing::runSoundScript(
        streamScript("      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
                     "      l.addEventListener('complete', function(e:Event):void {\n"
                     "        var all:ByteArray = l.data; ns.play(null); ns.appendBytesAction('resetBegin');\n"
                     "        for (var at:uint = 0; at < all.length; at += 1000) {\n"
                     "          var piece:ByteArray = new ByteArray();\n"
                     "          piece.writeBytes(all, at, Math.min(1000, all.length - at)); ns.appendBytes(piece);\n"
                     "        }\n"
                     "        ns.appendBytesAction('endSequence'); trace('appended');\n"
                     "      });\n"
                     "      l.load(new URLRequest('" + testing::fileUrl(path) + "'));\n"),
        "if (frame == 30) trace('time', isNaN(stream.time));", 4000, nullptr, kStreamMember);
    EXPECT_EQ(lineStarting(appended, "time "), "time false") << c.name;
    if (std::string(c.name) == "AnOffsetInsideTheHeader" || std::string(c.name) == "Garbage") {
        // Nothing is taken for media.
        Lines codes = codesOf(appended);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Buffer.Full"), 0) << c.name;
    }
    // Its metadata alone: the load ends once, with its completion or with
    // the report playing gave of a file that cannot play.
    Lines preloaded = testing::runSoundScript(
        streamScript("      ns.client = { onPlayStatus: function(info:Object):void { trace('status', info.code, 0); } };\n"
                     "      var o:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
                     "      o.streamName = '" + testing::fileUrl(path) + "';\n"
                     "      ns.preloadEmbeddedData(o);\n"),
        "if (frame == 30) trace('time', stream.time, stream.decodedFrames);", 4000, nullptr, kStreamMember);
    EXPECT_EQ(lineStarting(preloaded, "time "), "time 0 0") << c.name;
    Lines endings = codesOf(preloaded);
    ASSERT_EQ(endings.size(), 1u) << c.name << ::testing::PrintToString(preloaded);
    if (endings[0] != "NetStream.Play.Complete") {
        EXPECT_NE(std::find(codes.begin(), codes.end(), endings[0]), codes.end()) << c.name << endings[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Files, NetStreamHostile, ::testing::Range<size_t>(0, 6),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kHostileNames[info.param]);
                         });

}  // namespace
}  // namespace tuvo
