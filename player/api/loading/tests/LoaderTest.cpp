// Loading from script: Loader.loadBytes of movies made by moviec (events in
// order, content placed, unloaded), refused content, the LoaderInfo of a
// movie, ApplicationDomain definitions and memory, and the checks of the
// load calls.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlayerClassNumbers.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/api/display/tests/DisplayTestHost.h"
#include "player/api/loading/LoaderInfoObject.h"
#include "player/api/loading/LoaderObject.h"
#include "player/api/loading/MovieLoaderInfo.h"
#include "player/core/AppRuntime.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/image/ImageDecodeTask.h"
#include "player/image/jpegxr/tests/JxrOracle.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/image/tests/KtfFixtures.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/PlayerNetState.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/SocketTestSupport.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/stage/RootMoviePlayback.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;
using testing::byteArrayOf;

// A movie of 599.5 by 300 pixels at 12 frames per second, with a shape.
const char* const kMovie =
    "movie width=599.5 height=300 rate=12 version=10 attributes as3\n"
    "shape box\n  fill f solid #336699\n  path fill=f \"M 0 0 L 40 0 L 40 30 L 0 30 Z\"\nend\n"
    "frame\nplace box depth=1 name=box\n";

// The application's own contexts import no code unless they say so: the
// contexts of these loads say so.
const char* const kCodeImporting =
    "function codeImporting(c:LoaderContext):LoaderContext { c.allowCodeImport = true; return c; }\n";

class Loading : public testing::DisplayTestHost {
protected:
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.display.*;\nimport zarvel.events.*;\nimport zarvel.system.*;\n"
                                 "import zarvel.errors.*;\nimport zarvel.utils.ByteArray;\n" +
                                 std::string(kCodeImporting) + source);
    }
    // The player's queued script work of one frame (where waiting Loaders
    // get their init and complete).
    Lines queuedActions() {
        enterPlayer(player, [&] { static_cast<PlayerVMCore*>(player->vmCore())->executeQueuedActions(); });
        return trace();
    }
    // Loads a movie, gives its LoaderInfo the object door (a script
    // expression, kept in Sprite.prototype.door) as its parent sandbox
    // bridge, and makes the LoaderInfo readable, as Sprite.prototype.foreign,
    // by content of another sandbox, whose context is the movie context
    // afterwards.
    void shareBridge(const std::string& door) {
        std::vector<uint8_t> swf = test::compileDescription(kMovie);
        run("var l:Loader = new Loader();\n"
            "l.loadBytes(" + byteArrayOf(swf) + ", codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
            "Sprite.prototype.keep = [l];\n");
        queuedActions();
        // The side that set the bridge reads back the very object.
        EXPECT_EQ(run("Sprite.prototype.door = " + door + ";\n"
                      "var info:LoaderInfo = Sprite.prototype.keep[0].contentLoaderInfo;\n"
                      "info.parentSandboxBridge = Sprite.prototype.door;\n"
                      "trace(info.parentSandboxBridge == Sprite.prototype.door);\n"),
                  Lines{"true"});
        SecurityContext* other = host->createMovieSecurityContext("http://example.test/other.swf");
        ASSERT_NE(other, nullptr);
        enterPlayer(player, [&] {
            PlayerTopScope* scope = core()->toplevelForContext(other, nullptr);
            ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
            auto* loader = static_cast<LoaderObject*>(static_cast<ScriptObject*>(kept(0)));
            scope->setPublicProperty(proto, core()->internStringLatin1("foreign"),
                                     objectToValue(loader->contentLoaderInfo()));
        });
    }
};

const char* const kListeners =
    "var l:Loader = new Loader();\n"
    "var info:LoaderInfo = l.contentLoaderInfo;\n"
    "for each (var t:String in ['open', 'progress', 'init', 'complete', 'unload', 'ioError', 'httpStatus'])\n"
    "  info.addEventListener(t, function(e:Event):void {\n"
    "    var p:ProgressEvent = e as ProgressEvent;\n"
    "    trace(e.type + (p ? ' ' + p.bytesLoaded + '/' + p.bytesTotal : '') +\n"
    "          (e is IOErrorEvent ? ' ' + IOErrorEvent(e).errorID : '') + ' target ' + (e.target == info));\n"
    "  });\n";

TEST_F(Loading, BytesOfAMovieLoadPlaceAndUnload) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    ASSERT_FALSE(swf.empty());
    std::string n = std::to_string(swf.size());
    EXPECT_EQ(run(std::string(kListeners) +
                  "l.loadBytes(" + byteArrayOf(swf) + ", codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                  "trace('returned ' + l.numChildren + ' ' + (l.content != null));\n"
                  "try { info.width; } catch (e:Error) { trace(e.errorID); }\n"
                  "Sprite.prototype.keep = l;\n"),
              (Lines{"progress 0/" + n + " target true", "progress " + n + "/" + n + " target true",
                     "returned 0 false", "2099"}));
    // The content's first frame is entered in the frame's queued work, after
    // the caller's code: it is placed there, then init and complete follow.
    EXPECT_EQ(queuedActions(), (Lines{"init target true", "complete target true"}));
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep;\n"
                  "var info:LoaderInfo = l.contentLoaderInfo;\n"
                  "trace(l.getChildAt(0) == l.content, l.content is MovieClip, MovieClip(l.content).numChildren);\n"
                  "trace(info.width, info.height, info.frameRate, info.swfVersion, info.actionScriptVersion);\n"
                  "trace(info.contentType, info.bytesLoaded == info.bytesTotal, info.bytesTotal > 0);\n"
                  "trace(info.url, info.loaderURL, info.loader == l, info.content == l.content, info.sameDomain);\n"
                  "trace(info.bytes.length == info.bytesTotal, info.bytes == info.bytes);\n"
                  "l.unload();\n"
                  "trace(l.numChildren, l.content, info.contentType);\n"
                  "l.unload();\n"),
              (Lines{"true true 1", "599 300 12 10 3", "application/x-thundle-zarvel true true",
                     "app:/main.swf app:/main.swf true true true", "true true", "unload target true", "0 null null"}));
    EXPECT_EQ(queuedActions(), Lines{});
}

