/*
 * Turns the script commands of a local stream into calls on the stream's engine core. Script
 * arguments start at index 3 of a StreamCall; a handler that returns true has set call.result, one
 * that returns false has left it alone. A name given as a string passes allowedStreamUrl before
 * anything loads, and the stream then records both the name as given and the resolved URL. play2
 * rebuilds its options as a play command and sends it back through the stream, while play chooses
 * between appended bytes, an input's bytes, the platform's player and the engine's own loading.
 */
#include "player/api/net/LocalStreamHandler.h"

#include "BuiltinClassNumbers.h"

#include <cctype>
#include <memory>

#include <strings.h>

#include "player/api/media/StageVideoObject.h"
#include "player/api/net/NativeVideoSurface.h"
#include "player/api/net/NetStreamObject.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/media/PlatformMoviePlayer.h"
#include "player/security/PlayerSecurityState.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

std::string text(ExecCore* core, ScriptValue v) { return utf8Text(core->valueToString(v)); }

// The options' "streamName" (undefined unless the options are an object
// whose stream name is a string).
ScriptValue optionsName(const StreamCall& call) {
    ScriptValue options = call.arg(3);
    if (!isObjectValue(options))
        return kUndefinedValue;
    ScriptValue name = call.top->getPublicProperty(options, call.core->internStringLatin1("streamName"));
    return isStringValue(name) ? name : kUndefinedValue;
}

}  // namespace

bool LocalStreamHandler::scriptingUrl(const std::string& name) {
    size_t i = 0;
    // The cast keeps isspace defined for bytes of 0x80 and up, which are negative where char is
    // signed.
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i])))
        ++i;
    // With a blank name, i equals the size and the pointer rests on the terminating zero, so the
    // comparison simply fails. "  ASFunction:f" gives i = 2 and matches on the 11 characters that
    // follow.
    return strncasecmp(name.c_str() + i, "asfunction:", 11) == 0;
}

// An empty result is the refusal, so callers test for it before they touch the stream. A missing
// player is refused in the same way.
std::string LocalStreamHandler::allowedStreamUrl(CorePlayer* player, SecurityContext* caller,
                                                 const std::string& name) {
    if (scriptingUrl(name) || !player)
        return std::string();
    // The navigation check and the caller both get this resolved URL, so what was checked is also
    // what gets loaded.
    std::string url = player->security().resolveStreamUrl(name.c_str(), caller).c_str();
    if (player->security().checkUrlNavigation(url.c_str(), caller, kNavigateConnection, UserGesture::NotNeeded) !=
        kNavigationAllowed)
        return std::string();
    return url;
}

bool LocalStreamHandler::localUrl(const std::string& url) {
    // The URL was resolved earlier by allowedStreamUrl, so it is only parsed here, with no base.
    ParsedURL parsed(url.c_str(), nullptr, ParsedURL::Resolve::No);
    return parsed.kind() == ParsedURL::kFile || parsed.kind() == ParsedURL::kNetworkPath ||
           parsed.kind() == ParsedURL::kApp || parsed.kind() == ParsedURL::kAppStorage;
}

bool LocalStreamHandler::isDataInput(Toplevel* top, ScriptValue name) {
    if (!isObjectValue(name) || !top)
        return false;
    // Without the interface's class or its traits no object counts as an input, and play goes on
    // to its string test.
    ClassClosure* input = top->builtinClass(kClassIDataInput);
    Traits* t = input ? input->instanceTraits() : nullptr;
    return t && static_cast<ScriptObject*>(valuePointer(name))->traits()->isSubtypeOf(t);
}

// The input must already have passed isDataInput: the value is cast to an object here without
// another test.
std::vector<uint8_t> LocalStreamHandler::inputBytes(Toplevel* top, ScriptValue input) {
    ClassClosure* byteArrays = top->builtinClass(kClassByteArray);
    Traits* t = byteArrays ? byteArrays->instanceTraits() : nullptr;
    auto* object = static_cast<ScriptObject*>(valuePointer(input));
    ByteArrayObject* array = nullptr;
    if (t && object->traits()->isSubtypeOf(t)) {
        array = static_cast<ByteArrayObject*>(object);
    } else {
        // Another input (a socket's, a URL stream's, a file stream's): what
        // it has read goes into a new array, as readBytes hands it over.
        ExecCore* core = top->core();
        ScriptValue available = top->getPublicProperty(input, core->internStringLatin1("bytesAvailable"));
        ScriptValue read = top->getPublicProperty(input, core->internStringLatin1("readBytes"));
        array = newByteArray(top);
        if (!isObjectValue(read) || !array)
            return {};
        // Slot 0 is the receiver and is not counted, hence four values and a count of 3:
        // input.readBytes(array, 0, bytesAvailable).
        ScriptValue args[4] = {input, array->toValue(), intToValue(0), available};
        static_cast<ScriptObject*>(valuePointer(read))->call(3, args);
        // The copy below starts at the array's position, so it has to be back at 0 for the whole
        // of the read to be taken.
        array->bytes().setPosition(0);
    }
    ByteArrayCore& bytes = array->bytes();
    // The position may lie past the end. With 10 bytes and position 4 the last 6 are copied; with
    // position 12, from becomes 10 and the result is empty.
    uint32_t from = std::min(bytes.position(), bytes.length());
    return std::vector<uint8_t>(bytes.data() + from, bytes.data() + bytes.length());
}

