// The legacy NetStream object behind a script NetStream: it carries the
// stream (kind 16) as long as the stream lives, collections or not, its
// natives read and set the stream's engine as the
// script's getters and setters do, and a stream whose legacy object could
// not be made answers its commands with undefined and refuses to play.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/net/LegacyNetStream.h"
#include "player/api/net/NetStreamObject.h"
#include "player/api/net/NetStreamPlayOptionsObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlayerTopScope.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/SecurityContextTable.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/gc/GC.h"

namespace tuvo {
namespace {

using testing::Lines;

class NetStreamLegacyObject : public testing::NetScriptHost {
protected:
    PlayerVMCore* core() { return static_cast<PlayerVMCore*>(host->player()->vmCore()); }
    // What the program left in URLRequestHeader.prototype.keep.
    ScriptObject* kept() {
        PlayerTopScope* scope = core()->toplevelForContext(host->movieSecurityContext(), nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerURLRequestHeader)->prototype());
        ScriptValue v = scope->getPublicProperty(proto, core()->internStringLatin1("keep"));
        return isObjectValue(v) ? static_cast<ScriptObject*>(valuePointer(v)) : nullptr;
    }
    // Native method of the legacy NetStream class on the object, as a
    // number (NaN for anything else).
    double native(Raz1Object* legacy, uint32_t method, std::vector<Raz1Value> argv = {}) {
        double n = -1;
        enterPlayer(host->player(), [&] {
            Raz1Value v = testing::callLegacyNative(host->player(), 2101, method, Raz1Value::fromObject(legacy),
                                                    std::move(argv));
            n = v.isNumber() ? host->player()->raz1()->toNumber(v) : std::nan("");
        });
        return n;
    }
};

TEST_F(NetStreamLegacyObject, ItsNativesReadAndSetTheStreamsEngine) {
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
                  "var ns:NetStream = new NetStream(nc);\n"
                  "URLRequestHeader.prototype.keep = ns;\n"
                  "ns.bufferTime = 2; ns.maxPauseBufferTime = 7; ns.backBufferTime = 4;\n"
                  "trace('set', ns.bufferTime, ns.maxPauseBufferTime, ns.backBufferTime, ns.time);\n"),
              (Lines{"set 2 7 4 0"}));
    // The stream keeps its legacy object through collections.
    enterPlayer(host->player(), [&] {
        host->player()->collector()->collect();
        host->player()->collector()->collect();
    });
    auto* stream = static_cast<NetStreamObject*>(kept());
    ASSERT_NE(stream, nullptr);
    Raz1Object* legacy = stream->legacyObject();
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->kind(), kRaz1KindStream);
    ASSERT_NE(scriptStreamOf(legacy), nullptr);
    ASSERT_NE(scriptStreamOf(legacy)->engine(), nullptr);
    EXPECT_EQ(scriptStreamOf(legacy)->engine(), stream->core());
    // 302 bufferTime, 400 maxPauseBufferTime, 450 backBufferTime, 300 time.
    EXPECT_EQ(native(legacy, 302), 2);
    EXPECT_EQ(native(legacy, 400), 7);
    EXPECT_EQ(native(legacy, 450), 4);
    EXPECT_EQ(native(legacy, 300), 0);
    // What the natives set, the script reads: 401 maxPauseBufferTime, 451
    // backBufferTime.
    enterPlayer(host->player(), [&] {
        testing::callLegacyNative(host->player(), 2101, 401, Raz1Value::fromObject(legacy),
                                  {host->player()->raz1()->newNumber(9)});
        testing::callLegacyNative(host->player(), 2101, 451, Raz1Value::fromObject(legacy),
                                  {host->player()->raz1()->newNumber(-3)});
    });
    EXPECT_EQ(app("var s:NetStream = URLRequestHeader.prototype.keep;\n"
                  "trace('read', s.maxPauseBufferTime, s.backBufferTime, s.bufferTime);\n"),
              (Lines{"read 9 0 2"}));
}