// A second load first takes the old content away ("unload"); two loads
// before the queued work give one content, one init and one complete; a
// load unloaded before the queued work gives none.
TEST_F(Loading, ASecondLoadUnloadsTheFirst) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    std::string n = std::to_string(swf.size());
    Lines progress = {"progress 0/" + n + " target true", "progress " + n + "/" + n + " target true"};
    EXPECT_EQ(run(std::string(kListeners) +
                  "var bytes:ByteArray = " + byteArrayOf(swf) + ";\n"
                  "var here:LoaderContext = codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain));\n"
                  "l.loadBytes(bytes, here);\n"
                  "Sprite.prototype.keep = l; Sprite.prototype.bytes = bytes;\n"),
              progress);
    EXPECT_EQ(queuedActions(), (Lines{"init target true", "complete target true"}));
    Lines second = {"unload target true"};
    second.insert(second.end(), progress.begin(), progress.end());
    second.insert(second.end(), progress.begin(), progress.end());
    second.push_back("0 null null");
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep;\n"
                  "var here:LoaderContext = codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain));\n"
                  "var first:DisplayObject = l.content;\n"
                  "Sprite.prototype.first = first;\n"
                  "l.loadBytes(Sprite.prototype.bytes, here);\n"
                  "l.loadBytes(Sprite.prototype.bytes, here);\n"
                  "trace(l.numChildren, l.content, first.parent);\n"),
              second);
    EXPECT_EQ(queuedActions(), (Lines{"init target true", "complete target true"}));
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep;\n"
                  "trace(l.numChildren, l.content != null, l.content != Sprite.prototype.first);\n"
                  "l.unload();\n"
                  "l.loadBytes(Sprite.prototype.bytes, codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                  "l.unload();\n"
                  "trace(l.numChildren, l.content);\n"),
              (Lines{"1 true true", "unload target true", progress[0], progress[1], "0 null"}));
    EXPECT_EQ(queuedActions(), Lines{});
}

// unloadAndStop asks the collector for a collection once the content is
// stopped, unless its argument says not to; unload never does. The request
// is read inside the entry that unloads, before the leave answers it.
TEST_F(Loading, UnloadAndStopAsksForACollection) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    const struct {
        const char* method;
        std::vector<ScriptValue> args;
        bool requested;
    } cases[] = {{"unload", {}, false}, {"unloadAndStop", {kFalseValue}, false}, {"unloadAndStop", {}, true}};
    for (const auto& c : cases) {
        run("var l:Loader = new Loader();\n"
            "l.loadBytes(" + byteArrayOf(swf) + ", codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
            "Sprite.prototype.keep = [l];\n");
        queuedActions();
        bool requested = !c.requested;
        enterPlayer(player, [&] {
            ScriptObject* loader = kept(0);
            ASSERT_NE(loader, nullptr);
            ASSERT_FALSE(gcOf(loader)->collectionIsRequested());
            PlayerTopScope* scope = core()->toplevelForContext(host->movieSecurityContext(), nullptr);
            ScriptValue method = scope->getPublicProperty(objectToValue(loader), name(c.method));
            ASSERT_TRUE(isObjectValue(method));
            std::vector<ScriptValue> argv{objectToValue(loader)};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            static_cast<ScriptObject*>(valuePointer(method))->call(int32_t(c.args.size()), argv.data());
            requested = gcOf(loader)->collectionIsRequested();
        });
        EXPECT_EQ(requested, c.requested) << c.method << " " << c.args.size();
        EXPECT_EQ(run("trace(Sprite.prototype.keep[0].content);\n"), Lines{"null"}) << c.method;
    }
}

// unloadAndStop ends the connections its content made: a socket tagged
// with the content's movie hears its peer close and the peer (a real
// loopback listener) reads the end of the stream; a socket of other
// content stays open, and unload alone closes nothing.
TEST_F(Loading, UnloadAndStopClosesTheSocketsOfItsContentWithTheirConnectThreads) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<SocketAddress> peer = SocketAddress::resolveNumeric("127.0.0.1", ntohs(address.sin_port), SOCK_STREAM,
                                                                    AF_UNSPEC);
    ASSERT_FALSE(peer.empty());
    // Whether the accepted end reads the end of the stream within the
    // rounds (a poll of 20 ms each).
    auto peerSeesTheEnd = [](int accepted) {
        for (int round = 0; round < 100; ++round) {
            pollfd p{accepted, POLLIN, 0};
            if (::poll(&p, 1, 20) == 1) {
                char byte;
                return ::recv(accepted, &byte, 1, 0) == 0;
            }
        }
        return false;
    };
    const struct {
        const char* method;
        bool tagged;
        bool closed;
    } cases[] = {{"unloadAndStop", true, true}, {"unloadAndStop", false, false}, {"unload", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.tagged ? " tagged" : " other"));
        run("var l:Loader = new Loader();\n"
            "l.loadBytes(" + byteArrayOf(swf) + ", codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
            "Sprite.prototype.keep = [l];\n");
        queuedActions();
        testing::RecordingSocket* socket = nullptr;
        enterPlayer(player, [&] {
            auto* loader = static_cast<LoaderObject*>(static_cast<ScriptObject*>(kept(0)));
            ASSERT_TRUE(loader && loader->content() && loader->content()->node());
            DisplayNode* node = loader->content()->node();
            ASSERT_TRUE(node->timeline && node->timeline->root);
            socket = new testing::RecordingSocket(player, SocketTransport::Plain);
            socket->setRequesterTag(c.tagged ? static_cast<const void*>(node->timeline->root)
                                             : static_cast<const void*>(player->mainMovie()));
            ASSERT_TRUE(socket->connectToAddress(peer[0], "127.0.0.1", ntohs(address.sin_port), true));
        });
        ASSERT_NE(socket, nullptr);
        int accepted = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        for (int round = 0; round < 200 && socket->state() != kSocketConnected; ++round) {
            networkRegistry().waitForWorkers(player, 20000);
            enterPlayer(player, [&] { socket->poll(); });
        }
        ASSERT_EQ(socket->state(), kSocketConnected);
        run(std::string("Sprite.prototype.keep[0].") + c.method + "();\n");
        EXPECT_EQ(socket->events, (c.closed ? Lines{"connected", "closed"} : Lines{"connected"}));
        EXPECT_EQ(peerSeesTheEnd(accepted), c.closed);
        if (!c.closed)
            enterPlayer(player, [&] { socket->setState(kSocketClosed, SocketNotice::Quiet); });
        ::close(accepted);
    }
    ::close(listener);
}

// Image bytes whose header cannot be read end with an error, never with
// complete; so do bytes of no known kind.
TEST_F(Loading, RefusedContentReportsAnErrorAndNeverCompletes) {
    struct Case {
        const char* bytes;
        const char* error;
    } cases[] = {
        {"[0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 1, 0x49, 0x48]", "ioError 2124 target true"},
        {"[0xFF, 0xD8, 0xFF, 0xE0, 0, 2]", "ioError 2124 target true"},
        {"[0x47, 0x49, 0x46, 0x38, 0x39, 0x61]", "ioError 2124 target true"},
        {"[1, 2, 3, 4, 5, 6, 7, 8]", "ioError 2124 target true"},
    };
    for (const Case& c : cases) {
        Lines got = run(std::string(kListeners) +
                        "var b:ByteArray = new ByteArray();\n"
                        "for each (var x:int in " + c.bytes + ") b.writeByte(x);\n"
                        "l.loadBytes(b);\n"
                        "trace(l.numChildren, l.content);\n");
        ASSERT_GE(got.size(), 2u) << c.bytes;
        EXPECT_EQ(got[got.size() - 2], c.error) << c.bytes;
        EXPECT_EQ(got.back(), "0 null") << c.bytes;
        EXPECT_EQ(queuedActions(), Lines{}) << c.bytes;
    }
}