bool LocalStreamHandler::loadMetadata(StreamCall& call) {
    ScriptValue name = optionsName(call);
    if (!isStringValue(name))
        return false;
    std::string given = text(call.core, name);
    std::string url = allowedStreamUrl(stream_->playerCore()->player(), call.caller, given);
    // A refused URL is still a handled call: the script gets false, and the stream's current
    // metadata and names stay as they were.
    call.result = boolToValue(!url.empty());
    if (url.empty())
        return true;
    stream_->core()->loadMetadata(url);
    stream_->forgetMetadata();
    stream_->resourceName_ = given;
    stream_->uri_ = url;
    return true;
}

bool LocalStreamHandler::play2(StreamCall& call) {
    ScriptValue name = optionsName(call);
    if (!isStringValue(name))
        return false;
    Toplevel* top = call.top;
    ExecCore* core = call.core;
    ScriptValue options = call.arg(3);
    // Played as play(streamName, start): the start in ms. "len",
    // "transition" and "offset" mean nothing here.
    ScriptValue start = top->getPublicProperty(options, core->internStringLatin1("start"));
    // The slots follow the layout of a play command: the caller's slot 0, the command name, a
    // null, then the arguments from index 3 on.
    ScriptValue values[5] = {call.arg(0), stringToValue(core->internStringLatin1("play")), kNullValue, name,
                             kUndefinedValue};
    int32_t count = 4;
    // A numeric start goes to slot 4 and raises the count to 5, for example 2.5 seconds as 2500.
    // Otherwise the count stays 4 and the command carries no start.
    if (isNumberValue(start))
        values[count++] = core->doubleToValue(core->valueToNumber(start) * 1000);
    StreamCall replay{call.top, call.core, call.caller, count, values};
    stream_->command(NetStreamControl::Named::Play, replay);
    call.result = replay.result;
    return true;
}

// The order of the cases counts: null or undefined first, then an input object, then a string.
// Another kind of value returns false with nothing changed.
bool LocalStreamHandler::play(StreamCall& call) {
    NetStreamCore* core = stream_->core();
    ScriptValue name = call.arg(3);
    if (isNullOrUndefined(name)) {
        // Data generation mode: the bytes come through appendBytes.
        core->playDataGeneration();
        stream_->forgetMetadata();
        call.result = kTrueValue;
        return true;
    }
    if (isDataInput(call.top, name)) {
        // Bytes play as a file does, read by the engine's file stream.
        std::vector<uint8_t> bytes = inputBytes(call.top, name);
        core->playBytes(bytes.data(), bytes.size());
        stream_->forgetMetadata();
        call.result = kTrueValue;
        return true;
    }
    if (!isStringValue(name))
        return false;
    std::string given = text(call.core, name);
    std::string url = allowedStreamUrl(stream_->playerCore()->player(), call.caller, given);
    // This comes before the previous loads are released, so a refused name does not disturb what
    // is already playing.
    if (url.empty()) {
        call.result = kFalseValue;
        return true;
    }
    // What the previous play loaded goes before the road is chosen.
    core->releasePreviousLoads();
    // startNativePlayback stands last because it starts the player when it succeeds; the tests
    // before it have to rule the road out first. The location is judged by the resolved URL, the
    // file type by the name as given.
    bool native = localUrl(url) && nativeVideoName(given) && platformMoviePlayerAvailable() &&
                  startNativePlayback(url);
    if (!native)
        core->playUrl(url);
    stream_->forgetMetadata();
    stream_->resourceName_ = given;
    stream_->uri_ = url;
    call.result = kTrueValue;
    return true;
}

bool LocalStreamHandler::startNativePlayback(const std::string& url) {
    CorePlayer* player = stream_->playerCore()->player();
    // A StageVideo first; else a Stage3D video texture, whose hidden node
    // takes the player's pictures.
    StageVideoObject* stageVideo = stageVideoOfPlaceholder(stream_->displays_.nativeVideoNode());
    // The texture is looked up only when there is no StageVideo, so a stream that has both plays
    // on the StageVideo.
    VideoFrameSink* texture = stageVideo ? nullptr : stream_->displays_.videoTexture();
    if (!stageVideo && !texture)
        return false;
    // The core takes ownership of the new surface; the handler keeps no pointer to it.
    stream_->core()->playNative(stageVideo ? std::make_unique<NativeVideoSurface>(player, stageVideo)
                                           : std::make_unique<NativeVideoSurface>(player, texture),
                                url);
    return true;
}

bool LocalStreamHandler::seek(StreamCall& call) {
    if (call.argc > 3)
        stream_->core()->seek(call.core->valueToNumber(call.args[3]));
    return false;
}

bool LocalStreamHandler::pause(StreamCall& call) {
    if (call.argc > 3) {
        ScriptValue flag = call.args[3];
        // An omitted flag does nothing, while an explicit undefined is passed on as -1, apart from
        // true (1) and false (0). Null converts to false and so gives 0.
        stream_->core()->pause(flag == kUndefinedValue ? -1 : call.core->valueToBoolean(flag) ? 1 : 0);
    }
    return false;
}

}  // namespace tuvo
