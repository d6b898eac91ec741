// The player's NetStreams as the player core sees them: the streams of the
// network layer register here for their life, in the order they were made,
// and the player walks them to hold them while it is paused, to wake them
// when it resumes, and to list those a piece of content may reach.
#pragma once

namespace tuvo {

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

}  // namespace tuvo
