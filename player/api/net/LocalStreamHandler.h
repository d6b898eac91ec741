// The command handler of a stream on the local (null) connection: "play"
// plays a file or a download through the engine's file stream, the bytes
// of appendBytes (a null name: data generation mode), or, for a file of
// the MP4 family shown on a StageVideo or a Stage3D video texture, on the
// platform's movie player (the native video road: a NativeVideoSurface
// the engine holds while it plays). "seek" and "pause" move the engine;
// "publish" and every other command do nothing (there is no server).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/api/net/StreamHandler.h"

namespace tuvo {

class CorePlayer;
class NetStreamObject;
class SecurityContext;
class Toplevel;

class LocalStreamHandler final : public StreamHandler {
public:
    explicit LocalStreamHandler(NetStreamObject* stream) : stream_(stream) {}

    // The options' "streamName" played as play(streamName, start) would.
    bool play2(StreamCall& call) override;
    // Only the metadata of the file the options' "streamName" names: its
    // data messages before the media.
    bool loadMetadata(StreamCall& call) override;
    bool play(StreamCall& call) override;
    bool seek(StreamCall& call) override;
    bool pause(StreamCall& call) override;
    bool publish(StreamCall&) override { return false; }
    void close() override {}
    void reset(bool) override {}
    LocalStreamHandler* asLocalHandler() override { return this; }
    void onFrame() override {}

    // The name resolved against the calling content's URL (caller), or
    // empty when that content may not play it ("asfunction:" names, a URL
    // the navigation rules refuse).
    static std::string allowedStreamUrl(CorePlayer* player, SecurityContext* caller, const std::string& name);
    // The scripting scheme no stream may play: "asfunction:" (leading
    // white space skipped, letter case ignored).
    static bool scriptingUrl(const std::string& name);
    // Whether a resolved URL names a local file (file:, a UNC path, app:/
    // or app-storage:/), which the native road plays directly.
    static bool localUrl(const std::string& url);
    // Whether a play's name is bytes to play (an object of an IDataInput
    // class), and those bytes: a ByteArray's from its position on (the
    // array is left as it was), another input's as readBytes takes them.
    static bool isDataInput(Toplevel* top, ScriptValue name);
    static std::vector<uint8_t> inputBytes(Toplevel* top, ScriptValue input);

private:
    // Hands the URL to the platform's player on the stream's StageVideo
    // (or video texture); false when the stream has no such display.
    bool startNativePlayback(const std::string& url);

    NetStreamObject* stream_;
};

}  // namespace tuvo