TEST_F(Loading, LoadCallsCheckTheirArguments) {
    EXPECT_EQ(run("var l:Loader = new Loader();\n"
                  "function id(f:Function):void { try { f(); trace('no error'); } catch (e:Error) {\n"
                  "  trace(Object(e).constructor + ' ' + e.errorID); } }\n"
                  "id(function():void { l.loadBytes(null); });\n"
                  "id(function():void { l.loadBytes(new ByteArray()); });\n"
                  "var one:ByteArray = new ByteArray(); one.writeByte(1);\n"
                  "id(function():void { var c:LoaderContext = new LoaderContext(true); l.loadBytes(one, c); });\n"
                  "id(function():void { var c:LoaderContext = new LoaderContext(); c.imageDecodingPolicy = 'soon';\n"
                  "  l.loadBytes(one, c); });\n"
                  "id(function():void { var c:LoaderContext = new LoaderContext(); c.parameters = {a: 1};\n"
                  "  l.loadBytes(one, c); });\n"
                  "id(function():void { var c:LoaderContext = new LoaderContext(); c.requestedContentParent = new Loader();\n"
                  "  l.loadBytes(one, c); });\n"
                  "id(function():void { l.addChild(new Sprite()); });\n"
                  "id(function():void { l.removeChildAt(0); });\n"
                  "id(function():void { l.close(); });\n"
                  "id(function():void { l.contentLoaderInfo.dispatchEvent(new Event('init')); });\n"
                  "id(function():void { new LoaderInfo(); });\n"
                  "var swf:ByteArray = new ByteArray(); swf.writeUTFBytes('FWS'); swf.writeByte(10); swf.writeByte(0);\n"
                  "id(function():void { l.loadBytes(swf); });\n"
                  "l.contentLoaderInfo.addEventListener('ioError', function(e:Event):void {});\n"
                  "var own:LoaderContext = new LoaderContext();\n"
                  "l.loadBytes(one, own);\n"
                  "trace(own.applicationDomain != null, own.applicationDomain.parentDomain != null);\n"),
              (Lines{"[class TypeError] 2007", "[class ArgumentError] 2100", "[class IllegalOperationError] 2115",
                     "[class ArgumentError] 2008", "[class IllegalOperationError] 2196",
                     "[class IllegalOperationError] 2194", "[class IllegalOperationError] 2069",
                     "[class IllegalOperationError] 2069", "[class IOError] 2029",
                     "[class IllegalOperationError] 2118", "[class ArgumentError] 2012",
                     "[class IllegalOperationError] 3747", "true true"}));
}

TEST_F(Loading, ApplicationDomainsLookUpDefinitions) {
    EXPECT_EQ(run("var cur:ApplicationDomain = ApplicationDomain.currentDomain;\n"
                  "trace(cur == ApplicationDomain.currentDomain, cur.parentDomain, ApplicationDomain.MIN_DOMAIN_MEMORY_LENGTH);\n"
                  "trace(cur.getDefinition('zarvel.display.Sprite') == Sprite, cur.getDefinition('zarvel.display::Loader') == Loader);\n"
                  "trace(cur.hasDefinition('zarvel.events.ProgressEvent'), cur.hasDefinition('no.such.Thing'), cur.hasDefinition(null));\n"
                  "try { cur.getDefinition('no.such.Thing'); } catch (e:ReferenceError) { trace(e.errorID); }\n"
                  "try { cur.getDefinition(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "trace(cur.getDefinition('Vector.<String>') == Vector.<String>);\n"
                  "var child:ApplicationDomain = new ApplicationDomain(cur);\n"
                  "trace(child.getDefinition('zarvel.display.Sprite'), child.hasDefinition('zarvel.display.Sprite'));\n"
                  "trace(child.parentDomain != null);\n"
                  "trace(child.getQualifiedDefinitionNames());\n"
                  "var m:ByteArray = new ByteArray(); m.length = 1023;\n"
                  "try { cur.domainMemory = m; } catch (e:Error) { trace(e.errorID); }\n"
                  "m.length = 1024; cur.domainMemory = m; trace(cur.domainMemory == m);\n"
                  "cur.domainMemory = null; trace(cur.domainMemory);\n"),
              (Lines{"false null 1024", "true true", "true false false", "2131", "2007", "true", "null false",
                     "true", "null", "1504", "true", "null"}));
}

// The LoaderInfo of a movie no Loader loaded: filled from its header at
// once.
// The uncaughtErrorEvents of a Loader and of its LoaderInfo are made once;
// a sandbox bridge reads back as the object its setter stored, and the
// setters check who may set them and what.
TEST_F(Loading, UncaughtErrorEventsAndSandboxBridges) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    EXPECT_EQ(run("var l:Loader = new Loader(), info:LoaderInfo = l.contentLoaderInfo;\n"
                  "trace(l.uncaughtErrorEvents == l.uncaughtErrorEvents, info.uncaughtErrorEvents == info.uncaughtErrorEvents,\n"
                  "      l.uncaughtErrorEvents != info.uncaughtErrorEvents);\n"
                  "l.loadBytes(" + byteArrayOf(swf) + ", codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                  "Sprite.prototype.keep = l;\n"),
              (Lines{"true true true"}));
    queuedActions();
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep, info:LoaderInfo = l.contentLoaderInfo;\n"
                  "trace(info.parentSandboxBridge, info.childSandboxBridge);\n"
                  "var door:Object = {knock: 1};\n"
                  "info.parentSandboxBridge = door; info.childSandboxBridge = door;\n"
                  "trace(info.parentSandboxBridge == door, info.childSandboxBridge.knock);\n"
                  "try { info.parentSandboxBridge = 5; } catch (e:ArgumentError) { trace(e.errorID, info.parentSandboxBridge == door); }\n"
                  "info.parentSandboxBridge = null; info.childSandboxBridge = undefined;\n"
                  "trace(info.parentSandboxBridge, info.childSandboxBridge);\n"),
              (Lines{"null null", "true 1", "2004 true", "null null"}));
}

