// NativeApplication from script: its fixed answers on this platform, the
// idle mode and its refusals, the idle threshold, the descriptor lookups,
// invoke events replayed to late listeners, presence detection and the
// network debounce on the virtual clock, and exit waiting for the shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "player/api/desktop/ApplicationObject.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerApplicationState.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

const char kDescriptor[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
    "  <id>com.example.empty</id>\n  <filename>Empty</filename>\n"
    "  <versionNumber>1.2.3</versionNumber>\n"
    "  <initialWindow><content>main.swf</content><renderMode>cpu</renderMode></initialWindow>\n"
    "  <fileTypes><fileType><name>Doc</name><extension>doc1</extension><contentType>text/x-doc1</contentType>"
    "<icon><image16x16>d16.png</image16x16></icon></fileType></fileTypes>\n"
    "</application>\n";

class Application : public testing::LaunchedHost {
protected:
    void SetUp() override {
        setPlatformClock(&clock);
        host = AppRuntime::instance();
        LaunchOptions options = app.options();
        options.descriptorText = kDescriptor;
        options.applicationVersion = "1.2.3";
        ASSERT_TRUE(host->launch(options));
        ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
        player = host->player();
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.desktop.*;\nimport zarvel.display.*;\nimport zarvel.events.*;\n"
                                 "import zarvel.errors.*;\nimport zarvel.utils.*;\n"
                                 "var app:NativeApplication = NativeApplication.nativeApplication;\n" +
                                 source);
    }
    static std::string attempt(const std::string& call) {
        return "try { " + call + "; trace('ok'); } catch (e:Error) { trace(e.errorID); }\n";
    }
    // The clock moves by stepMs that many times, each followed by the
    // timers' frame pass.
    Lines frames(int count, uint64_t stepMs) {
        for (int i = 0; i < count; ++i) {
            clock.advance(stepMs);
            enterPlayer(player, [&] { player->raz1()->timers()->serviceAll(); });
        }
        return trace();
    }
    ApplicationObject* application() { return applicationObjectOf(host->vmCore()); }

    CorePlayer* player = nullptr;
};

// Every member this platform answers with a fixed value, and the edge of
// each setter that changes nothing.
TEST_F(Application, FixedAnswersOfThisPlatform) {
    EXPECT_EQ(run("trace(app == NativeApplication.nativeApplication, app.runtimeVersion, app.runtimePatchLevel);\n"
                  "trace(app.applicationID, '[' + app.publisherID + ']', app.applicationDescriptor.name().localName);\n"
                  "app.menu = new NativeMenu(); app.autoExit = false; app.startAtLogin = true;\n"
                  "trace(app.menu, app.icon, app.autoExit, app.startAtLogin, app.activeWindow,\n"
                  "      app.openedWindows.length, app.isCompiledAOT, app.isActive, app.executeInBackground);\n"
                  "trace(NativeApplication.supportsMenu, NativeApplication.supportsDockIcon,\n"
                  "      NativeApplication.supportsSystemTrayIcon, NativeApplication.supportsDefaultApplication,\n"
                  "      NativeApplication.supportsStartAtLogin);\n"
                  "trace(app.getDefaultApplication('doc1'), app.isSetAsDefaultApplication('doc1'));\n"
                  "app.setAsDefaultApplication('doc1'); app.removeAsDefaultApplication('doc1'); app.activate();\n"
                  "trace(app.copy(), app.cut(), app.paste(), app.clear(), app.selectAll());\n"
                  "trace(SystemIdleMode.NORMAL, SystemIdleMode.KEEP_AWAKE, InvokeEventReason.LOGIN,\n"
                  "      InvokeEventReason.NOTIFICATION, InvokeEventReason.OPEN_URL, InvokeEventReason.STANDARD);\n"
                  "app.executeInBackground = true; trace(app.executeInBackground);\n" +
                  attempt("new NativeApplication()")),
              (Lines{"true 51.1.3.1 1", "com.example.empty [] application",
                     "null null true false null 0 true true false", "false false false false false", "null false",
                     "false false false false false",
                     "normal keepAwake login notification openUrl standard", "true", "2012"}));
}