// Legacy code's named commands on the stream's legacy object run on the
// stream as the script's own would: play(null) starts data generation
// mode, pause and seek take effect and tell the script's listeners, and
// a play of an "asfunction:" name is refused without a word.
TEST_F(NetStreamLegacyObject, LegacyNamedCommandsReachTheStreamsEngine) {
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
                  "var ns:NetStream = new NetStream(nc);\n"
                  "URLRequestHeader.prototype.keep = ns;\n"
                  "URLRequestHeader.prototype.codes = [];\n"
                  "ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  URLRequestHeader.prototype.codes.push(e.info.code + (e.info.seekPoint != undefined ? ' '\n"
                  "      + e.info.seekPoint : ''));\n"
                  "});\n"),
              (Lines{}));
    auto* stream = static_cast<NetStreamObject*>(kept());
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->core(), nullptr);
    Raz1Object* legacy = stream->legacyObject();
    ASSERT_NE(legacy, nullptr);
    CorePlayer* player = host->player();
    // [stream, name, null, the argument] (a text argument made inside).
    auto command = [&](const char* name, Raz1Value argument, const char* text = nullptr) {
        testing::runAsLegacyContent(player, host->movieSecurityContext(), [&] {
            testing::callLegacyNative(player, 2101, 202, Raz1Value::fromObject(legacy),
                                      {Raz1Value::fromObject(legacy), player->raz1()->newString(name),
                                       Raz1Value::null(), text ? player->raz1()->newString(text) : argument});
        });
    };
    command("play", Raz1Value::undefined(), "asfunction:trace");
    EXPECT_EQ(stream->core()->source(), NetStreamCore::Source::None);
    command("play", Raz1Value::null());
    EXPECT_EQ(stream->core()->source(), NetStreamCore::Source::DataGeneration);
    command("pause", Raz1Value::fromBool(true));
    EXPECT_TRUE(stream->core()->paused());
    command("PAUSE", Raz1Value::fromBool(false));
    EXPECT_FALSE(stream->core()->paused());
    Raz1Value ms;
    enterPlayer(player, [&] { ms = player->raz1()->newNumber(2500); });
    command("seek", ms);
    // What the commands posted is heard in the frames that follow.
    for (int i = 0; i < 3; ++i)
        enterPlayer(player, [&] { player->frameLoop()->tickAndCheckFrameDue(FrameDue::Force); });
    EXPECT_EQ(app("var s:NetStream = URLRequestHeader.prototype.keep;\n"
                  "trace(URLRequestHeader.prototype.codes.join(','));\n"
                  "try { s.appendBytesAction('resetSeek'); trace('in data generation mode'); }\n"
                  "catch (e:Error) { trace('refused', e.errorID); }\n"),
              (Lines{"NetStream.Pause.Notify,NetStream.Unpause.Notify,NetStream.Seek.Notify 2.5,"
                     "NetStream.SeekStart.Notify",
                     "in data generation mode"}));
}

// Without the legacy class there is no legacy object: every command of the
// stream answers undefined (a getter reads NaN) and changes nothing, play
// and play2 refuse with Error 2154; a close is quietly taken. A net bridge
// object that never has one (the play options) answers undefined too.
TEST_F(NetStreamLegacyObject, WithoutItsLegacyObjectAStreamAnswersUndefined) {
    EXPECT_EQ(app("URLRequestHeader.prototype.keep = new NetStreamPlayOptions();\n"), (Lines{}));
    enterPlayer(host->player(), [&] {
        SecurityContextScope scope(host->player(), host->movieSecurityContext());
        Raz1Object* global = host->player()->raz1()->currentGlobalObject();
        ASSERT_NE(global, nullptr);
        global->setMemberByName("NetStream", Raz1Value::undefined(), 0);
        auto* options = static_cast<NetStreamPlayOptionsObject*>(kept());
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->legacyObject(), nullptr);
        ScriptValue one = intToValue(1);
        EXPECT_TRUE(isUndefinedWord(options->invoke(302, nullptr, 0)));
        EXPECT_TRUE(isUndefinedWord(options->invokeWithArgsArray(4, newArray(options->toplevel(), &one, 1))));
        options->setLegacyMember("streamName", one);
        EXPECT_TRUE(options->legacyMember("streamName").isUndefined());
    });
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
                  "var ns:NetStream = new NetStream(nc);\n"
                  "trace('read', ns.time, ns.bufferTime, ns.bufferLength, ns.inBufferSeek);\n"
                  "ns.bufferTime = 3; trace('set', ns.bufferTime);\n"
                  "try { ns.play('clip.flv'); } catch (e:Error) { trace('play', e.errorID); }\n"
                  "var o:NetStreamPlayOptions = new NetStreamPlayOptions(); o.streamName = 'clip.flv';\n"
                  "try { ns.play2(o); } catch (e:Error) { trace('play2', e.errorID); }\n"
                  "ns.close(); trace('closed');\n"
                  "URLRequestHeader.prototype.keep = ns;\n"),
              (Lines{"read NaN NaN NaN false", "set NaN", "play 2154", "play2 2154", "closed"}));
    // The engine is the legacy object's construction's to make: none.
    auto* stream = static_cast<NetStreamObject*>(kept());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->legacyObject(), nullptr);
    EXPECT_EQ(stream->core(), nullptr);
}

