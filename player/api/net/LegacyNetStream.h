// The legacy NetStream's pictures on a legacy Video and its sound through
// a legacy clip (LegacyNetStream.cpp): the Video's attachVideo and the
// clip's attachAudio hand their node to the stream, or take it back. And the
// script NetStream a legacy NetStream object stands behind.
#pragma once

#include <cstdint>
#include <memory>

#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class NetStreamCore;
class NetStreamCoreClient;
class SecurityContext;

// The engine of a script stream, reporting to client, under the rules (the
// SWF version) of the content of context that makes it (none: the running
// content's).
std::unique_ptr<NetStreamCore> createNetStreamCore(CorePlayer* player, NetStreamCoreClient* client,
                                                   SecurityContext* context);

// The script NetStream a legacy NetStream object stands behind: the native
// entry's code 203 (the script object the call's script caller) makes the
// object a stream of kind 16 whose natives serve the script object, and
// makes the stream's engine, which the script object keeps. What
// only reads or sets the engine (the getters, the buffer setters, step)
// the entry answers from the script stream's engine, as it does for a
// legacy stream; every other code (close, the devices, send, the buffer
// time, a named command, info, the move to another connection) the script
// stream runs in its own values. The script object owns the peer; the
// legacy object keeps it, and once the script object went it answers
// nothing.
class ScriptNetStreamPeer : public Raz1ScriptCaller {
public:
    // The NetStream kind byte.
    static constexpr int32_t kKind = 16;
    int32_t callerKind() const override { return kKind; }
    // The script stream's engine; null once the script object went.
    virtual NetStreamCore* engine() = 0;
    // What the engine 203 makes reports to, and the script stream taking
    // that engine (null, and nothing taken, once the script object went).
    virtual NetStreamCoreClient* engineClient() = 0;
    virtual void adoptEngine(std::unique_ptr<NetStreamCore> engine) = 0;
    // A code the engine's own answers leave: call.result as the stream
    // sets it.
    virtual void streamCommand(Raz1NativeCall& call) = 0;
};

// The script stream a legacy NetStream object stands behind (null for any
// other object, and once the script object went).
ScriptNetStreamPeer* scriptStreamOf(Raz1Object* object);

// Shows the pictures of the legacy NetStream that source names on the node
// (after the node left any other legacy stream); false, and nothing done,
// when source is no legacy NetStream.
bool attachLegacyStreamVideo(CorePlayer* player, Raz1Value source, DisplayNode* node);
// The node leaves the legacy stream that showed on it (none: nothing).
void detachLegacyStreamVideo(CorePlayer* player, DisplayNode* node);
// The sound of the legacy NetStream that source names plays through the
// clip of the node, with its Sound object's transform (after the clip left
// any other legacy stream); false, and nothing done, when source is no
// legacy NetStream.
bool attachLegacyStreamSound(CorePlayer* player, Raz1Value source, DisplayNode* node);
// The clip's node leaves the legacy stream whose sound played through it.
void detachLegacyStreamSound(CorePlayer* player, DisplayNode* node);

}  // namespace tuvo
