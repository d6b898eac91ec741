// The configuration files: the line grammar, the key tables (longest key
// first), the value readers and the decoding of the file's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "player/core/ConfigFiles.h"
#include "player/core/CoreGlobals.h"
#include "player/core/tests/MemoryFileSystem.h"

namespace tuvo {
namespace {

// Applies lines as one kvs.cfg / kv.cfg / oem.cfg text to fresh settings.
CoreSettings apply(ConfigLineHandler handler, const std::string& text) {
    testing::MemoryFileSystem files;
    // The globals are never acquired, so no configuration file is read and the settings start from
    // their defaults; only the lines in the text change them. The result is a copy, since the
    // globals go away on return.
    CoreGlobals globals(&files, DebuggerMode::On, HeapOwnership::Shared);
    scanConfigLines(text.data(), text.size(), handler, &globals);
    return globals.settings();
}

TEST(ConfigFiles, KeyLinesAndComments) {
    const struct {
        const char* text;
        // Untouched settings hold 100, so a row expecting 0 shows that the key matched and its
        // value read as 0, while a row expecting 100 shows that the line set nothing.
        int32_t maxWarnings;
    } kCases[] = {
        {"maxwarnings = 20", 20},
        {"MaxWarnings==20", 20},
        {"   MaxWarnings 20", 20},
        {"MaxWarningsX=5", 0},          // the key matches; the value meets X
        {"# MaxWarnings=5", 100},       // a comment
        {"5MaxWarnings=5", 5},          // leading digits are passed over
        {"MaxWarnings=\n7", 0},         // a value stops at its line's end
        {"MaxWarnings=99999999999", 2147483647},  // saturates
        {"MaxWarnings=-99999999999", -2147483647 - 1},
        {"\r\n\r\n\tMaxWarnings=3\r\n", 3},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(apply(applyDebugConfigLine, c.text).maxWarnings, c.maxWarnings) << c.text;
}

// Keys match by prefix, so PolicyFileLog also fits the start of PolicyFileLogAppend. Tried first,
// the shorter key would take the line; the checks that the other flag stays off catch that.
TEST(ConfigFiles, LongestKeyWins) {
    CoreSettings a = apply(applyDebugConfigLine, "PolicyFileLogAppend=1");
    EXPECT_TRUE(a.policyFileLogAppend);
    EXPECT_FALSE(a.policyFileLog);
    CoreSettings b = apply(applyDebugConfigLine, "PolicyFileLog=1");
    EXPECT_TRUE(b.policyFileLog);
    EXPECT_FALSE(b.policyFileLogAppend);
}

TEST(ConfigFiles, ValueReaders) {
    // The word True leaves the flag off, while text after yes does not spoil it.
    EXPECT_FALSE(apply(applyDebugConfigLine, "AS3Sampling=True").as3Sampling);
    EXPECT_TRUE(apply(applyDebugConfigLine, "AS3Sampling=yes please").as3Sampling);
    // A name containing a slash is refused whole, not cut down to its last part: a/b.txt gives an
    // empty name, not b.txt.
    EXPECT_EQ(apply(applyDebugConfigLine, "TraceOutputFileName=../x.txt").traceOutputFileName, "");
    EXPECT_EQ(apply(applyDebugConfigLine, "TraceOutputFileName=a/b.txt").traceOutputFileName, "");
    EXPECT_EQ(apply(applyDebugConfigLine, "TraceOutputFileName=trace_1.log").traceOutputFileName, "trace_1.log");
    EXPECT_EQ(apply(applyDebugConfigLine, "RUZShowFontFallbackColor=00ff00").showFontFallbackColor, 0x00ff00);
    EXPECT_EQ(apply(applySystemConfigLine, "ScriptStuckTimeout=15").scriptStuckTimeoutMs, 15000);
    // Seconds are held between 1 and 30 before they count as milliseconds: 0 becomes 1000, 45
    // becomes 30000, and 12 passes through as 12000.
    EXPECT_EQ(apply(applySystemConfigLine, "NetworkRequestTimeout=0").networkRequestTimeoutMs, 1000);
    EXPECT_EQ(apply(applySystemConfigLine, "NetworkRequestTimeout=45").networkRequestTimeoutMs, 30000);
    EXPECT_EQ(apply(applySystemConfigLine, "NetworkRequestTimeout=12").networkRequestTimeoutMs, 12000);
    EXPECT_EQ(apply(applySystemConfigLine, "TimerJitterMicroseconds=-1").timerJitterMicroseconds, 1000);
    // The stored value is not the number written: 1 is kept as 3, and 7 ends as 0.
    EXPECT_EQ(apply(applySystemConfigLine, "LegacyDomainMatching=7").legacyDomainMatching, 0);
    EXPECT_EQ(apply(applySystemConfigLine, "LegacyDomainMatching=1").legacyDomainMatching, 3);
    EXPECT_EQ(apply(applySystemConfigLine, "RTMFPTURNProxy = relay:3478   ").rtmfpTurnProxy, "relay:3478");
    // The flag records that the key was given even when trimming leaves no text, which the empty
    // string alone could not show.
    CoreSettings empty = apply(applySystemConfigLine, "RTMFPTURNProxy =   ");
    EXPECT_TRUE(empty.rtmfpTurnProxySet);
    EXPECT_EQ(empty.rtmfpTurnProxy, "");
    // The number is read as decimal, so 0x1ff stops at the x and gives 0. 511 needs nine bits, and
    // what is kept fits in eight: 255.
    EXPECT_EQ(apply(applySystemConfigLine, "EnableFileLogging=0x1ff").enableFileLogging, 0u);
    EXPECT_EQ(apply(applySystemConfigLine, "EnableFileLogging=511").enableFileLogging, 0xFFu);
    // Both lines must be in one text, because each call to apply starts from fresh settings. A
    // repeated list key adds an entry at the front, so the later b.org leads.
    CoreSettings lists = apply(applySystemConfigLine, "FileUploadEnabledDomain=a.org\nFileUploadEnabledDomain=b.org");
    EXPECT_EQ(lists.fileUploadEnabledDomain, (std::vector<std::string>{"b.org", "a.org"}));
    EXPECT_EQ(apply(applySystemConfigLine, "SettingsHost=evil.example.com").settingsHost, "");
    EXPECT_EQ(apply(applySystemConfigLine, "SettingsHost=eu.settings.tuvo-runtime.invalid").settingsHost,
              "eu.settings.tuvo-runtime.invalid");
}

// Heap limits from oem.cfg: megabytes times 256 pages; values beyond 12
// bits are clamped (and reported), not masked.
TEST(ConfigFiles, HeapLimitsAreClamped) {
    EXPECT_EQ(apply(applyOemConfigLine, "HeapSoftLimit=0").heapSoftLimitPages, 0u);
    EXPECT_EQ(apply(applyOemConfigLine, "HeapSoftLimit=100").heapSoftLimitPages, 25600u);
    // A 12-bit mask would turn 4097 into 1 and give 256 pages; the clamp gives 4095 * 256 =
    // 1048320.
    EXPECT_EQ(apply(applyOemConfigLine, "HeapSoftLimit=4097").heapSoftLimitPages, 4095u * 256u);
    EXPECT_EQ(apply(applyOemConfigLine, "HeapHardLimit=-3").heapHardLimitPages, 0u);
    // A repeated single-valued key does not add up as the domain lists do: 40 and then 30 ends as
    // 30.
    EXPECT_EQ(apply(applyOemConfigLine, "AssetCacheSize=40\nAssetCacheSize=30").assetCacheSize, 30);
    EXPECT_EQ(apply(applyOemConfigLine, "GPUMinSizePixels=-5").gpuMinSizePixels, 0);
}

// The files as read at the first acquisition: UTF-8 with its mark, UTF-16
// in both byte orders, kv.cfg only in debugger mode.
TEST(ConfigFiles, FilesInEveryEncoding) {
    const std::string line = "MaxWarnings=42\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char c : line) {
        le += c;
        // Each ASCII character becomes a 16-bit unit with a zero byte, after it in little-endian
        // and before it in big-endian order. The zero is added as a char, since appending the
        // literal "\0" would add nothing.
        le += '\0';
        be += '\0';
        be += c;
    }
    for (const std::string& text : {std::string("\xEF\xBB\xBF") + line, le, be, line}) {
        testing::MemoryFileSystem files;
        files.files["/bundle/kv.cfg"] = text;
        // New globals for each encoding keep a 42 read from one text from hiding a failure in the
        // next.
        CoreGlobals globals(&files, DebuggerMode::On, HeapOwnership::Shared);
        globals.acquire();
        EXPECT_EQ(globals.settings().maxWarnings, 42);
        globals.release();
    }
    testing::MemoryFileSystem files;
    files.files["/bundle/kv.cfg"] = line;
    CoreGlobals notDebugging(&files, DebuggerMode::Off, HeapOwnership::Shared);
    notDebugging.acquire();
    // The same line gave 42 above; here the default of 100 stays.
    EXPECT_EQ(notDebugging.settings().maxWarnings, 100);
    notDebugging.release();
}

TEST(ConfigFiles, JitterExemptions) {
    testing::MemoryFileSystem files;
    files.files["/bundle/kvs.cfg"] = "TimerJitterMicroseconds=300\nInsecureJitterDisabledDomain=*.example.org\n";
    CoreGlobals g(&files, DebuggerMode::Off, HeapOwnership::Shared);
    g.acquire();
    EXPECT_EQ(timerJitterFor(&g, nullptr), 300);
    EXPECT_EQ(timerJitterFor(&g, "http://www.example.org/a.swf"), 0);
    EXPECT_EQ(timerJitterFor(&g, "http://example.com/a.swf"), 300);
    // Event jitter does not follow the timer's setting of 300.
    EXPECT_EQ(eventJitterFor(&g, nullptr), 0);
    g.release();
}

// A trace file that cannot be opened (here its folder does not exist)
// leaves standard error as it was, open and writable.
TEST(ConfigFiles, ATraceFileThatCannotBeOpenedKeepsStandardError) {
    testing::MemoryFileSystem files;
    files.files["/cfg/kv.cfg"] = "TraceOutputFileEnable=1\nTraceOutputFileName=trace.log\n";
    CoreGlobals globals(&files, DebuggerMode::On, HeapOwnership::Shared);
    readDebugConfig(&globals, &files, "/cfg");
    // Without this check the test could pass because the configuration was never read and no trace
    // file was ever tried.
    ASSERT_TRUE(globals.settings().traceOutputFileEnable);
    EXPECT_GE(std::fputs("standard error still open\n", stderr), 0);
    // A buffered write can succeed and fail only when flushed, so both results are checked.
    EXPECT_EQ(std::fflush(stderr), 0);
}

}  // namespace
}  // namespace tuvo
