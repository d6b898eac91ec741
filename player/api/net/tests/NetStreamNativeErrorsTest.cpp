// The script NetStream's natives against bad arguments and the wrong
// state: each refuses with the error class and number its table gives,
// or takes the call (a null sound transform leaves the sound as it was).
#include <gtest/gtest.h>

#include <string>

#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;

// Runs one script program through the host's app() and compares every line it traces with a fixed
// list, so a native that refuses differently, or stops refusing, shows up as a changed line. The
// program holds a table of name and closure pairs; a loop calls the closures in table order and
// traces one line for each, either "taken" with the answer or the class and number of the error
// caught. The cases share one connection and two streams, so what an earlier case sets is still
// there for later ones. The class adds nothing to NetScriptHost and gives the suite its name.
class NetStreamNativeErrors : public testing::NetScriptHost {};

// The closures run in the loop, not while the table is built, so a throw is caught per case and
// the rest still run. kind() tests the three subclasses first and falls back to 'Error', which
// keeps a plain Error distinct from an ArgumentError with the same number. A closure without a
// return answers undefined, hence "taken undefined". dg must enter its mode before the loop, and
// ns must stay out of it for the "off mode" rows. options carries a stream name so that "preload
// in mode" isn't refused for lacking one.
TEST_F(NetStreamNativeErrors, EachNativeRefusesWithItsErrorOrTakesTheCall) {
    // ns: a stream of the local connection that plays nothing; dg: one in
    // data generation mode (play(null)).
    const std::string program =
        "import zarvel.media.SoundTransform;\n"
        "var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "var ns:NetStream = new NetStream(nc);\n"
        "var dg:NetStream = new NetStream(nc); dg.play(null);\n"
        "var bytes:ByteArray = new ByteArray(); bytes.writeByte(70);\n"
        "var options:NetStreamPlayOptions = new NetStreamPlayOptions(); options.streamName = 'clip.flv';\n"
        "function kind(e:Error):String {\n"
        "  return e is TypeError ? 'TypeError' : e is ArgumentError ? 'ArgumentError'\n"
        "       : e is SecurityError ? 'SecurityError' : 'Error';\n"
        "}\n"
        "var cases:Array = [\n"
        "  ['appendBytes off mode', function():* { ns.appendBytes(bytes); }],\n"
        "  ['appendBytes null', function():* { dg.appendBytes(null); }],\n"
        "  ['appendBytes empty', function():* { dg.appendBytes(new ByteArray()); }],\n"
        "  ['appendBytes', function():* { dg.appendBytes(bytes); }],\n"
        "  ['appendBytesAction off mode', function():* { ns.appendBytesAction('resetBegin'); }],\n"
        "  ['appendBytesAction null', function():* { dg.appendBytesAction(null); }],\n"
        "  ['appendBytesAction case', function():* { dg.appendBytesAction('RESETBEGIN'); }],\n"
        "  ['appendBytesAction unknown', function():* { dg.appendBytesAction('rewind'); }],\n"
        "  ['appendBytesAction resetSeek', function():* { dg.appendBytesAction('resetSeek'); }],\n"
        "  ['soundTransform set', function():* { ns.soundTransform = new SoundTransform(0.25); }],\n"
        "  ['soundTransform null', function():* { ns.soundTransform = null; }],\n"
        "  ['soundTransform read', function():* { return ns.soundTransform.volume; }],\n"
        "  ['play none', function():* { ns.play(); }],\n"
        "  ['play name in mode', function():* { dg.play('clip.flv'); }],\n"
        "  ['play asfunction', function():* { ns.play('asfunction:trace'); }],\n"
        "  ['play2 null', function():* { ns.play2(null); }],\n"
        "  ['preload null', function():* { ns.preloadEmbeddedData(null); }],\n"
        "  ['preload in mode', function():* { dg.preloadEmbeddedData(options); }],\n"
        "  ['client null', function():* { ns.client = null; }],\n"
        "  ['client number', function():* { ns.client = 5; }],\n"
        "  ['client self', function():* { ns.client = ns; return ns.client == ns; }],\n"
        "  ['audioSampleAccess', function():* { ns.audioSampleAccess = true; }],\n"
        "  ['videoSampleAccess', function():* { return dg.videoSampleAccess; }],\n"
        "  ['stream null', function():* { new NetStream(null); }],\n"
        "  ['stream group', function():* { new NetStream(nc, 'G:0101'); }],\n"
        "  ['stream group case', function():* { new NetStream(nc, 'g:0101'); }],\n"
        "  ['stream direct', function():* { new NetStream(nc, NetStream.DIRECT_CONNECTIONS); }],\n"
        "  ['videoStreamSettings', function():* { ns.videoStreamSettings = null; return ns.videoStreamSettings; }]];\n"
        "for each (var c:Array in cases) {\n"
        "  try { var answer:* = c[1](); trace(c[0], 'taken', answer); }\n"
        "  catch (e:Error) { trace(c[0], kind(e), e.errorID); }\n"
        "}\n";
    // Lines must match in number and order, so a new case needs its line at the same position
    // here. Error 2004 answers both a wrong mode and a bad argument, so the cases vary one at a
    // time: ns gets valid bytes in the wrong mode, dg gets null in the right one. 'RESETBEGIN'
    // fails just as 'rewind' does, since case counts in action names. The three soundTransform
    // rows depend on their order: 0.25 is set, null is taken, and the read still gives 0.25, which
    // shows that null changed nothing.
    EXPECT_EQ(app(program), (Lines{"appendBytes off mode TypeError 2004",
                                   "appendBytes null TypeError 2004",
                                   "appendBytes empty taken undefined",
                                   "appendBytes taken undefined",
                                   "appendBytesAction off mode TypeError 2004",
                                   "appendBytesAction null TypeError 2004",
                                   "appendBytesAction case TypeError 2004",
                                   "appendBytesAction unknown TypeError 2004",
                                   "appendBytesAction resetSeek taken undefined",
                                   "soundTransform set taken undefined",
                                   "soundTransform null taken undefined",
                                   "soundTransform read taken 0.25",
                                   "play none ArgumentError 2001",
                                   "play name in mode TypeError 2004",
                                   "play asfunction SecurityError 2157",
                                   "play2 null ArgumentError 2001",
                                   "preload null ArgumentError 2001",
                                   "preload in mode TypeError 2004",
                                   "client null TypeError 2004",
                                   "client number TypeError 2004",
                                   "client self taken true",
                                   "audioSampleAccess ArgumentError 2154",
                                   "videoSampleAccess ArgumentError 2154",
                                   "stream null TypeError 2007",
                                   "stream group ArgumentError 2129",
                                   "stream group case ArgumentError 2129",
                                   "stream direct ArgumentError 2129",
                                   "videoStreamSettings taken null"}));
}

}  // namespace
}  // namespace tuvo
