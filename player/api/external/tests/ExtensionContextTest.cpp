// Native extensions on Linux: the tree's test extension, shipped in an
// application's folder as its descriptor lists it, is opened on the first
// context; its functions are called with every kind of value, its values
// come back, a value kept past its call is refused, and the status events
// it sends arrive. A descriptor that names a library outside the
// extension's folder loads nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/player/LinuxExtensions.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The descriptors and scripts below spell this id out again as literal text, so changing it here
// means changing it there too. Here it names the folder the extension is installed in.
const char kId[] = "com.example.tester";

// Makes the missing parent folders first, because ofstream creates a file but not the directories
// above it. The stream is a temporary, so it is flushed and closed by the time the function
// returns and the file can be read at once.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Another platform's entry stands before the Linux one and names a different library and
// initializer, so a reader that simply took the first platform would ask for libother.a and fail.
// The arguments go into the XML as they are: text in `more` has to be escaped by the caller, as
// the info test does with &amp;, and it lands between the version number and the platforms.
std::string extensionDescriptor(const std::string& library, const std::string& initializer = "TesterInitialize",
                                const std::string& more = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<extension xmlns=\"http://ns.korvani.com/tuvo/extension/51.1\">\n"
           "  <id>com.example.tester</id>\n  <versionNumber>1.0.0</versionNumber>\n" + more +
           "  <platforms>\n"
           "    <platform name=\"iPhone-ARM\"><applicationDeployment><nativeLibrary>libother.a</nativeLibrary>"
           "<initializer>Other</initializer></applicationDeployment></platform>\n"
           "    <platform name=\"Linux-x86-64\"><applicationDeployment><nativeLibrary>" + library +
           "</nativeLibrary><initializer>" + initializer + "</initializer><finalizer>TesterFinalize</finalizer>"
           "</applicationDeployment></platform>\n"
           "  </platforms>\n"
           "</extension>\n";
}

