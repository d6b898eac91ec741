// The movie's tag handlers over arbitrary tag streams: the input's records
// after a fixed header, loaded as the root movie of a headless player (as
// ActionScript 3 content or as legacy content of a version), fed in pieces,
// played for a few frames, sent to other frames and unloaded. Definitions,
// PlaceObject with its filters and clip actions, fonts, texts, buttons,
// imports, stream sound, the debug tables, settings, DoABC and SymbolClass
// all run as they would for a movie from a server. Besides memory safety,
// termination and no undefined arithmetic: the load reports its end once.
// One player serves many inputs (it is rebuilt after a heap abort and every
// kInputsPerPlayer inputs), so leaks are checked at exit only.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzProcessState.h"
#include "player/display/ChildList.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/tests/MoviePlayerSupport.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

constexpr int kInputsPerPlayer = 500;
// The character id a loader gives the root of the movie it loads.
constexpr uint16_t kLoadedMovieCharacter = 0xfffd;

// The header moviec writes for a stage of 550 x 400 at 24 frames a second:
// FWS, the version, the file's length, the stage rectangle (15-bit
// fields), the rate and 8 frames.
std::vector<uint8_t> movieOf(uint8_t version, const uint8_t* body, size_t size) {
    std::vector<uint8_t> m = {'F', 'W', 'S', version, 0, 0, 0, 0};
    // nbits 15; xmin 0, xmax 11000, ymin 0, ymax 8000 twips; 72 bits with
    // the padding, most significant first.
    int used = 0;
    auto put = [&](uint32_t v, int n) {
        for (int b = n - 1; b >= 0; --b, ++used) {
            if (used % 8 == 0)
                m.push_back(0);
            m.back() = uint8_t(m.back() | ((v >> b) & 1) << (7 - used % 8));
        }
    };
    put(15, 5);
    put(0, 15);
    put(11000, 15);
    put(0, 15);
    put(8000, 15);
    m.insert(m.end(), {0, 24, 8, 0});
    m.insert(m.end(), body, body + size);
    uint32_t length = uint32_t(m.size());
    for (int i = 0; i < 4; ++i)
        m[4 + i] = uint8_t(length >> (8 * i));
    return m;
}

class Harness {
public:
    // The player goes before the process does: the leak check at exit sees
    // only what a player's teardown leaves.
    void finish() { player_.reset(); }

    void run(const uint8_t* data, size_t size) {
        if (!player_ || inputs_ >= kInputsPerPlayer) {
            player_.reset();
            player_ = std::make_unique<test::MoviePlayer>();
            inputs_ = 0;
            if (!player_->launched) {
                player_.reset();
                return;
            }
        }
        ++inputs_;
        // Byte 0: the version (bits 0-4, at least 1), legacy content (bit
        // 5), fed in pieces (bit 6); byte 1: the piece size and the frames
        // visited.
        uint8_t version = uint8_t(std::max(1, data[0] & 0x1F));
        bool legacy = (data[0] & 0x20) != 0;
        bool pieces = (data[0] & 0x40) != 0;
        uint8_t choice = data[1];
        std::vector<uint8_t> bytes = movieOf(version, data + 2, size - 2);
        test::MoviePlayer& p = *player_;
        test::RecordingListener listener;
        SwfMovie* movie = nullptr;
        DisplayNode* node = nullptr;
        size_t piece = 1 + choice % 61;
        // A movie as a script's loader makes one: its own root node under
        // the stage, its definitions its own.
        bool entered = enterPlayer(p.player, [&] {
            CorePlayer* player = p.player;
            movie = new (player->collector(), AllocWithPointers) SwfMovie(player);
            movie->setUrl(legacy ? "app:/legacy.swf" : "app:/test.swf");
            movie->setSecurityContext(legacy ? p.legacyContext("app:/legacy.swf", version)
                                             : p.host->createMovieSecurityContext("app:/test.swf"));
            movie->setListener(&listener);
            movie->setDisplayList(player->displayList());
            movie->loadedByScript = true;
            movie->hasApplicationDomain = true;
            CharacterDef* def = movie->newCharacter(kLoadedMovieCharacter);
            def->kind = kCharRootPlaceholder;
            PlaceInfo info;
            info.def = def;
            info.depth = 1;
            info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kCreatedByScriptPlace;
            node = placeObject(player, p.stage(), info);
            if (node) {
                movie->setDisplayNode(node);
                node->setTimeline(movie);
                movie->flags |= Timeline::kOwnsRootNode;
            }
            for (size_t at = 0; at < bytes.size();) {
                size_t n = pieces ? std::min(piece, bytes.size() - at) : bytes.size();
                movie->dataReceived(bytes.data() + at, int64_t(n));
                at += n;
            }
            movie->endOfData();
            movie->loadComplete(true);
        });
        for (int frame = 0; entered && frame < 3; ++frame) {
            entered = enterPlayer(p.player, [&] {
                for (Timeline* t : p.player->displayList()->timelines())
                    advanceFrame(*t, 1);
            });
        }
        entered = entered && enterPlayer(p.player, [&] {
                      gotoFrame(*movie, int32_t(choice >> 5));
                      gotoFrame(*movie, 0);
                      movie->setListener(nullptr);
                      if (node && node->parent)
                          removeDisplayObject(p.player, node, TreeEvents::Dispatch);
                  });
        if (!entered) {
            // A heap abort leaves the player unusable.
            player_.reset();
            return;
        }
        check(listener.count("complete") + listener.count("error") == 1);
    }

private:
    std::unique_ptr<test::MoviePlayer> player_;
    int inputs_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    fuzz::processHarness<Harness>().run(data, size);
    return 0;
}
