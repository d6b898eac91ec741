// The player's NetStreams as one list: the script streams register here
// for their life, in the order they were made, and the list walks them to
// hold them while the player is paused, to wake them when it resumes, and
// to name those a piece of content may reach (a NetMonitor's list). One
// list per player, made and freed with it (makePlayerStreamList), reached
// through its streams(). Main thread only, like the player.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

class ArrayObject;
class CorePlayer;
class ScriptObject;
class SecurityContext;

// One NetStream of the player.
class PlayerNetStream {
public:
    // The stream's script object: kept alive while a walk runs.
    virtual ScriptObject* streamObject() = 0;
    // The security context of the content that made the stream (null for
    // the player's own code).
    virtual SecurityContext* streamContext() = 0;
    // A held stream stands where it is, silent and without events, until
    // it is woken; neither changes what the script sees of its own pause.
    virtual void hold() = 0;
    virtual void wake() = 0;

protected:
    ~PlayerNetStream() = default;
};

// What a walk over the player's streams does with each.
class NetStreamVisitor {
public:
    // Whether the visitor sees the streams of content of this context.
    virtual bool accepts(SecurityContext* context) {
        (void)context;
        return true;
    }
    // true ends the walk.
    virtual bool apply(PlayerNetStream& stream) = 0;

protected:
    ~NetStreamVisitor() = default;
};

class PlayerStreamList {
public:
    explicit PlayerStreamList(CorePlayer* player) : player_(player) {}
    PlayerStreamList(const PlayerStreamList&) = delete;
    PlayerStreamList& operator=(const PlayerStreamList&) = delete;

    // A stream belongs to the player from its construction to its
    // destruction (membership keeps it alive no more than the list of its
    // maker does); a stream added twice is listed once.
    void add(PlayerNetStream* stream);
    void remove(PlayerNetStream* stream);
    // Gives the visitor each stream of a context it accepts, oldest first,
    // until an apply answers true (then true). Every stream's script object
    // stays alive for the walk; a stream that goes meanwhile is skipped, one
    // made meanwhile waits for the next walk.
    bool forEach(NetStreamVisitor& visitor);
    // Whether streams stand still (their clocks stopped) or play on: a
    // pause holds every stream, resuming wakes them (the player's Pause and
    // Resume steps).
    enum class StreamHold : uint8_t { Wake, Hold };
    void holdAll(StreamHold hold);
    // Appends to result the script object of every stream whose maker's
    // context the caller's may reach, silently (a caller without a context
    // reaches every stream).
    void collectAccessibleObjects(SecurityContext* caller, ArrayObject* result);

private:
    CorePlayer* player_;
    std::vector<PlayerNetStream*> streams_;
};

}  // namespace tuvo