// The idle mode takes the two names exactly; a refused value changes
// nothing, and the player keeps what was set.
TEST_F(Application, SystemIdleModeTakesItsTwoNamesExactly) {
    EXPECT_EQ(run("trace(app.systemIdleMode);\n"
                  "app.systemIdleMode = SystemIdleMode.KEEP_AWAKE; trace(app.systemIdleMode);\n" +
                  attempt("app.systemIdleMode = 'KeepAwake'") + attempt("app.systemIdleMode = null") +
                  "trace(app.systemIdleMode);\n"),
              (Lines{"normal", "keepAwake", "2008", "2007", "keepAwake"}));
    EXPECT_EQ(player->application().systemIdleMode(), PlayerApplicationState::kIdleKeepAwake);
    EXPECT_EQ(run("app.systemIdleMode = 'normal'; trace(app.systemIdleMode);\n"), Lines{"normal"});
    EXPECT_EQ(player->application().systemIdleMode(), PlayerApplicationState::kIdleNormal);
}

// Content outside the application sandbox gets no application object, and
// the idle mode refuses it.
TEST_F(Application, OutsideTheApplicationSandbox) {
    EXPECT_EQ(run("trace('made');\n"), Lines{"made"});
    ASSERT_NE(host->createMovieSecurityContext("http://example.test/movie.swf"), nullptr);
    EXPECT_EQ(LaunchedHost::run("import zarvel.desktop.*;\n"
                                "try { NativeApplication.nativeApplication; } catch (e:Error) { trace(e.message); }\n"),
              Lines{"Only Application content can access the NativeApplication object."});
}

TEST_F(Application, IdleThresholdBounds) {
    std::string source;
    for (const char* v : {"5", "86400", "4", "86401", "-1", "300"})
        source += attempt(std::string("app.idleThreshold = ") + v) + "trace(app.idleThreshold);\n";
    EXPECT_EQ(run(source), (Lines{"ok", "5", "ok", "86400", "2004", "86400", "2004", "86400", "2004", "86400", "ok",
                                  "300"}));
}

// The descriptor's file types, looked up in the descriptor's namespace.
TEST_F(Application, DescriptorFileTypeLookups) {
    EXPECT_EQ(run("trace(app.verifyKnownExtension('DOC1'), app.getKnownExtensionName('doc1'),\n"
                  "      app.getKnownExtensionContentType('Doc1'), app.getKnownExtensionIcons('doc1').length());\n"
                  "var ns:Namespace = app.applicationDescriptor.namespace();\n"
                  "trace(app.applicationDescriptor.ns::versionNumber);\n" +
                  attempt("app.verifyKnownExtension('tuvo')") + attempt("app.verifyKnownExtension('other')")),
              (Lines{"doc1 Doc text/x-doc1 1", "1.2.3", "2004", "2004"}));
}

// An invoke from the shell before anyone listens reaches the first
// listener after a timer of 0 ms, and a later listener hears every earlier
// one again; a listener of the time hears it at once.
TEST_F(Application, InvokeEventsAreReplayedToLateListeners) {
    const char* args[] = {"one", nullptr, "three"};
    bool prevented = true;
    enterPlayer(player, [&] { prevented = application()->dispatchInvoke(3, args, nullptr); });
    EXPECT_FALSE(prevented);
    const std::string heard = "function heard(name:String):Function {\n"
                              "  return function(e:InvokeEvent):void { trace(name, e.arguments, e.reason); };\n"
                              "}\n";
    EXPECT_EQ(run(heard + "app.addEventListener(InvokeEvent.INVOKE, heard('first'));\ntrace('added');\n"),
              Lines{"added"});
    EXPECT_EQ(frames(1, 50), Lines{"first one,,three standard"});
    enterPlayer(player, [&] { application()->dispatchInvoke(1, args, "openUrl"); });
    EXPECT_EQ(trace(), Lines{"first one openUrl"});
    EXPECT_EQ(run(heard + "app.addEventListener(InvokeEvent.INVOKE, heard('second'));\n"), Lines{});
    EXPECT_EQ(frames(1, 50), (Lines{"second one,,three standard", "second one openUrl"}));
    EXPECT_EQ(frames(5, 100), Lines{});
}