// Image bytes load as a Bitmap of their pixels: the colours come back as
// libpng, libjpeg and giflib wrote them.
TEST_F(Loading, ImageBytesLoadAsABitmapOfTheirPixels) {
    test::RgbaImage picture = test::gradientImage(9, 7, false);
    std::vector<uint8_t> jpeg = test::writeJpeg(picture, 85);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> decoded = test::readJpeg(jpeg, w, h);
    ASSERT_EQ(decoded.size(), 63u);
    std::vector<uint8_t> indices(63);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i % 3);
    auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof(text), "%x", v);
        return std::string(text);
    };
    struct Case {
        const char* type;
        std::vector<uint8_t> bytes;
        std::string pixels;  // getPixel32 at (3, 4) and (8, 6), then transparent
    } cases[] = {
        {"image/png", test::writePng(picture, false),
         hex(picture.at(3, 4)) + " " + hex(picture.at(8, 6)) + " false"},
        {"image/jpeg", jpeg, hex(decoded[4 * 9 + 3]) + " " + hex(decoded[6 * 9 + 8]) + " false"},
        // Index 2 is the transparent colour: pixel (8, 6) has it.
        {"image/gif", test::writeGif(9, 7, indices, {255, 0, 0, 0, 255, 0, 0, 0, 255}, 2, false),
         "ffff0000 0 true"},
        // Lossless, from the JPEG XR reference encoder.
        {"image/jpegxr", {}, hex(picture.at(3, 4)) + " " + hex(picture.at(8, 6)) + " false"},
    };
    ASSERT_TRUE(test::jxrReferenceEncode("loaded", 9, 7, test::JxrSamples::Rgb,
                                         test::jxrSamplesOf(picture, test::JxrSamples::Rgb), "-c 0 -q 1",
                                         cases[3].bytes));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Lines loaded = run(std::string(kListeners) + "l.loadBytes(" + byteArrayOf(c.bytes) + ");\n"
                           "Sprite.prototype.keep = l;\n");
        ASSERT_FALSE(loaded.empty());
        EXPECT_EQ(queuedActions(), (Lines{"init target true", "complete target true"}));
        EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep;\n"
                      "var b:Bitmap = l.content as Bitmap;\n"
                      "trace(b != null, b.width, b.height, l.contentLoaderInfo.contentType);\n"
                      "trace(b.bitmapData.getPixel32(3, 4).toString(16), b.bitmapData.getPixel32(8, 6).toString(16),\n"
                      "      b.bitmapData.transparent);\n"
                      // The pixels are the bitmap's own: a write reads back.
                      "b.bitmapData.setPixel32(0, 0, 0xff123456);\n"
                      "trace(b.bitmapData.getPixel32(0, 0).toString(16));\n"),
                  (Lines{std::string("true 9 7 ") + c.type, c.pixels, "ff123456"}));
    }
}

// A JPEG XR file of the direct-CMYK format loads as the picture of its CMYK:
// the codestream of a CMYK file (lossless, made by our encoder), declared
// direct CMYK, shows the inks the reference decoder reads from it as
// white less ink and black.
TEST_F(Loading, ADirectCmykJpegXrImageLoadsAsItsInks) {
    jxrtest::Image image = jxrtest::blankImage(9, 7, 4, 255);
    for (uint32_t y = 0; y < 7; y++)
        for (uint32_t x = 0; x < 9; x++) {
            image.at(x, y, 0) = 110 + x * 4;
            image.at(x, y, 1) = 140 - y * 3;
            image.at(x, y, 2) = 120 + x * y;
            image.at(x, y, 3) = 30 + x + y;
        }
    jxrtest::EncodeOptions options;
    options.internalFormat = 4;
    options.pixelFormat = 20;
    std::vector<uint8_t> file;
    ASSERT_EQ(jxrtest::encodeWithCodec(image, options, file), 0);
    std::vector<uint8_t> inks;
    ASSERT_TRUE(test::jxrReferenceDecode("loaded-cmyk", file, test::JxrSamples::Cmyk, "17", inks));
    ASSERT_EQ(inks.size(), 9u * 7u * 4u);
    auto colour = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &inks[(y * 9 + x) * 4];
        uint32_t rgb = 0xff000000u;
        for (int c = 0; c < 3; ++c)
            rgb |= uint32_t(std::max(0, 255 - p[c] - p[3])) << (16 - 8 * c);
        char text[16];
        std::snprintf(text, sizeof(text), "%x", rgb);
        return std::string(text);
    };
    // The pixel format 32bppCMYKDIRECT, the codestream's colour format 5.
    jxrtest::redeclareFormat(file, 0x54, 5);
    Lines loaded = run(std::string(kListeners) + "l.loadBytes(" + byteArrayOf(file) + ");\n"
                       "Sprite.prototype.keep = l;\n");
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(queuedActions(), (Lines{"init target true", "complete target true"}));
    EXPECT_EQ(run("var b:Bitmap = Sprite.prototype.keep.content as Bitmap;\n"
                  "trace(b.width, b.height, b.bitmapData.transparent);\n"
                  "trace(b.bitmapData.getPixel32(3, 4).toString(16), b.bitmapData.getPixel32(8, 6).toString(16));\n"),
              (Lines{"9 7 false", colour(3, 4) + " " + colour(8, 6)}));
}

// A KTF texture file loads as a Bitmap of its decoded levels: the DXT1,
// PVRTC and ETC1 blocks of this 8 x 8 file (solid red, green and blue) side
// by side, 24 x 12 with the room below level 0 for the smaller levels (an
// opaque bitmap: black where this one-level file has none).
TEST_F(Loading, ATextureFileLoadsAsABitmapOfItsLevels) {
    auto four = [](std::vector<uint8_t> block) {
        std::vector<uint8_t> out;
        for (int i = 0; i < 4; ++i)
            out.insert(out.end(), block.begin(), block.end());
        return out;
    };
    testing::Ktf k;
    k.version = -1;
    k.field(four({0, 0xf8, 0, 0, 0, 0, 0, 0})).field(four({0, 0, 0, 0, 0xe0, 0x83, 0xe0, 0x83}));
    k.field(four({0, 0, 0xff, 0, 0, 0, 0, 0}));
    Lines loaded = run(std::string(kListeners) + "l.loadBytes(" + byteArrayOf(k.bytes()) + ");\n"
                       "Sprite.prototype.keep = l;\n");
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(queuedActions(), (Lines{"init target true", "complete target true"}));
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep;\n"
                  "var b:Bitmap = l.content as Bitmap;\n"
                  "trace(b != null, b.width, b.height, l.contentLoaderInfo.contentType);\n"
                  "trace(b.bitmapData.getPixel32(3, 4).toString(16), b.bitmapData.getPixel32(12, 6).toString(16),\n"
                  "      b.bitmapData.getPixel32(20, 2).toString(16), b.bitmapData.getPixel32(20, 10).toString(16));\n"),
              (Lines{"true 24 12 image/ktf", "ffff0000 ff00ff00 ff0202ff ff000000"}));
}

