// System from script: the memory counters against the page heap and the
// kernel's own count, the clipboard setter and its refusals, collection
// requests, the XML tree's disposal, the switches, and exit with and
// without the environment that allows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "player/base/ParsedURL.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/text/EditCommands.h"
#include "vm/core/String.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class SystemMembers : public testing::LaunchedHost {
protected:
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.system.*;\nimport zarvel.errors.*;\n" + source);
    }
    static std::string attempt(const std::string& call) {
        return "try { " + call + "; trace('ok'); } catch (e:Error) { trace(e.errorID); }\n";
    }
};

// The kernel's count of the process's resident private memory.
double kernelPrivateBytes() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string name;
    double kib = 0, total = 0;
    while (rollup >> name) {
        if ((name == "Private_Clean:" || name == "Private_Dirty:") && rollup >> kib)
            total += kib;
    }
    return total * 1024;
}

TEST_F(SystemMembers, FixedAnswersAndSwitches) {
    EXPECT_EQ(run("trace(System.vmVersion, System.processCPUUsage, System.containsDebugInfo, System.input());\n"
                  "System.output('x'); System.error('y');\n"
                  "trace(System.ime == System.ime, System.ime is IME, IME.isSupported);\n"
                  "trace(System.useCodePage); System.useCodePage = true; trace(System.useCodePage);\n"
                  "System.useCodePage = false; trace(System.useCodePage);\n"
                  "System.pause(); System.resume();\n" +
                  attempt("new System()")),
              (Lines{"2.1 sec Quennel 0 false null", "true true false", "false", "true", "false", "2012"}));
    // Pausing and resuming are a debugger player's.
    EXPECT_FALSE(host->player()->lifecycle().isPaused());
    EXPECT_FALSE(String::poisonStrings());
    run("System.poisonStrings = true;\n");
    EXPECT_TRUE(String::poisonStrings());
    run("System.poisonStrings = false;\n");
    EXPECT_FALSE(String::poisonStrings());
}

// processCPUUsage answers the process's processor time per processor to
// content of the runtime maker's own site only: a remote root movie whose
// host lies under the maker's web domain. Any other root movie (another
// host, one that only ends in the same letters, local content) or a build
// that names no domain reads 0.
TEST_F(SystemMembers, ProcessorTimeIsToldToTheMakersSiteOnly) {
    CorePlayer* player = host->player();
    SecurityContext* root = player->contentContexts().rootContext();
    std::string kept = player->security().makerSiteDomain();
    struct Case {
        const char* domain;
        const char* rootUrl;
        bool told;
    };
    const Case cases[] = {
        {".example.test", "http://www.example.test/movie.swf", true},
        {".example.test", "https://CDN.Example.Test/movie.swf", true},
        {".example.test", "http://www.badexample.test.org/movie.swf", false},
        {".example.test", "http://notexample.test/movie.swf", false},
        {".example.test", "file:///tmp/www.example.test/movie.swf", false},
        {"", "http://www.example.test/movie.swf", false},
    };
    for (const Case& c : cases) {
        enterPlayer(player, [&] {
            ParsedURL parsed(c.rootUrl, nullptr, ParsedURL::Resolve::No);
            ContextLookup lookup;
            lookup.swfVersion = 30;
            lookup.isAs3 = true;
            lookup.requestType = kRequestMovie;
            player->contentContexts().setRootContext(player->security().contexts().findOrCreate(parsed, lookup));
        });
        player->security().setMakerSiteDomain(c.domain);
        EXPECT_EQ(player->security().isMakerSiteContent(), c.told) << c.rootUrl;
        Lines seen = run("trace(System.processCPUUsage > 0, System.processCPUUsage < 1e6);\n");
        EXPECT_EQ(seen, (Lines{c.told ? "true true" : "false true"})) << c.domain << " " << c.rootUrl;
    }
    player->contentContexts().setRootContext(root);
    player->security().setMakerSiteDomain(kept);
}