// The invoke event names the directory the application was started from:
// a File of the process's working directory.
TEST_F(Application, TheInvokeEventsDirectoryIsTheWorkingDirectory) {
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    std::string expected = cwd;
    std::free(cwd);
    EXPECT_EQ(run("import zarvel.filesystem.File;\n"
                  "app.addEventListener(InvokeEvent.INVOKE, function(e:InvokeEvent):void {\n"
                  "  trace(e.currentDirectory is File, e.currentDirectory.nativePath, e.reason);\n"
                  "});\n"),
              Lines{});
    enterPlayer(player, [&] { application()->dispatchInvoke(0, nullptr, nullptr); });
    EXPECT_EQ(frames(1, 50), (Lines{"true " + expected + " standard"}));
}

// With a threshold of 5 s, "userIdle" comes 5 s after the last input, the
// check then runs every 500 ms, and input brings "userPresent" at the next
// check. A "userPresent" listener alone hears nothing; the last "userIdle"
// listener's removal stops the checks.
TEST_F(Application, PresenceEventsFollowTheLastInput) {
    EXPECT_EQ(run("app.addEventListener(Event.USER_PRESENT, function(e:Event):void { trace('present'); });\n"
                  "var idle:Function = function(e:Event):void { trace('idle ' + app.timeSinceLastUserInput); };\n"
                  "var quiet:Function = function(e:Event):void {};\n"
                  // The test asks for the removals by these events.
                  "app.addEventListener('dropOne', function(e:Event):void {\n"
                  "  app.removeEventListener(Event.USER_IDLE, quiet); });\n"
                  "app.addEventListener('dropAll', function(e:Event):void {\n"
                  "  app.removeEventListener(Event.USER_IDLE, idle);\n"
                  "  app.removeEventListener(Event.USER_IDLE, idle); });\n"
                  "app.addEventListener('listen', function(e:Event):void {\n"
                  "  app.idleThreshold = 5;\n"
                  "  app.addEventListener(Event.USER_IDLE, idle);\n"
                  "  app.addEventListener(Event.USER_IDLE, quiet); });\n"),
              Lines{});
    auto send = [&](const char* type) { EXPECT_EQ(run("app.dispatchEvent(new Event('" + std::string(type) + "'));\n"), Lines{}); };
    EXPECT_EQ(frames(40, 100), Lines{});
    send("listen");
    player->application().noteShellInput();
    EXPECT_EQ(frames(49, 100), Lines{});
    EXPECT_EQ(frames(1, 100), Lines{"idle 5"});
    EXPECT_EQ(frames(20, 100), Lines{});
    player->application().noteShellInput();
    EXPECT_EQ(frames(5, 100), Lines{"present"});
    EXPECT_EQ(frames(60, 100), Lines{"idle 5"});
    // One of the two listeners goes: the checks go on.
    send("dropOne");
    player->application().noteShellInput();
    EXPECT_EQ(frames(5, 100), Lines{"present"});
    send("dropAll");
    EXPECT_EQ(frames(100, 100), Lines{});
}

// Three notifications 500 ms apart give one "networkChange", 2000 ms after
// the third.
TEST_F(Application, NetworkNotificationsAreMergedIntoOneChange) {
    EXPECT_EQ(run("app.addEventListener(Event.NETWORK_CHANGE, function(e:Event):void { trace(e.type); });\n"),
              Lines{});
    for (int i = 0; i < 3; ++i) {
        enterPlayer(player, [&] { application()->notifyNetworkChange(); });
        EXPECT_EQ(frames(5, 100), Lines{});
    }
    EXPECT_EQ(frames(14, 100), Lines{});
    EXPECT_EQ(frames(1, 100), Lines{"networkChange"});
    EXPECT_EQ(frames(30, 100), Lines{});
}

// exit asks the shell: nothing ends while the script runs, and "exiting"
// goes out when the shell serves the request (here, by hand).
TEST_F(Application, ExitWaitsForTheShellAndItsExitingEvent) {
    EXPECT_EQ(run("app.addEventListener(Event.EXITING, function(e:Event):void {\n"
                  "  trace(e.type + ' ' + e.cancelable); e.preventDefault(); });\n"
                  "app.exit(3); trace('still running');\n"),
              Lines{"still running"});
    EXPECT_TRUE(player->application().exitRequested());
    EXPECT_EQ(player->application().exitStatus(), 3);
    bool cancelled = false;
    enterPlayer(player, [&] { cancelled = application()->dispatchExiting(); });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(trace(), Lines{"exiting true"});
}

}  // namespace
}  // namespace tuvo