// With the "onLoad" policy a loaded image is decoded on the player's
// background work thread once its bytes are in, and "init" waits for the
// pixels (on this virtual clock the frame waits for the decode): they are
// the ones libjpeg decodes, as with decoding on demand, which decodes on
// the main thread when the content is placed.
TEST_F(Loading, AnImageDecodedOnLoadOnAThreadOfItsOwnHasLibjpegsPixels) {
    test::RgbaImage picture = test::gradientImage(640, 480, false);
    std::vector<uint8_t> jpeg = test::writeJpeg(picture, 90);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> decoded = test::readJpeg(jpeg, w, h);
    ASSERT_EQ(decoded.size(), size_t(640 * 480));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%x %x %x", decoded[0], decoded[200 * 640 + 333], decoded[479 * 640 + 639]);
    for (const char* policy : {"onDemand", "onLoad"}) {
        SCOPED_TRACE(policy);
        run(std::string(kListeners) + "var c:LoaderContext = new LoaderContext();\n"
            "c.imageDecodingPolicy = '" + policy + "';\n"
            "l.loadBytes(" + byteArrayOf(jpeg) + ", c);\n"
            "Sprite.prototype.keep = [l];\n");
        // The frames go on while the decode runs; a bounded number of them.
        Lines events;
        for (int frame = 0; frame < 100000 && std::find(events.begin(), events.end(), "complete target true") ==
                                                 events.end(); ++frame) {
            Lines step = queuedActions();
            events.insert(events.end(), step.begin(), step.end());
            std::this_thread::yield();
        }
        EXPECT_EQ(events, (Lines{"init target true", "complete target true"}));
        bool ahead = false;
        enterPlayer(player, [&] {
            auto* loader = static_cast<LoaderObject*>(static_cast<ScriptObject*>(kept(0)));
            DisplayObject* content = loader->content();
            ASSERT_NE(content, nullptr);
            CharacterDef* wrapper = content->node()->def;
            ASSERT_NE(wrapper, nullptr);
            ahead = characterPixelsCameAhead(wrapper->owner->findCharacter(1));
        });
        EXPECT_EQ(ahead, std::string(policy) == "onLoad");
        EXPECT_EQ(run("var b:Bitmap = Sprite.prototype.keep[0].content as Bitmap;\n"
                      "trace(b.width, b.height, b.bitmapData.getPixel32(0, 0).toString(16) + ' ' +\n"
                      "      b.bitmapData.getPixel32(333, 200).toString(16) + ' ' +\n"
                      "      b.bitmapData.getPixel32(639, 479).toString(16));\n"),
                  (Lines{"640 480 " + std::string(expected)}));
    }
}

// Holds the decodes on the background work thread until opened.
struct HeldDecodes {
    static inline std::mutex lock;
    static inline std::condition_variable opened;
    static inline bool open = false;
    static inline std::atomic<int> started{0};
    static void pass() {
        started += 1;
        std::unique_lock<std::mutex> hold(lock);
        opened.wait(hold, [] { return open; });
    }
    static void release() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        opened.notify_all();
    }
    HeldDecodes() {
        open = false;
        started = 0;
        ImageDecodeTask::setDecodeGate(pass);
    }
    ~HeldDecodes() {
        release();
        ImageDecodeTask::setDecodeGate(nullptr);
    }
};

// On the system's clock the frames go on while an "onLoad" decode runs:
// the Loader's queued work returns at once, again and again, without
// "init", until the decode ends; then init and complete come and the
// pixels are libjpeg's. A load unloaded while its decode runs gives
// neither, and its decode ends unused.
TEST_F(Loading, TheFramesGoOnWhileAnImageDecodesOnLoad) {
    test::RgbaImage picture = test::gradientImage(1200, 900, false);
    std::vector<uint8_t> jpeg = test::writeJpeg(picture, 90);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> decoded = test::readJpeg(jpeg, w, h);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%x %x", decoded[0], decoded[700 * 1200 + 1000]);
    setPlatformClock(nullptr);
    for (bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "unloaded" : "kept");
        HeldDecodes held;
        run(std::string(kListeners) + "var c:LoaderContext = new LoaderContext();\n"
            "c.imageDecodingPolicy = 'onLoad';\n"
            "l.loadBytes(" + byteArrayOf(jpeg) + ", c);\n"
            "Sprite.prototype.keep = [l];\n");
        // Twenty passes, and as many more as it takes the worker's thread
        // to reach the held decode.
        Lines events;
        for (int frame = 0; frame < 20 || (held.started.load() == 0 && frame < 100000); ++frame) {
            Lines step = queuedActions();
            events.insert(events.end(), step.begin(), step.end());
            std::this_thread::yield();
        }
        EXPECT_EQ(events, Lines{});
        EXPECT_EQ(held.started.load(), 1);
        if (unload) {
            EXPECT_EQ(run("Sprite.prototype.keep[0].unload();\n"), Lines{});
        }
        held.release();
        Lines want = unload ? Lines{} : Lines{"init target true", "complete target true"};
        for (int frame = 0; frame < 100000 && events != want; ++frame) {
            Lines step = queuedActions();
            events.insert(events.end(), step.begin(), step.end());
            std::this_thread::yield();
        }
        EXPECT_EQ(events, want);
        if (!unload) {
            EXPECT_EQ(run("var b:Bitmap = Sprite.prototype.keep[0].content as Bitmap;\n"
                          "trace(b.bitmapData.getPixel32(0, 0).toString(16) + ' ' +\n"
                          "      b.bitmapData.getPixel32(1000, 700).toString(16));\n"),
                      Lines{expected});
        }
    }
    setPlatformClock(&clock);
}