// A stream whose engine is gone (its connection closed, the stream never
// played, closed or disposed) refuses every native that needs the engine
// with Error 2154; while the connection stays connected a closed or
// disposed stream keeps its engine.
TEST_F(NetStreamLegacyObject, NativesOfAStreamWhoseEngineIsGoneThrow2154) {
    const std::string natives =
        "import zarvel.media.SoundTransform;\n"
        "var bytes:ByteArray = new ByteArray(); bytes.writeByte(70);\n"
        "var natives:Array = [\n"
        "  ['info', function():* { return ns.info; }],\n"
        "  ['multicastInfo', function():* { return ns.multicastInfo; }],\n"
        "  ['getSoundTransform', function():* { return ns.soundTransform; }],\n"
        "  ['setSoundTransform', function():* { ns.soundTransform = new SoundTransform(0.5); }],\n"
        "  ['getCheckPolicyFile', function():* { return ns.checkPolicyFile; }],\n"
        "  ['setCheckPolicyFile', function():* { ns.checkPolicyFile = true; }],\n"
        "  ['getAudioReliable', function():* { return ns.audioReliable; }],\n"
        "  ['setAudioReliable', function():* { ns.audioReliable = false; }],\n"
        "  ['getVideoReliable', function():* { return ns.videoReliable; }],\n"
        "  ['setVideoReliable', function():* { ns.videoReliable = false; }],\n"
        "  ['getDataReliable', function():* { return ns.dataReliable; }],\n"
        "  ['setDataReliable', function():* { ns.dataReliable = false; }],\n"
        "  ['getUseHardwareDecoder', function():* { return ns.useHardwareDecoder; }],\n"
        "  ['setUseHardwareDecoder', function():* { ns.useHardwareDecoder = false; }],\n"
        "  ['getUseJitterBuffer', function():* { return ns.useJitterBuffer; }],\n"
        "  ['setUseJitterBuffer', function():* { ns.useJitterBuffer = true; }],\n"
        "  ['appendBytes', function():* { ns.appendBytes(bytes); }],\n"
        "  ['appendBytesAction', function():* { ns.appendBytesAction('resetBegin'); }],\n"
        "  ['play', function():* { ns.play('clip.flv'); }],\n"
        "  ['dispose', function():* { ns.dispose(); }]];\n"
        "var refused:Array = [];\n"
        "for each (var n:Array in natives) {\n"
        "  try { n[1](); refused.push(n[0] + ' taken'); }\n"
        "  catch (e:Error) { if (e.errorID != 2154) refused.push(n[0] + ' ' + e.errorID); }\n"
        "}\n"
        "trace(refused.length == 0 ? 'all 2154' : refused.join(','));\n";
    const char* const gone[] = {"nc.close();", "ns.close(); nc.close();", "ns.dispose(); nc.close();",
                                "nc.close(); ns.close();"};
    for (const char* ending : gone)
        EXPECT_EQ(app("var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
                      "var ns:NetStream = new NetStream(nc);\n" +
                      std::string(ending) + "\n" + natives),
                  (Lines{"all 2154"}))
            << ending;
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
                  "var ns:NetStream = new NetStream(nc);\n"
                  "trace('open', ns.info != null, ns.checkPolicyFile);\n"
                  "ns.dispose(); trace('disposed', ns.info != null, ns.audioReliable);\n"
                  "ns.dispose(); ns.close(); trace('closed', ns.info.byteCount);\n"),
              (Lines{"open true false", "disposed true true", "closed 0"}));
}

}  // namespace
}  // namespace tuvo
