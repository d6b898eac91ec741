// A background worker's movie for the worker tests, and a pump of the
// application's main thread that waits for what the workers post instead
// of waiting for time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo::testing {

// A worker that tells the main thread over "toMain" that it runs, then
// waits in a blocking receive on "toWorker" (both shared properties).
inline constexpr char kWaitingWorkerProgram[] = R"AS(
package {
  import zarvel.display.Sprite;
  import zarvel.system.MessageChannel;
  import zarvel.system.Worker;
  public class WaitingWorker extends Sprite {
    public function WaitingWorker() {
      var toWorker:MessageChannel = Worker.current.getSharedProperty("toWorker");
      var toMain:MessageChannel = Worker.current.getSharedProperty("toMain");
      toMain.send("waiting");
      toWorker.receive(true);
    }
  }
}
)AS";

// The bytes of a movie file as hexadecimal text, which a script turns back
// into a ByteArray: the application hands those bytes to createWorker.
inline std::string movieHex(const MovieFile& movie) {
    std::ifstream in(movie.moviePath, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// The script lines that make swf, a ByteArray of the movie's bytes.
inline std::string swfBytesScript(const MovieFile& movie) {
    return "import zarvel.utils.ByteArray;\n"
           "var swf:ByteArray = new ByteArray();\n"
           "var hex:String = '" +
           movieHex(movie) +
           "';\n"
           "for (var h:int = 0; h < hex.length; h += 2) swf.writeByte(parseInt(hex.substr(h, 2), 16));\n";
}

// Runs the main thread's posted work (with take collecting the trace) until
// done says the lines are complete. Only a failing run meets the limit.
template <class Take, class Done>
std::vector<std::string> pumpUntil(Take take, Done done) {
    std::vector<std::string> lines;
    auto gather = [&] {
        for (std::string& l : take())
            lines.push_back(std::move(l));
    };
    gather();
    while (!done(lines)) {
        if (!mainThreadQueue().waitForWork(std::chrono::seconds(60))) {
            ADD_FAILURE() << "nothing arrived from the workers";
            break;
        }
        mainThreadQueue().runPending();
        gather();
    }
    return lines;
}

// The lines that begin with a prefix, in order.
inline std::vector<std::string> linesOf(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
    return kept;
}

inline bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace tuvo::testing