// The heap's pages in use and free, in bytes; the process's private
// resident memory as the kernel counts it. The kernel is read after the
// run, which may have let megabytes go in between (its teardown, another
// thread of the process): of three runs one must agree within 10%, which a
// counter of the wrong memory or in the wrong unit never does.
TEST_F(SystemMembers, MemoryCountersMatchTheHeapAndTheKernel) {
    std::string readings;
    bool agreed = false;
    for (int attempt = 0; attempt < 3 && !agreed; ++attempt) {
        Lines out = run("trace(System.totalMemoryNumber); trace(System.totalMemory); trace(System.freeMemory);\n"
                        "trace(System.privateMemory);\n");
        ASSERT_EQ(out.size(), 4u);
        double total = std::stod(out[0]), free = std::stod(out[2]), priv = std::stod(out[3]);
        double inUse = double(gPageHeap->pagesInUse) * 4096, freeNow = double(gPageHeap->freePagesCount()) * 4096;
        EXPECT_EQ(std::stod(out[1]), total);
        EXPECT_NEAR(total, inUse, 4 << 20);
        EXPECT_NEAR(free, freeNow, 4 << 20);
        EXPECT_GT(total, 0);
        double kernel = kernelPrivateBytes();
        agreed = std::abs(priv - kernel) <= kernel * 0.1;
        readings += " " + std::to_string(int64_t(priv)) + "/" + std::to_string(int64_t(kernel));
    }
    EXPECT_TRUE(agreed) << "privateMemory/kernel:" << readings;
}

// Application content may set the clipboard; remote content only while it
// handles the user's input. A worker's call would not reach it.
TEST_F(SystemMembers, SetClipboardPutsTextWhereTextFieldsPaste) {
    EXPECT_EQ(run(attempt("System.setClipboard(null)") + "System.setClipboard('h\\u00e9llo');\n"), Lines{"2007"});
    ASSERT_NE(textClipboard(), nullptr);
    EXPECT_EQ(textClipboard()->text(), u"h\u00e9llo");
    ASSERT_NE(host->createMovieSecurityContext("http://example.test/movie.swf"), nullptr);
    EXPECT_EQ(run(attempt("System.setClipboard('other')")), Lines{"2176"});
    EXPECT_EQ(textClipboard()->text(), u"h\u00e9llo");
}

// Counts the collector's sweeps.
class SweepCounter : public GCObserver {
public:
    explicit SweepCounter(GC* gc) : GCObserver(gc) {}
    void presweep() override { sweeps += 1; }
    int sweeps = 0;
};

// gc asks for a collection at the heap's next housekeeping (the run's
// leave); remote content's request does nothing. An imminence above 1
// counts as 1: no collection is forced.
TEST_F(SystemMembers, CollectionRequests) {
    GC* gc = host->player()->collector();
    SweepCounter counter(gc);
    run("System.gc();\n");
    EXPECT_GE(counter.sweeps, 1);
    counter.sweeps = 0;
    run("System.pauseForGCIfCollectionImminent(5);\n");
    EXPECT_EQ(counter.sweeps, 0);
    ASSERT_NE(host->createMovieSecurityContext("http://example.test/movie.swf"), nullptr);
    run("System.gc();\n");
    EXPECT_EQ(counter.sweeps, 0);
}

// The tree comes apart; the nodes stay usable objects, never freed under
// script's hands.
TEST_F(SystemMembers, DisposeXmlDetachesTheTree) {
    EXPECT_EQ(run("var x:XML = <a><b><c/></b><d>text</d></a>;\n"
                  "var b:XML = x.b[0]; var c:XML = b.c[0];\n"
                  "System.disposeXML(null);\n"
                  "System.disposeXML(x);\n"
                  "trace(x.children().length(), b.parent() === undefined, b.children().length(),\n"
                  "      c.parent() === undefined, c.name());\n"),
              (Lines{"0 true 0 true c"}));
}

TEST_F(SystemMembers, ExitIsRefusedWithoutTheEnvironment) {
    unsetenv("ZARVEL_ENABLE_EXIT");
    EXPECT_EQ(run("try { System.exit(3); } catch (e:SecurityError) { trace(e.errorID, e.message); }\n"),
              Lines{"2018 Error #2018"});
}

TEST_F(SystemMembers, ExitLeavesTheProcessWhereTheEnvironmentAllowsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ZARVEL_ENABLE_EXIT", "", 1);
            run("System.exit(3); trace('after');\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace tuvo