TEST_F(Loading, TheMainMovieHasItsLoaderInfo) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    std::string error;
    ASSERT_TRUE(loadRootMovieBytes(player, swf.data(), swf.size(), "app:/main.swf", &error)) << error;
    enterPlayer(player, [&] {
        auto* core = static_cast<PlayerVMCore*>(player->vmCore());
        PlayerTopScope* scope = core->toplevelForContext(host->movieSecurityContext(), nullptr);
        LoaderInfoObject* info = loaderInfoOfMovie(scope, host->rootMovie());
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
        scope->setPublicProperty(proto, core->internStringLatin1("mainInfo"),
                                 objectToValue(info));
    });
    EXPECT_EQ(run("var info:LoaderInfo = Sprite.prototype.mainInfo;\n"
                  "trace(info.url, info.swfVersion, info.frameRate, info.width, info.height, info.loader);\n"
                  "var p:Object = info.parameters; p.x = 1;\n"
                  "trace(info.parameters.x, info.parameters == info.parameters, info.contentType);\n"
                  // No Loader loaded the main movie: nobody may set its parent bridge.
                  "try { info.parentSandboxBridge = {}; } catch (e:SecurityError) { trace(e.errorID); }\n"
                  // Without a debugger's stack traces no definition is traced
                  // back to its content.
                  "try { LoaderInfo.getLoaderInfoByDefinition(5); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "trace(LoaderInfo.getLoaderInfoByDefinition(info));\n"),
              (Lines{"app:/main.swf 10 12 599 300 null", "undefined false application/x-thundle-zarvel", "3206", "1508",
                     "null"}));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A legacy movie loaded from bytes shows as a RAZ1Movie, whose bridge to the
// legacy side is not available here.
// With a debugger's stack traces the question is answered, for
// local-trusted content only: the application's own content is refused.
TEST_F(Loading, DefinitionsTraceBackToTheirLoaderInfoOnlyForADebugger) {
    struct Hooks final : DebuggerHooks {
        bool exceptionThrown(ScriptException*, bool) override { return true; }
    } hooks;
    enterPlayer(player, [&] { player->vmCore()->setDebugger(&hooks); });
    EXPECT_EQ(run("try { LoaderInfo.getLoaderInfoByDefinition(new Sprite()); }\n"
                  "catch (e:SecurityError) { trace(e.errorID, e.message.indexOf('app:/main.swf') >= 0); }\n"),
              (Lines{"2119 true"}));
    enterPlayer(player, [&] { player->vmCore()->setDebugger(nullptr); });
}

TEST_F(Loading, LegacyMoviesBecomeRaz1MoviesWithoutInteroperation) {
    std::vector<uint8_t> swf = test::compileDescription("movie width=100 height=100 version=8\nframe\n");
    ASSERT_FALSE(swf.empty());
    EXPECT_EQ(run("var l:Loader = new Loader();\n"
                  "l.loadBytes(" + byteArrayOf(swf) + ", codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                  "Sprite.prototype.keep = l;\n"),
              Lines{});
    EXPECT_EQ(queuedActions(), Lines{});
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep;\n"
                  "var m:RAZ1Movie = l.content as RAZ1Movie;\n"
                  "trace(m != null, m.callbackTable != null, l.numChildren);\n"
                  "try { m.addCallback('f', function():void {}); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { m.call('f', 1, 2); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"true true 1", "2014", "2014"}));
}

// A requested parent receives the content through its own addChild unless
// the content is legacy content (which stays in the Loader, the error in an
// asyncError) or the parent's content may not script the loaded content
// (which stays in the Loader, with a securityError).
TEST_F(Loading, ARequestedParentThatMayNotTakeTheContentLeavesItInTheLoader) {
    const char* const listen =
        "var l:Loader = new Loader(), parent:Sprite = new Sprite();\n"
        "Sprite.prototype.keep = [parent, l];\n"
        "for each (var t:String in ['asyncError', 'securityError', 'init'])\n"
        "  l.contentLoaderInfo.addEventListener(t, function(e:Event):void {\n"
        "    var a:AsyncErrorEvent = e as AsyncErrorEvent, s:SecurityErrorEvent = e as SecurityErrorEvent;\n"
        "    trace(e.type + (a ? ' ' + a.text + ' ' + a.error.errorID : '') + (s ? ' ' + s.errorID : '') +\n"
        "          ' ' + l.numChildren + ' ' + parent.numChildren);\n"
        "  });\n"
        "var c:LoaderContext = codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain));\n"
        "c.requestedContentParent = parent;\n";
    std::vector<uint8_t> legacy = test::compileDescription("movie width=100 height=100 version=8\nframe\n");
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    ASSERT_FALSE(legacy.empty());
    run(std::string(listen) + "l.loadBytes(" + byteArrayOf(legacy) + ", c);\n");
    EXPECT_EQ(queuedActions(), (Lines{"asyncError Error #2195 2180 1 0", "init 1 0"}));
    // The same movie goes to a parent of its own content, but not to one of
    // content from another site.
    run(std::string(listen) + "l.loadBytes(" + byteArrayOf(swf) + ", c);\n");
    EXPECT_EQ(queuedActions(), (Lines{"init 0 1"}));
    run(std::string(listen) + "Sprite.prototype.swf = " + byteArrayOf(swf) + ";\n");
    SecurityContext* other = host->createMovieSecurityContext("http://example.test/other.swf");
    ASSERT_NE(other, nullptr);
    enterPlayer(player, [&] { static_cast<DisplayObject*>(static_cast<ScriptObject*>(kept(0)))->setSecurityContext(other); });
    // The programs run as the application's content again.
    ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep[1];\n"
                  "var c:LoaderContext = codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain));\n"
                  "c.requestedContentParent = Sprite.prototype.keep[0];\n"
                  "l.loadBytes(Sprite.prototype.swf, c);\n"),
              Lines{});
    EXPECT_EQ(queuedActions(), (Lines{"securityError 2047 1 0", "init 1 0"}));
}

// Another sandbox reads a bridge through a new proxy on every read: what
// crosses is a copy in the reader's top level (changing it changes nothing
// on the other side), writes and deletions do nothing, calls run on the
// real object with copied arguments, and a thrown Error arrives as an Error
// of the reader with the same message. Functions arrive as functions of
// the reader (what they do across the bridge is the next test's).
TEST_F(Loading, AnotherSandboxReadsABridgeThroughACopyingProxy) {
    shareBridge("{n: 1, list: [1, 2, 3], inner: {a: 1}, seen: 0,\n"
                "  greet: function(o:Object):Object { this.seen++; o.touched = true; return {echo: o.v, same: o == this.last}; },\n"
                "  fail: function():void { throw new Error('nope'); },\n"
                "  count: function(...rest):Number { var t:Number = 0; for each (var x:* in rest) t += x; return t; }}");
    std::string many;
    for (int i = 1; i <= 600; ++i)
        many += (i > 1 ? "," : "") + std::to_string(i);
    EXPECT_EQ(run("var info:LoaderInfo = Sprite.prototype.foreign;\n"
                  "var b:* = info.parentSandboxBridge;\n"
                  "trace(b != null, b != info.parentSandboxBridge, b.n, b.list.length, b.inner.a, b.greet is Function, 'n' in b);\n"
                  "b.n = 5; b.inner.a = 9;\n"
                  "trace(b.n, b.inner.a, delete b.n, b.n);\n"
                  "var o:Object = {v: 7};\n"
                  "var r:Object = b.greet(o);\n"
                  "trace(r.echo, o.touched, b.seen);\n"
                  "try { b.fail(); } catch (e:Error) { trace(e is Error, e.message); }\n"
                  "var names:Array = []; for (var k:String in b) names.push(k); names.sort();\n"
                  "trace(names);\n"
                  // Arguments past the 500 kept on the native stack.
                  "trace(b.count(" + many + "));\n"),
              (Lines{"true true 1 3 1 true true", "1 1 false 1", "7 undefined 1", "true nope",
                     "count,fail,greet,inner,list,n,seen", "180300"}));
    // Nothing the reader did reached the real object but the call.
    ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    EXPECT_EQ(run("var door:Object = Sprite.prototype.door;\n"
                  "trace(door.n, door.inner.a, door.seen);\n"),
              Lines{"1 1 1"});
}