// An application directory whose movie runs `body` and whose descriptor
// lists the test extension.
class ExtensionApp {
public:
    // The script in `body` becomes the constructor of Main, so it runs once when the movie starts.
    // `context` is a member so that listeners running on later frames can reach it. `attempt`
    // traces the label with the function's result, or with the errorID when it throws, which lets
    // one script go through several failing calls and still reach its end. The movie runs at 50
    // frames a second, so one frame is 20 ms.
    ExtensionApp(const std::string& body, const std::string& descriptor)
        : movie_("package {\n"
                 "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.errors.*;\n"
                 "  import zarvel.external.*;\n  import zarvel.filesystem.File;\n"
                 "  public class Main extends MovieClip {\n"
                 "    public var context:ExtensionContext;\n"
                 "    public function Main() {\n" + body + "\n    }\n"
                 "    public function attempt(what:String, f:Function):void {\n"
                 "      try { trace(what, f()); } catch (e:Error) { trace(what, e.errorID); }\n"
                 "    }\n"
                 "  }\n"
                 "}\n",
                 "movie width=20 height=20 rate=50 version=30 class=Main\nframe count=2\n") {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // apart the several apps one process makes, as in the loop over libraries below.
        dir_ = fs::temp_directory_path() / ("tuvo_extension_app_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(counter_++));
        // The extension lies unpacked under its own id inside the application's folder, with a
        // META-INF/TNE of its own below that.
        fs::path ext = dir_ / "META-INF/TUVO/extensions" / kId / "META-INF/TNE";
        write(ext / "extension.xml", descriptor);
        fs::create_directories(ext / "Linux-x86-64");
        // The library is installed under this name whatever the descriptor says, so a descriptor
        // naming another file fails because of its name and not because the library is absent.
        fs::copy_file(TUVO_TEST_EXTENSION_PATH, ext / "Linux-x86-64/libtester.so");
        fs::copy_file(movie_.moviePath, dir_ / "Main.swf");
        write(dir_ / "META-INF/TUVO/application.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
              "  <id>com.example.extensions</id>\n  <filename>Extensions</filename>\n"
              "  <versionNumber>1.0.0</versionNumber>\n"
              "  <initialWindow><content>Main.swf</content></initialWindow>\n"
              "  <extensions><extensionID>com.example.tester</extensionID></extensions>\n"
              "</application>\n");
    }
    // remove_all deletes a symbolic link itself and not the file it leads to, so a test that links
    // out of the folder has to remove the target on its own.
    ~ExtensionApp() { fs::remove_all(dir_); }
    const fs::path& dir() const { return dir_; }

    // Plays the application for `ms` milliseconds of driver time and answers the lines traced.
    // Files a test adds to dir() have to be in place before this call. The checks are EXPECT
    // because the ASSERT macros need a function that returns void; after a failure the run goes on
    // and the caller compares whatever trace there is.
    Lines run(uint32_t ms) {
        EXPECT_TRUE(movie_.compiled->record) << movie_.compiled->errors;
        DriverOptions options;
        options.target = dir_.string();
        PlayerDriver driver(options);
        EXPECT_TRUE(driver.launch()) << driver.error();
        EXPECT_TRUE(driver.runUntilMovieReady());
        driver.advance(ms);
        return driver.takeTrace();
    }

private:
    static inline int counter_ = 0;
    testing::MovieFile movie_;
    fs::path dir_;
};

// The first half runs in the constructor: values in both directions, the kept handle, and a status
// event. The second half waits for the third exitFrame, so that the event sent from the
// constructor has had frames to arrive in, and then disposes the context and tries what is left of
// it. Setting context to null at the end makes the listener return early on the frames that
// follow.
TEST(ExtensionContext, FunctionsTakeAndGiveEveryKindOfValue) {
    ExtensionApp app(
        "      trace(ExtensionContext.knownExtensions);\n"
        "      trace(ExtensionContext.createExtensionContext('com.example.absent', 'x'));\n"
        "      context = ExtensionContext.createExtensionContext('com.example.tester', 'main');\n"
        "      trace(context.functions, context.functions === context.functions);\n"
        "      trace(context.call('describe', 5, -2.5, true, 'h\\u00e9', null, [1, 'two', [false]], {a: 1}));\n"
        "      trace(context.call('describe'));\n"
        "      trace(context.call('echo', 'same') == 'same', context.call('echo', 7), context.call('echo'));\n"
        "      trace(context.call('half', 9), context.call('half', 'x'));\n"
        "      attempt('missing', function():* { return context.call('nothing'); });\n"
        "      attempt('keep', function():* { return context.call('keep', 'kept string'); });\n"
        "      attempt('stale', function():* { return context.call('returnKept'); });\n"
        "      attempt('keep int', function():* { return context.call('keep', 12); });\n"
        "      attempt('stale int', function():* { return context.call('returnKept'); });\n"
        "      context.actionScriptData = 'mine'; trace(context.actionScriptData);\n"
        "      context.addEventListener('status', function(e:StatusEvent):void { trace('status', e.code, e.level); });\n"
        "      context.call('notify');\n"
        "      trace('notified');\n"
        "      var frames:int = 0;\n"
        "      addEventListener('exitFrame', function(e:Event):void {\n"
        "        if (!context || ++frames < 3) return;\n"
        "        var second:ExtensionContext = ExtensionContext.createExtensionContext('com.example.tester', 'second');\n"
        "        trace(second.call('describe'));\n"
        "        var fns:Vector.<String> = context.functions;\n"
        "        context.dispose(); context.dispose();\n"
        "        trace('finalized', second.call('finalizations'), context.functions === fns);\n"
        "        attempt('after', function():* { return context.call('echo', 1); });\n"
        "        attempt('data after', function():* { return context.actionScriptData; });\n"
        "        attempt('load', function():* { return ExtensionContext.loadExtension('', null); });\n"
        "        attempt('load known', function():* { return ExtensionContext.loadExtension('com.example.tester', null); });\n"
        "        attempt('load other', function():* { return ExtensionContext.loadExtension('com.example.absent', null); });\n"
        "        context = null;\n"
        "      });\n",
        extensionDescriptor("libtester.so"));
    // 100 ms is five frames at 50 a second, which leaves room for the three exitFrame events the
    // script counts.
    Lines trace = app.run(100);
    // The echo answers show that the first of the two functions listed under that name is the one
    // called. A kept string handle is refused with 3502 once its call is over, while the kept int
    // still reads 12. "notified" comes before the status line because the event is not delivered
    // inside the call that sends it. Two dispose calls give one finalization, counted through the
    // second context since the first no longer takes calls (3501), and the functions vector stays
    // the same object after disposal.
    EXPECT_EQ(trace, (Lines{"com.example.tester",
                            "null",
                            "describe,echo,half,keep,returnKept,notify,finalizations true",
                            "main(7) int:5 number:-2.5 bool:1 string:h\xc3\xa9 null array:3[ int:1 string:two array:1[ "
                            "bool:0 ] ] object ",
                            "main(0) ",
                            "true 7 null",
                            "4.5 null",
                            "missing 3500",
                            "keep true",
                            "stale 3502",
                            "keep int true",
                            "stale int 12",
                            "mine",
                            "notified",
                            "status tester.done status",
                            "second(0) ",
                            "finalized 1 true",
                            "after 3501",
                            "data after 3501",
                            "load 1508",
                            "load known true",
                            "load other 1508"}));
}

// ExtensionInfo: one object per listed id, its texts from the extension's
// own descriptor; an id nobody lists gets a new empty info each time.
TEST(ExtensionContext, InfoReadsTheExtensionsDescriptor) {
    ExtensionApp app(
        "      var info:ExtensionInfo = ExtensionContext.getExtensionInfo('com.example.tester');\n"
        "      trace(info.extensionID, info.isDynamic, info.inAppDescriptor, info.isLoaded, info.load());\n"
        "      trace(info.name, '|', info.description, '|', info.copyright, '|', info.versionNumber);\n"
        "      trace(info === ExtensionContext.getExtensionInfo('com.example.tester'));\n"
        "      var other:ExtensionInfo = ExtensionContext.getExtensionInfo('com.example.absent');\n"
        "      trace(other.extensionID, other.isDynamic, other.isLoaded, other.load(), other.name, other.versionNumber);\n"
        "      trace(other === ExtensionContext.getExtensionInfo('com.example.absent'));\n"
        "      attempt('null', function():* { return ExtensionContext.getExtensionInfo(null); });\n",
        extensionDescriptor("libtester.so", "TesterInitialize",
                            "  <name>Tester</name>\n  <description>Calls &amp; values</description>\n"));
    // The first comparison is true because a listed id gives the same object on each request; the
    // second is false because two requests for the unlisted id give two objects. A null id raises
    // 2007 instead of answering an empty info.
    EXPECT_EQ(app.run(40), (Lines{"com.example.tester false false true true",
                                  "Tester | Calls & values | null | 1.0.0",
                                  "true",
                                  "null false false false null null",
                                  "false",
                                  "null 2007"}));
}

// With TUVO_DEBUG_TNE set, a new context's functions are traced as the
// initializer listed them (a repeated name too; the context keeps the
// first).
TEST(ExtensionContext, TheDebugSwitchTracesEachContextsFunctions) {
    // The script traces only the length, so the other lines expected below come from the runtime.
    ExtensionApp app("      context = ExtensionContext.createExtensionContext('com.example.tester', 'main');\n"
                     "      trace(context.functions.length);\n",
                     extensionDescriptor("libtester.so"));
    ::setenv("TUVO_DEBUG_TNE", "1", 1);
    // The environment belongs to the whole process, so the variable is set just for this run and
    // removed before anything is checked; left in place, it would add lines to the second app here
    // and to later tests.
    Lines trace = app.run(40);
    ::unsetenv("TUVO_DEBUG_TNE");
    // The header counts 8 because echo stands twice in the extension's table, while the context
    // offers 7.
    EXPECT_EQ(trace, (Lines{"Initialising TNE com.example.tester (main): 8 functions", "  describe", "  echo",
                            "  echo", "  half", "  keep", "  returnKept", "  notify", "  finalizations", "7"}));
    // Without it, nothing but the script's own line.
    ExtensionApp quiet("      trace(ExtensionContext.createExtensionContext('com.example.tester', 'x').functions.length);\n",
                       extensionDescriptor("libtester.so"));
    EXPECT_EQ(quiet.run(40), (Lines{"7"}));
}

// loadExtension of an id the application does not list checks the folder
// it is given as an extension's folder (no folder: 1508; a fault of its
// descriptor traced, then 1508) and, when it would do, still loads
// nothing: no code is read from a folder script names.
TEST(ExtensionContext, AFolderScriptNamesIsCheckedButNeverLoaded) {
    // The folders lie inside the application's own directory, where the script reaches them
    // through File.applicationDirectory. Each name is one way to fail, apart from the last; 'none'
    // passes null for the folder, and 'missing' names a folder that is never made.
    ExtensionApp app(
        "      var base:File = File.applicationDirectory.resolvePath('folders');\n"
        "      for each (var name:String in ['none', 'missing', 'empty', 'broken', 'other', 'iosOnly', 'good']) {\n"
        "        try {\n"
        "          trace(name, ExtensionContext.loadExtension('com.example.loaded',\n"
        "                                                     name == 'none' ? null : base.resolvePath(name)));\n"
        "        } catch (e:Error) { trace(name, e.errorID); }\n"
        "      }\n"
        "      trace(ExtensionContext.knownExtensions, ExtensionContext.getExtensionInfo('com.example.loaded').isLoaded);\n",
        extensionDescriptor("libtester.so"));
    // Makes a complete descriptor with one platform, so that a case can differ from a good one in
    // the id or the platform alone.
    auto descriptor = [](const std::string& id, const std::string& platform) {
        return "<extension xmlns=\"http://ns.korvani.com/tuvo/extension/51.1\"><id>" + id +
               "</id><versionNumber>1</versionNumber><platforms><platform name=\"" + platform +
               "\"><applicationDeployment><nativeLibrary>lib.so</nativeLibrary><initializer>Init</initializer>"
               "</applicationDeployment></platform></platforms></extension>";
    };
    fs::path folders = app.dir() / "folders";
    // A folder that exists but has no descriptor, which is a different case from one that does not
    // exist.
    fs::create_directories(folders / "empty");
    // The id is the one asked for, but the XML stops before its closing tag, so the refusal comes
    // from the parse and not from the id.
    write(folders / "broken/META-INF/TNE/extension.xml", "<extension><id>com.example.loaded</id>");
    write(folders / "other/META-INF/TNE/extension.xml", descriptor("com.example.else", "Linux-x86-64"));
    write(folders / "iosOnly/META-INF/TNE/extension.xml", descriptor("com.example.loaded", "iPhone-ARM"));
    // "default" is the platform name used when there is no entry for the machine's own, so this
    // descriptor passes the check that iosOnly fails.
    write(folders / "good/META-INF/TNE/extension.xml", descriptor("com.example.loaded", "default"));
    // A real library file lies in the good folder, so the false expected for it does not come from
    // an empty folder.
    fs::copy_file(TUVO_TEST_EXTENSION_PATH, folders / "good/META-INF/TNE/lib.so");
    // The missing folder gives 1508 with no line before it, while the empty and the broken one
    // share one message. The good folder raises nothing and answers false, and the last line shows
    // that its id has not joined knownExtensions and is not loaded.
    EXPECT_EQ(app.run(40), (Lines{"none 1508",
                                  "missing 1508",
                                  "Could not read META-INF/TNE/extension.xml file under the given folder",
                                  "empty 1508",
                                  "Could not read META-INF/TNE/extension.xml file under the given folder",
                                  "broken 1508",
                                  "Provided extension.xml is for a different extension ID",
                                  "other 1508",
                                  "Could not retrieve native library or initializer names for this platform",
                                  "iosOnly 1508",
                                  "good false",
                                  "com.example.tester false"}));
}

// Creating the context has to answer null for a library path that climbs out of the folder, for an
// absolute path, for an initializer the library does not have, and for a link that leads outside.
TEST(ExtensionContext, ALibraryOutsideTheExtensionsFolderIsNeverOpened) {
    struct Case {
        const char* library;
        const char* initializer;
    };
    // The last case names the installed library correctly, so there it is the missing initializer
    // alone that makes the context null.
    for (const Case& c : {Case{"../../../../../../../../lib/libtester.so", "TesterInitialize"},
                          Case{"/lib/x86_64-linux-gnu/libc.so.6", "TesterInitialize"},
                          Case{"libtester.so", "NoSuchInitializer"}}) {
        ExtensionApp app("      trace(ExtensionContext.createExtensionContext('com.example.tester', 'main'));\n",
                         extensionDescriptor(c.library, c.initializer));
        Lines trace = app.run(40);
        // back() on an empty vector is undefined, so an empty trace has to end the test here. Only
        // the last line is compared, since the runtime may trace the reason for the failure before
        // the script's own line.
        ASSERT_FALSE(trace.empty()) << c.library;
        EXPECT_EQ(trace.back(), "null") << c.library;
    }
    // A link in the extension's folder that leads out is refused too.
    ExtensionApp linked("      trace(ExtensionContext.createExtensionContext('com.example.tester', 'main'));\n",
                        extensionDescriptor("libout.so"));
    fs::path tne = linked.dir() / "META-INF/TUVO/extensions" / kId / "META-INF/TNE/Linux-x86-64";
    fs::path outside = fs::temp_directory_path() / ("tuvo_extension_outside_" + std::to_string(::getpid()) + ".so");
    // The target is a copy of the working library, so the null expected below comes from where the
    // link leads and not from a file that could not be opened.
    fs::copy_file(tne / "libtester.so", outside, fs::copy_options::overwrite_existing);
    // The link gets the name the descriptor gives and lies in the platform's folder, so by its
    // path alone it looks like a file of the extension.
    fs::create_symlink(outside, tne / "libout.so");
    Lines trace = linked.run(40);
    // Removed before the checks, because a failing ASSERT returns from the test at once and would
    // leave the file behind in the temporary folder.
    fs::remove(outside);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "null");
}

}  // namespace
}  // namespace tuvo
