// The media script tests' movie: a document class whose constructor runs
// the test's code, and a counter of frames its enterFrame raises and hands
// to the test's code for each frame; played headless with the mixed sound
// kept.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo::testing {

using Lines = std::vector<std::string>;

inline const char kSoundScriptMovie[] = "movie width=20 height=20 rate=10 version=20 class=Main\nframe count=40\n";

// `body` runs in the constructor; `each` once per frame after `frame` grew;
// `members` are declarations of the class (what must outlive the
// constructor).
inline std::string soundScriptProgram(const std::string& body, const std::string& each,
                                      const std::string& members = "") {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.utils.*;\n  import zarvel.events.*;\n"
           "  import zarvel.errors.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var frame:int = 0;\n" + members +
           "    public function Main() {\n" + body + "\n"
           "      addEventListener('enterFrame', function(e:Event):void { frame++; " + each + " });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// The trace of `ms` of the movie, and what it mixed. `movie` describes
// the movie the program plays in (its version, say).
inline Lines runSoundScript(const std::string& body, const std::string& each, uint32_t ms, test::Pcm* mixed = nullptr,
                            const std::string& members = "", const char* movie = kSoundScriptMovie) {
    test::TempDirectory dir;
    MovieFile file(soundScriptProgram(body, each, members), movie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines trace;
    test::Pcm out = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        trace = driver.takeTrace();
        driver.advance(ms);
        Lines rest = driver.takeTrace();
        trace.insert(trace.end(), rest.begin(), rest.end());
    });
    if (mixed)
        *mixed = out;
    return trace;
}

}  // namespace tuvo::testing
