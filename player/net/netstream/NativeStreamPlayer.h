// The platform's player of a file a NetStream shows on a StageVideo (the
// native video road): the stream engine hands it the URL, forwards its
// commands and asks it the time; the player decodes and shows by itself
// and reports through its host. Main thread: the host's calls come from
// within update, never from within a command.
#pragma once

#include <cstdint>
#include <string>

#include "player/sound/CoreSoundTransform.h"

namespace tuvo {

class DisplayNode;

class NativeStreamHost {
public:
    // A status event of the stream; false when a listener closed it.
    virtual bool nativeStatus(const char* code, const char* level, const std::string& description) = 0;
    // The file played to its end: "NetStream.Play.Stop" and the client's
    // completion; false when a listener closed the stream.
    virtual bool nativeEnded() = 0;
    // The player learned the pictures' size: the stream takes it and
    // delivers onMetaData (duration, width, height) on its next update.
    virtual void setNativeVideoSize(int32_t width, int32_t height) = 0;

protected:
    ~NativeStreamHost() = default;
};

class NativeStreamPlayer {
public:
    virtual ~NativeStreamPlayer() = default;
    // Starts the file of a resolved URL; what follows comes through host.
    virtual void play(const std::string& url, NativeStreamHost* host) = 0;
    // Once per player tick.
    virtual void update() = 0;
    virtual void pause(bool paused) = 0;
    // "NetStream.Seek.Notify", or "NetStream.Seek.InvalidTime" (and false)
    // for a time at or past the end.
    virtual bool seek(int64_t ms) = 0;
    // Stops playing and showing.
    virtual void stop() = 0;
    virtual int64_t timeMs() = 0;
    // The file's length (s) and size (bytes); 0 until known.
    virtual double durationSeconds() = 0;
    virtual double bytesTotal() = 0;
    virtual uint32_t decodedFrames() = 0;
    // Pictures decoded on the way to the one due, never shown.
    virtual uint32_t droppedFrames() = 0;
    // Counts the pictures shown: one more after an update than before it
    // means that update showed a new one.
    virtual uint32_t picturesShown() = 0;
    // A video plays and has pictures still to come (paused or not): an
    // update that shows none lowers the frame rate.
    virtual bool pictureExpected() = 0;
    // The bytes of the pictures and of the sound read from the file so far.
    virtual double videoBytesRead() = 0;
    virtual double soundBytesRead() = 0;
    virtual void setSoundTransform(const CoreSoundTransform& t) = 0;
    // A display attached while the player plays: it shows the player's
    // picture from now on, when it is one the player can show on (false:
    // it is not).
    virtual bool presentOn(DisplayNode* node) {
        (void)node;
        return false;
    }
};

}  // namespace tuvo
