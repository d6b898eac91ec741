// The sound a legacy Sound object loads from a URL (its loadSound): a sound
// movie of its own that the URL load fills. An event sound becomes the
// movie's sound character 1 once the whole file is there (the object's
// start plays it then); a streaming one is kept as the movie's stream
// blocks. At the end the object hears "onLoad" with the outcome; a load the
// player refuses hears it at once, with false. The ID3 version 2 tag at the
// head of the file (which the sound's data leaves out) is gathered as it
// arrives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tuvo {

class CorePlayer;
class Raz1Object;
class SwfMovie;

class LoadedSound {
public:
    LoadedSound();
    ~LoadedSound();
    LoadedSound(const LoadedSound&) = delete;
    LoadedSound& operator=(const LoadedSound&) = delete;

    // Unloads the sound loaded before, then loads url for the object
    // (checkPolicyFile: the server's policy file must first allow the
    // object's content to read it).
    void openSoundRequest(CorePlayer* player, Raz1Object* object, const char* url, bool streaming,
                          bool checkPolicyFile);
    // The sound movie, or null before a load.
    SwfMovie* movie() const;
    // The whole ID3 version 2 tag at the head of the loaded file (header
    // included), or null while it is incomplete or when there is none.
    const std::vector<uint8_t>* id3v2Tag() const;
    // Stops the loaded sound and lets its movie go.
    void unload();

    // The head of a loaded file while its ID3 version 2 tag arrives.
    struct TagGather {
        std::vector<uint8_t> bytes;
        int32_t size = 0;  // the tag's whole size once known; -1: no tag
        bool complete = false;
        void add(const uint8_t* data, int64_t length);
    };

private:
    class Hold;
    std::unique_ptr<Hold> hold_;
    std::shared_ptr<TagGather> tag_;
};

}  // namespace tuvo