// Functions cross a bridge as proxy functions of the receiving side: a
// function read from the bridge object stays bound to it, one a call
// answers is not; a function handed to the bridge calls back into the
// reader's side; arguments and results are copied each way, and what a
// proxied call throws arrives as an Error of the caller's top level.
TEST_F(Loading, FunctionsCrossABridgeAsProxyFunctions) {
    shareBridge("{seen: [],\n"
                "  greet: function(o:Object):Object { this.seen.push(o.v); o.v = 99; return {back: o.v, who: this == Sprite.prototype.door}; },\n"
                "  later: function(callback:Function):* { var a:Object = {n: 2}; var r:* = callback(a, 3); return [a.n, r.n, r is Object]; },\n"
                "  maker: function():Function { return function(x:*):* { return [x, x, this == Sprite.prototype.door]; }; },\n"
                "  fail: function():void { throw new RangeError('far', 7); }}");
    EXPECT_EQ(run("var b:* = Sprite.prototype.foreign.parentSandboxBridge;\n"
                  "var greet:Function = b.greet;\n"
                  "var o:Object = {v: 7};\n"
                  "var r:* = greet(o);\n"
                  "trace(r.back, r.who, o.v, r is Object, greet == b.greet);\n"
                  // The callback runs here on a copy of what the bridge side gave it.
                  "var given:Array = [];\n"
                  "trace(b.later(function(a:Object, k:int):Object { given.push(a is Object); a.n += k; return a; }), given);\n"
                  "var twice:Function = b.maker();\n"
                  "var pair:* = twice({w: 4});\n"
                  "trace(pair is Array, pair[0].w, pair[0] == pair[1], pair[2]);\n"
                  "var fail:Function = b.fail;\n"
                  "try { fail(); } catch (e:Error) { trace(e is Error, e is RangeError, e.message); }\n"),
              (Lines{"99 true 7 true false", "2,5,true true", "true 4 true false", "true false far"}));
    ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    EXPECT_EQ(run("trace(Sprite.prototype.door.seen);\n"), Lines{"7"});
}

// What script may not catch (here the end of a runaway script) passes
// through a bridged call as it is, whether through the proxy or through a
// proxy function: the calling side's handlers never see it.
class BridgedRunaway : public Loading {
protected:
    Lines runaway(const std::string& call) {
        shareBridge("{spin: function():void { try { while (true) {} } catch (e:*) { trace('first ' + e.errorID); } while (true) {} }}");
        player->scriptTimeout().setLimit(200);
        Lines lines = run("var b:* = Sprite.prototype.foreign.parentSandboxBridge;\n"
                          "try { " + call + "; } catch (e:*) { trace('caught ' + e.errorID); }\n");
        EXPECT_TRUE(core()->fatalTimeout());
        return lines;
    }
};

TEST_F(BridgedRunaway, ThroughTheProxy) { EXPECT_EQ(runaway("b.spin()"), Lines{"first 1502"}); }

TEST_F(BridgedRunaway, ThroughAProxyFunction) {
    EXPECT_EQ(runaway("var spin:Function = b.spin; spin()"), Lines{"first 1502"});
}

// Buttons and sprites of a loaded movie that contain each other stop at the
// placement-nesting cap, which fails the content (no script error from the
// end of the stack, no crash; the failed content runs nothing more).
TEST_F(Loading, CyclesInLoadedContentStopAtTheNestingCap) {
    const char* const shapes = "shape Up\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 20 H 0 Z\"\nend\n";
    const std::string cycles[] = {
        "button A\n  state Up up hit depth=1\n  state B up depth=2\nend\n"
        "button B\n  state Up up hit depth=1\n  state A up depth=2\nend\n"
        "frame\n  place A depth=1\n",
        "sprite A\n  frame\n  place Up depth=1\n  place B depth=2\nend\n"
        "sprite B\n  frame\n  place A depth=1\nend\n"
        "frame\n  place A depth=1\n",
    };
    for (const std::string& cycle : cycles) {
        std::vector<uint8_t> swf =
            test::compileDescription("movie width=100 height=100 version=10 attributes as3\n" + std::string(shapes) + cycle);
        ASSERT_FALSE(swf.empty()) << cycle;
        player->contentError().clear();
        std::string n = std::to_string(swf.size());
        EXPECT_EQ(run(std::string(kListeners) + "l.loadBytes(" + byteArrayOf(swf) +
                      ", codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"),
                  (Lines{"progress 0/" + n + " target true", "progress " + n + "/" + n + " target true"}))
            << cycle;
        EXPECT_EQ(queuedActions(), Lines{}) << cycle;
        EXPECT_TRUE(player->contentError().isRaised()) << cycle;
    }
}

class UrlLoading : public Loading {
protected:
    // Starts the loads script queued, waits for the transfers' threads and
    // delivers what they sent; the trace of it all.
    Lines serveLoads() {
        enterPlayer(player, [&] { announceStartedRequests(player, StartedRequests::Announce); });
        networkRegistry().waitForWorkers(player, 30000);
        enterPlayer(player, [&] { player->asyncMessages().process(1000); });
        return trace();
    }
};

// A movie of the application's own directory: the stream reads the file
// and the Loader shows it, with the events in their order.
TEST_F(UrlLoading, AMovieFileLoadsAndShows) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    app.write("child.swf", std::string(swf.begin(), swf.end()));
    std::string n = std::to_string(swf.size());
    EXPECT_EQ(run(std::string(kListeners) +
                  "import zarvel.net.URLRequest;\n"
                  "l.load(new URLRequest('child.swf'), codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                  "Sprite.prototype.keep = [l];\n"),
              Lines{});
    EXPECT_EQ(serveLoads(), (Lines{"open target true", "progress 0/" + n + " target true",
                                   "progress " + n + "/" + n + " target true"}));
    EXPECT_EQ(queuedActions(), (Lines{"init target true", "httpStatus target true", "complete target true"}));
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep[0];\n"
                  "trace(l.content is MovieClip, l.contentLoaderInfo.url, l.contentLoaderInfo.width);\n"),
              (Lines{"true app:/child.swf 599"}));
}

// The application's movie loads only into the application's own content
// (or the runtime's): content of a local file that asks for it gets a
// securityError 2140 naming both movies, and no content.
TEST_F(UrlLoading, OnlyTheApplicationLoadsTheApplicationsMovies) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    app.write("child.swf", std::string(swf.begin(), swf.end()));
    const std::string load = std::string(kListeners) +
                             "import zarvel.net.URLRequest;\n"
                             "info.addEventListener('securityError', function(e:SecurityErrorEvent):void {\n"
                             "  trace('securityError ' + e.errorID + ' ' + (l.content == null)); });\n"
                             "l.load(new URLRequest('app:/child.swf'), codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                             "Sprite.prototype.keep = [l];\n";
    EXPECT_EQ(run(load), Lines{});
    Lines got = serveLoads();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "progress " + std::to_string(swf.size()) + "/" + std::to_string(swf.size()) + " target true");
    EXPECT_EQ(queuedActions(), (Lines{"init target true", "httpStatus target true", "complete target true"}));
    // The same load from the movie of a local file outside the application.
    ASSERT_NE(host->createMovieSecurityContext("file:///nowhere/local.swf"), nullptr);
    EXPECT_EQ(run(load), Lines{});
    EXPECT_EQ(serveLoads(), (Lines{"httpStatus target true", "securityError 2140 true"}));
    EXPECT_EQ(queuedActions(), Lines{});
}

