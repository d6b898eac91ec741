// A movie file that the platform's own media player plays: it reads the
// container itself and decodes the pictures and the sound with its own
// decoders, outside the stream engine's pipeline. A NetStream shown on a
// StageVideo hands it MP4-family files (the native video road); what it
// decodes goes to the StageVideo's plane and to the mixer.
//
// The player is driven from one thread (the player's main thread), by
// time: the caller asks for the picture due at a time and for the sound
// that follows what it read before. Times are milliseconds of the file's
// presentation (edit lists applied), sound is 44.1 kHz 16-bit stereo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tuvo {

class MediaDataSource;

// A decoded picture: 8-bit 4:2:0 planes (the player's to keep until its
// next call), the colour matrix (0 BT.601, 1 BT.709) and range.
struct PlatformMoviePicture {
    int32_t width = 0, height = 0;
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t lumaStride = 0, chromaStride = 0;
    int64_t timeMs = 0;
    int32_t matrix = 0;
    bool fullRange = false;
    // Counts the pictures taken since the file was opened or sought, this
    // one included: a step of more than one passed pictures unshown.
    uint64_t sequence = 0;
};

class PlatformMoviePlayer {
public:
    virtual ~PlatformMoviePlayer() = default;
    // Reads the file's header through the source (which stays the
    // caller's and open while the player lives); false, with a reason,
    // when it holds nothing this player can play.
    virtual bool open(MediaDataSource* source, std::string* error) = 0;
    virtual bool hasVideo() const = 0;
    virtual bool hasSound() const = 0;
    // The size of the pictures (0 without video) and the file's length.
    virtual int32_t videoWidth() const = 0;
    virtual int32_t videoHeight() const = 0;
    virtual int64_t durationMs() const = 0;
    // Decodes on to the picture due at ms: the last whose time is at or
    // before ms (the first picture before its time). True when the
    // picture changed; a decoding error ends the video as its end does.
    virtual bool advanceVideo(int64_t ms) = 0;
    // The picture shown (null before the first).
    virtual const PlatformMoviePicture* picture() const = 0;
    // No picture follows the one shown.
    virtual bool videoEnded() const = 0;
    // Up to maxFrames frames of sound after those read before (the time
    // of the first in *startMs); 0 at the end of the sound.
    virtual int32_t readSound(int16_t* out, int32_t maxFrames, int64_t* startMs) = 0;
    // Moves both to ms: the next picture is the one due there, the sound
    // starts there. False when the file cannot seek there.
    virtual bool seek(int64_t ms) = 0;
    // The bytes of the pictures' and the sound's packets read from the
    // file so far (what a seek makes it read again counts again).
    virtual int64_t videoBytesRead() const = 0;
    virtual int64_t soundBytesRead() const = 0;
};

// The platform registers its player (none: no native video road).
using PlatformMoviePlayerFactory = std::unique_ptr<PlatformMoviePlayer> (*)();
void setPlatformMoviePlayerFactory(PlatformMoviePlayerFactory factory);
std::unique_ptr<PlatformMoviePlayer> makePlatformMoviePlayer();
bool platformMoviePlayerAvailable();

}  // namespace tuvo