// A file that is not there fails before it opens.
TEST_F(UrlLoading, AMissingFileFailsBeforeItOpens) {
    EXPECT_EQ(run(std::string(kListeners) + "import zarvel.net.URLRequest;\n"
                  "l.load(new URLRequest('missing.swf'), codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"),
              Lines{});
    EXPECT_EQ(serveLoads(), (Lines{"httpStatus target true", "ioError 2035 target true"}));
    EXPECT_EQ(queuedActions(), Lines{});
}

// A load closed before it started never reports; a second close has
// nothing to close.
TEST_F(UrlLoading, AClosedLoadIsSilent) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    app.write("child.swf", std::string(swf.begin(), swf.end()));
    EXPECT_EQ(run(std::string(kListeners) + "import zarvel.net.URLRequest;\n"
                  "l.load(new URLRequest('child.swf'), codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                  "l.close();\n"
                  "try { l.close(); } catch (e:IOError) { trace(e.errorID); }\n"),
              Lines{"2029"});
    EXPECT_EQ(serveLoads(), Lines{});
    EXPECT_EQ(queuedActions(), Lines{});
}

// Over HTTP from a real server (python's): a movie with the same events as
// from a file, a 404 that fails after the response opened the stream, and
// an image.
TEST_F(UrlLoading, MoviesAndImagesLoadOverHttp) {
    std::vector<uint8_t> swf = test::compileDescription(kMovie);
    app.write("served.swf", std::string(swf.begin(), swf.end()));
    testing::HttpTestServer server({"--files", app.path});
    ASSERT_GT(server.port(), 0);
    std::string base = server.url("/files/");
    std::string n = std::to_string(swf.size());
    EXPECT_EQ(run(std::string(kListeners) + "import zarvel.net.URLRequest;\n"
                  "l.load(new URLRequest('" + base + "served.swf'), codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                  "Sprite.prototype.keep = [l];\n"),
              Lines{});
    Lines got = serveLoads();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "open target true");
    EXPECT_EQ(got.back(), "progress " + n + "/" + n + " target true");
    EXPECT_EQ(queuedActions(), (Lines{"init target true", "httpStatus target true", "complete target true"}));
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep[0];\n"
                  "trace(l.content is MovieClip, l.contentLoaderInfo.url == '" + base + "served.swf');\n"),
              (Lines{"true true"}));

    EXPECT_EQ(run(std::string(kListeners) + "import zarvel.net.URLRequest;\n"
                  "l.load(new URLRequest('" + base + "missing.swf'), codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"),
              Lines{});
    got = serveLoads();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "open target true");
    EXPECT_EQ(got.back(), "ioError 2036 target true");
    EXPECT_NE(std::find(got.begin(), got.end(), "httpStatus target true"), got.end());
    EXPECT_EQ(queuedActions(), Lines{});

    // An image file (libpng's) loads over the same road: its content is a
    // Bitmap of its pixels.
    test::RgbaImage picture = test::gradientImage(9, 7, false);
    std::vector<uint8_t> png = test::writePng(picture, false);
    app.write("picture.png", std::string(png.begin(), png.end()));
    EXPECT_EQ(run(std::string(kListeners) + "import zarvel.net.URLRequest;\n"
                  "l.load(new URLRequest('" + base + "picture.png'), codeImporting(new LoaderContext(false, ApplicationDomain.currentDomain)));\n"
                  "Sprite.prototype.keep = [l];\n"),
              Lines{});
    serveLoads();
    queuedActions();
    char pixel[16];
    std::snprintf(pixel, sizeof pixel, "%x", picture.at(3, 4));
    EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep[0];\n"
                  "var b:Bitmap = l.content as Bitmap;\n"
                  "trace(b.bitmapData.width, b.bitmapData.height, b.bitmapData.getPixel32(3, 4).toString(16),\n"
                  "      l.contentLoaderInfo.contentType);\n"),
              (Lines{std::string("9 7 ") + pixel + " image/png"}));
}

// Remote content that names its own security domain for a load of another
// server's image gets the image into its sandbox only when that server's
// policy file lets the content's domain read it; without the server's
// leave, or without naming its domain, the image keeps its own.
TEST_F(UrlLoading, AnImageJoinsTheLoadersSecurityDomainOnlyWhereItsServerAllows) {
    test::RgbaImage picture = test::gradientImage(4, 4, false);
    std::vector<uint8_t> png = test::writePng(picture, false);
    app.write("picture.png", std::string(png.begin(), png.end()));
    struct Case {
        const char* what;
        const char* allowed;
        const char* context;
        const char* sameDomain;
    };
    const Case cases[] = {
        {"the server lets the loader's domain in", "example.test", "null, SecurityDomain.currentDomain", "true"},
        {"the server lets another domain in", "other.test", "null, SecurityDomain.currentDomain", "false"},
        {"the loader names no security domain", "example.test", "null", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.write("crossdomain.xml", std::string("<?xml version=\"1.0\"?><cross-domain-policy>"
                                                 "<allow-access-from domain=\"") +
                                         c.allowed + "\"/></cross-domain-policy>");
        app.write("crossdomain.xml.headers", "Content-Type: text/x-cross-domain-policy\n");
        testing::HttpTestServer server({"--files", app.path});
        ASSERT_GT(server.port(), 0);
        ASSERT_NE(host->createMovieSecurityContext("http://example.test/main.swf"), nullptr);
        EXPECT_EQ(run("import zarvel.net.URLRequest;\n"
                      "var l:Loader = new Loader();\n"
                      "l.load(new URLRequest('" + server.url("/files/picture.png") + "'),\n"
                      "       new LoaderContext(false, " + c.context + "));\n"
                      "Sprite.prototype.keep = [l];\n"),
                  Lines{});
        // The policy file first (when asked for: the network step asks, the
        // policy requests' tick starts and ends its load), then the image.
        for (int round = 0; round < 4; ++round) {
            enterPlayer(player, [&] {
                netStateOf(player).tick();
                player->frameListeners().notifyTick();
            });
            serveLoads();
            queuedActions();
        }
        EXPECT_EQ(run("var l:Loader = Sprite.prototype.keep[0];\n"
                      "trace(l.contentLoaderInfo.bytesLoaded == l.contentLoaderInfo.bytesTotal, "
                      "l.contentLoaderInfo.sameDomain);\n"),
                  (Lines{std::string("true ") + c.sameDomain}));
    }
}

}  // namespace
}  // namespace tuvo
