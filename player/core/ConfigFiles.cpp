/*
 * Turns line-based "key = value" texts into fields of CoreSettings, and reads lists of trusted
 * paths. readConfigFile loads a text and scanConfigLines hands its lines to one of three handlers,
 * which find the key in a table and switch on its index, reading the value with the configRead
 * functions. Lines are not cut out or terminated, so the readers get the whole text with its
 * length and stop at the line's end themselves. Settings persist in CoreGlobals, so a later line
 * or file adds to or replaces what an earlier one left. The last functions answer questions from
 * those settings for a URL or host.
 */
#include "player/core/ConfigFiles.h"

#include <climits>
#include <cstring>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/base/PathCanonical.h"
#include "player/base/PlatformFileSystem.h"
#include "player/base/ZarvelString.h"
#include "player/core/CoreGlobals.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == 0; }

// The end of the text: length, or the first NUL before it.
const char* textEnd(const char* text, size_t length) {
    // A NUL ends the text even when length says more follows, so later bytes are not seen by the
    // scanner or the value readers.
    const void* nul = std::memchr(text, 0, length);
    return nul ? static_cast<const char*>(nul) : text + length;
}

// The value's start behind the separator (blanks and '=' in any order),
// never past the end.
const char* skipSeparator(const char* value, const char* end) {
    // Line ends are not skipped, so a key with nothing behind it yields an empty value instead of
    // taking the next line's text.
    while (value < end && (*value == ' ' || *value == '\t' || *value == '='))
        ++value;
    return value;
}

// The value up to the end of its line.
std::string lineValue(const char* value, const char* text, size_t length) {
    const char* end = textEnd(text, length);
    const char* p = skipSeparator(value, end);
    const char* q = p;
    while (q < end && !isLineEnd(*q))
        ++q;
    return std::string(p, q);
}

// Digits of a radix with an optional sign, saturating at the 32-bit range;
// no digit gives 0.
int32_t saturatingParse(const std::string& text, int radix) {
    // Parsing stops at the first character that is no digit of the radix, so "12abc" gives 12, and
    // "0x1F" in radix 16 gives 0 because it stops at the x.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        int d = -1;
        char c = text[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            break;
        v = v * radix + d;
        // The magnitude is held at 2147483648, one above INT32_MAX, so that the lowest negative
        // value can still be formed. "-3000000000" ends as -2147483648 and "3000000000" as
        // 2147483647. Clamping at each digit also keeps the 64-bit product from overflowing,
        // however long the number.
        if (v > int64_t(INT32_MAX) + 1)
            v = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        v = INT32_MAX;
    return int32_t(v);
}

// The longest key of a table that the line begins with (ASCII case
// ignored), or -1: a key that begins another key never takes its lines.
int32_t matchKey(const char* line, const char* end, const char* const* keys, size_t count) {
    int32_t best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t n = std::strlen(keys[i]);
        // The length test keeps the comparison inside the text on a last, short line. The second
        // test makes the longest match win whatever the table order: "PolicyFileLogAppend=1"
        // begins with both PolicyFileLog (13 characters) and PolicyFileLogAppend (19), and the
        // latter is kept.
        if (size_t(end - line) < n || n <= bestLength)
            continue;
        if (compareNoCaseAsciiN(line, keys[i], n) == 0) {
            best = int32_t(i);
            bestLength = n;
        }
    }
    return best;
}

struct LineContext {
    CoreGlobals* globals;
    const char* text;
    size_t length;
};

bool validTraceFileName(const std::string& name) {
    // A slash is not among the accepted characters either, so the name stays a single component
    // when pathIn joins it to the log directory.
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != '_')
            return false;
    return true;
}

bool validSettingsHost(const std::string& host) {
    if (host.empty())
        return false;
    // The accepted characters leave no room for a port, a path or a user part, so what passes is a
    // bare host name.
    for (char c : host)
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    for (const char* domain : kSettingsDomains) {
        size_t n = std::strlen(domain);
        if (host.size() >= n && compareNoCaseAscii(host.c_str() + host.size() - n, domain) == 0)
            return true;
    }
    return false;
}

// Megabytes from oem.cfg to heap pages: at most 4095 MB (larger values are
// clamped and reported), 256 pages per megabyte; 0 keeps the heap's limit.
uint32_t heapLimitPages(CoreGlobals* g, const char* key, int32_t megabytes) {
    // Callers treat a result of 0 as "no limit given" and leave both the setting and the heap as
    // they are.
    if (megabytes < 0) {
        g->reportError("%s=%d is negative; the heap keeps its own limit\n", key, megabytes);
        return 0;
    }
    if (megabytes > 4095) {
        g->reportError("%s=%d clamped to 4095 MB\n", key, megabytes);
        megabytes = 4095;
    }
    // 64 MB become 16384 pages. The clamp bounds the product at 4095 * 256 = 1048320, so it cannot
    // overflow 32 bits.
    return uint32_t(megabytes) * 256u;
}

}  // namespace

// Calls the handler at the first letter found on a line; blanks and other characters before it are
// stepped over one by one. A line whose first letter or '#' is a '#' is skipped whole. The handler
// runs before the rest of the line is passed, and has no way to stop the scan. A null text is an
// empty one.
void scanConfigLines(const char* text, size_t length, ConfigLineHandler handler, void* context) {
    if (!text)
        return;
    const char* end = textEnd(text, length);
    const char* p = text;
    while (p < end) {
        if (*p == '#' || isLetter(*p)) {
            if (*p != '#')
                handler(context, p, text, length);
            // Moving to the line's end keeps letters inside the value from being taken for the
            // start of another key. With CR LF, the LF left over is stepped over as an ordinary
            // character.
            while (p < end && *p != '\r' && *p != '\n')
                ++p;
            if (p < end)
                ++p;  // a skipped line ends after its first CR or LF
            continue;
        }
        ++p;
    }
}

int32_t configReadInt(const char* value, const char* text, size_t length) {
    return saturatingParse(lineValue(value, text, length), 10);
}

// The sign and saturation rules are those of the decimal reader, so "FF" gives 255 and "FFFFFFFF"
// gives 2147483647 rather than -1.
int32_t configReadHex(const char* value, const char* text, size_t length) {
    return saturatingParse(lineValue(value, text, length), 16);
}

bool configReadBool(const char* value, const char* text, size_t length) {
    std::string v = lineValue(value, text, length);
    // Only the beginning is compared, and with case: "1", "10", "true" and "yes" are true, while
    // "True", "on" and an empty value are false.
    return v.rfind("1", 0) == 0 || v.rfind("true", 0) == 0 || v.rfind("yes", 0) == 0;
}

// Returns a new C string the caller owns; the handlers hold it in an OwnedCString. Trailing spaces
// are cut, inner ones stay, so a path or message may contain them.
char* configReadString(const char* value, const char* text, size_t length) {
    std::string v = lineValue(value, text, length);
    while (!v.empty() && v.back() == ' ')
        v.pop_back();
    return copyBytesToCString(v.data(), v.size());
}

uint32_t configReadVerbose(const char* value, const char* text, size_t length) {
    // A value that reads as true switches on all bits at once; otherwise the value is taken as a
    // list of names. "parse,verify" gives kVerboseParse | kVerboseVerify.
    if (configReadBool(value, text, length))
        return 0xFFFFFFFFu;
    // The VM's switch names, separated by commas or blanks; unknown names
    // are passed over.
    static const struct {
        const char* name;
        uint32_t bit;
    } kNames[] = {{"parse", kVerboseParse},       {"verify", kVerboseVerify},         {"interp", kVerboseInterp},
                  {"traits", kVerboseTraits},     {"builtins", kVerboseBuiltins},     {"execpolicy", kVerboseExecPolicy},
                  {"regexp", kVerboseRegExp}};
    std::string v = lineValue(value, text, length);
    uint32_t mask = 0;
    size_t start = 0;
    while (start < v.size()) {
        // Two separators in a row, as in "parse, verify", produce an empty word between them,
        // which matches no name and adds no bit.
        size_t end = v.find_first_of(", \t", start);
        std::string word = v.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (const auto& n : kNames)
            if (equalsNoCaseAscii(word.c_str(), n.name))
                mask |= n.bit;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return mask;
}

// Line handler for kv.cfg; context must be the CoreGlobals whose settings are filled. The position
// of a key in kKeys is its case number below, so a key inserted in the middle shifts the cases
// after it, while one added at the end does not.
void applyDebugConfigLine(void* context, const char* line, const char* text, size_t length) {
    static const char* const kKeys[] = {
        "PolicyFileLog",         "PolicyFileLogAppend",         "ErrorReportingEnable",
        "SecurityDialogReportingEnable", "TraceOutputFileEnable", "TraceOutputFileName",
        "TraceOutputBuffered",   "MaxWarnings",                 "AS3Trace",
        "GCStats",               "AS3Sampling",                 "AS3AutoStartSampling",
        "AS3AllocationTracking", "EnableIncrementalValidation", "DisableIncrementalGC",
        "DisableDRC",            "EnableLeakFile",              "UseBrokerProcess",
        "DisableMulticoreRenderer", "PreloadSwf",               "SuppressDebuggerExceptionDialogs",
        "RUZShowFontFallbackEnable", "RUZShowFontFallbackColor"};
    auto* g = static_cast<CoreGlobals*>(context);
    CoreSettings& s = g->settings();
    const char* end = textEnd(text, length);
    int32_t k = matchKey(line, end, kKeys, sizeof kKeys / sizeof kKeys[0]);
    // Unknown keys are passed over without a report, so a file may hold keys this table lacks.
    if (k < 0)
        return;
    const char* v = line + std::strlen(kKeys[k]);
    auto b = [&] { return configReadBool(v, text, length); };
    auto i = [&] { return configReadInt(v, text, length); };
    switch (k) {
    case 0: s.policyFileLog = b(); break;
    case 1: s.policyFileLogAppend = b(); break;
    case 2: s.errorReportingEnable = b(); break;
    case 3: s.securityDialogReportingEnable = b(); break;
    case 4: s.traceOutputFileEnable = b(); break;
    case 5: {
        OwnedCString name(configReadString(v, text, length));
        // A refused name leaves the earlier one in place; if that is empty, readDebugConfig falls
        // back to its default file name.
        if (validTraceFileName(name.get()))
            s.traceOutputFileName = name.get();
        break;
    }
    case 6: s.traceOutputBuffered = b(); break;
    case 7: s.maxWarnings = i(); break;
    case 8: s.as3Trace = i(); break;
    case 9: s.gcStats = b(); break;
    case 10: s.as3Sampling = b(); break;
    case 11: s.as3AutoStartSampling = b(); break;
    case 12: s.as3AllocationTracking = b(); break;
    case 13: s.enableIncrementalValidation = b(); break;
    // The key says "Disable" while the setting says enabled, hence the negation here and for the
    // reference counting below.
    case 14: s.incrementalGC = !b(); break;
    case 15: s.deferredRefCounting = !b(); break;
    case 16: s.enableLeakFile = b(); break;
    case 17: s.useBrokerProcess = i(); break;
    case 18: s.disableMulticoreRenderer = b(); break;
    case 19: {
        OwnedCString path(configReadString(v, text, length));
        // Inserted at the front, so the list runs from the last line read to the first: lines A
        // then B give B, A.
        s.preloadSwf.insert(s.preloadSwf.begin(), path.get());
        break;
    }
    case 20: s.suppressDebuggerExceptionDialogs = b(); break;
    case 21: s.showFontFallbackEnable = b(); break;
    case 22: s.showFontFallbackColor = configReadHex(v, text, length); break;
    }
}

// Line handler for oem.cfg, built like the debug one: context is the CoreGlobals and the case
// numbers are positions in kKeys.
void applyOemConfigLine(void* context, const char* line, const char* text, size_t length) {
    static const char* const kKeys[] = {"ScreenDPI",        "HeapSoftLimit",      "HeapHardLimit",
                                        "AssetCacheSize",   "AdaptRateEnable",    "AdaptRateMinRender",
                                        "AdaptRateTrigger", "AdaptRateMax",       "GPUMinSizePixels",
                                        "FullScreenExitMessage"};
    auto* g = static_cast<CoreGlobals*>(context);
    CoreSettings& s = g->settings();
    const char* end = textEnd(text, length);
    int32_t k = matchKey(line, end, kKeys, sizeof kKeys / sizeof kKeys[0]);
    if (k < 0)
        return;  // the device services would take it; nothing here does
    const char* v = line + std::strlen(kKeys[k]);
    auto i = [&] { return configReadInt(v, text, length); };
    switch (k) {
    case 0: s.screenDpi = i(); break;
    case 1:
    case 2: {
        uint32_t pages = heapLimitPages(g, kKeys[k], i());
        // The limit is kept in the settings and also written into the running heap when there is
        // one. Without a heap yet, the setting alone holds it.
        if (pages) {
            (k == 1 ? s.heapSoftLimitPages : s.heapHardLimitPages) = pages;
            if (PageHeap* heap = gPageHeap) {
                if (k == 1)
                    heap->mutableConfig().heapSoftLimit = pages;
                else
                    heap->mutableConfig().heapLimit = pages;
            }
        }
        break;
    }
    case 3: {
        int32_t size = i();
        // The smallest size wins here, also against one set by the system configuration before:
        // with 20 already set, 30 is ignored and 10 is taken. The flag is needed because a first
        // value must be accepted whatever the field held.
        if (!s.assetCacheSizeSet || size < s.assetCacheSize)
            s.assetCacheSize = size;
        s.assetCacheSizeSet = true;
        break;
    }
    case 4: s.adaptRateEnable = configReadBool(v, text, length); break;
    case 5: s.adaptRateMinRender = i(); break;
    case 6: s.adaptRateTrigger = i(); break;
    case 7: s.adaptRateMax = i(); break;
    case 8: {
        int32_t n = i();
        // A negative count of pixels becomes 0.
        s.gpuMinSizePixels = n < 0 ? 0 : n;
        break;
    }
    case 9: {
        OwnedCString m(configReadString(v, text, length));
        s.fullScreenExitMessage = m.get();
        // The flag tells an empty message that was configured from one that was never given.
        s.fullScreenExitMessageSet = true;
        break;
    }
    }
}

// Line handler for kvs.cfg. Repeated keys behave in three ways: plain settings keep the last line,
// domain lists gather the lines, and two of the product strings are built up by appending. context
// is the CoreGlobals.
void applySystemConfigLine(void* context, const char* line, const char* text, size_t length) {
    static const char* const kKeys[] = {
        "SettingsHost", "AVHardwareDisable", "LocalFileReadDisable", "AVHardwareEnabledDomain", "RTMFPP2PDisable",
        "RTMFPTURNProxy", "RTMFPGroupsDisable", "HLSSecurityRestrictionDisable", "MuteAccelerometer",
        "DisableSockets", "EnableSocketsTo", "FileUploadDisable", "FileDownloadDisable", "FileUploadEnabledDomain",
        "FileDownloadEnabledDomain", "AutoUpdateDisable", "AutoUpdateEnableForPreRelease",
        "AutoUpdateEnableForInternalSAU", "SilentAutoUpdateServerDomain", "AutoUpdateInterval",
        "AutoUpdateVersionUrl", "ProductDisabled", "ProductDownloadBaseUrl", "LocalStorageLimit",
        "LegacyDomainMatching", "FullScreenDisable", "FullScreenInteractiveDisable", "OverrideUserInvokedActions",
        "EnableInsecureActiveXMhtmlSupport", "EnableInsecureActiveXNavigateToURL", "LocalFileLegacyAction",
        "AllowUserLocalTrust", "Convert8kAnd16kAudio", "FullFramerateWhenInvisible", "CacheSizeBindings",
        "CacheSizeMethods", "CacheSizeMetadata", "EnableIncrementalValidation", "DisableIncrementalGC", "DisableDRC",
        "ThirdPartyStorage", "ScriptStuckTimeout", "DisableDeviceFontEnumeration", "AS3JIT", "GCOption",
        "AS3Verbose", "TimerJitterMicroseconds", "EventJitterMicroseconds", "InsecureJitterDisabledDomain",
        "DisableRAZ1Loading", "AssetCacheSize", "OverrideGPUValidation", "DisableHardwareAcceleration",
        "EnableFileLogging", "LimitFramerate", "PreloadRobotSwf", "NetworkRequestTimeout", "DisableHWVideoPlanes",
        "enableSSLv3", "TrustedCertificatesFile"};
    // Guards the count alone: a key added without adjusting this number fails to build, but two
    // keys that swap places still compile and would swap their cases' meaning.
    static_assert(sizeof kKeys / sizeof kKeys[0] == 60);
    auto* g = static_cast<CoreGlobals*>(context);
    CoreSettings& s = g->settings();
    const char* end = textEnd(text, length);
    int32_t k = matchKey(line, end, kKeys, sizeof kKeys / sizeof kKeys[0]);
    if (k < 0)
        return;
    const char* v = line + std::strlen(kKeys[k]);
    auto b = [&] { return configReadBool(v, text, length); };
    auto i = [&] { return configReadInt(v, text, length); };
    auto str = [&] {
        OwnedCString value(configReadString(v, text, length));
        return std::string(value.get());
    };
    // New entries go to the front, so the last line of the file comes first in the list.
    auto addToList = [&](std::vector<std::string>& list) { list.insert(list.begin(), str()); };
    auto capJitter = [&] {
        // The unsigned cast folds negative values into the cap: -1 becomes 4294967295 and then
        // 1000, the same as any value above 1000. 250 stays 250.
        uint32_t n = uint32_t(i());
        return int32_t(n > 1000u ? 1000u : n);
    };
    switch (k) {
    case 0: {
        std::string host = str();
        // A host that fails the check leaves the earlier setting untouched.
        if (validSettingsHost(host))
            s.settingsHost = host;
        break;
    }
    case 1: s.avHardwareDisable = b(); break;
    case 2: s.localFileReadDisable = b(); break;
    case 3: addToList(s.avHardwareEnabledDomain); break;
    case 4: s.rtmfpP2PDisable = b(); break;
    case 5:
        // The string is stored even when empty; the flag beside it records that the key was
        // present.
        s.rtmfpTurnProxy = str();
        s.rtmfpTurnProxySet = true;
        break;
    case 6: s.rtmfpGroupsDisable = b(); break;
    case 7: s.hlsSecurityRestrictionDisable = b(); break;
    case 8: s.muteAccelerometer = b() ? 1 : 0; break;
    case 9: s.disableSockets = b(); break;
    case 10: addToList(s.enableSocketsTo); break;
    case 11: s.fileUploadDisable = b(); break;
    case 12: s.fileDownloadDisable = b(); break;
    case 13: addToList(s.fileUploadEnabledDomain); break;
    case 14: addToList(s.fileDownloadEnabledDomain); break;
    case 15: s.autoUpdateDisable = b(); break;
    case 16: s.autoUpdateEnableForPreRelease = b(); break;
    case 17: s.autoUpdateEnableForInternalSAU = b(); break;
    case 18: s.silentAutoUpdateServerDomain = true; break;
    case 19: s.autoUpdateInterval = i(); break;
    case 20: s.autoUpdateVersionUrl = str(); break;
    case 21: {
        std::string value = str();
        // Lower-cased by hand for ASCII letters only, so the result does not depend on the locale.
        // Several lines join with commas: "A" then "B" gives "a,b".
        for (char& c : value)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        if (!s.productDisabled.empty())
            s.productDisabled += ",";
        s.productDisabled += value;
        break;
    }
    case 22: {
        std::string value = str();
        // The first value gets a "[default]" tag when it has no bracket of its own; later ones are
        // appended as they are. "http" followed by "[x]ftp" gives "[default]http[x]ftp".
        if (s.productDownloadBaseUrl.empty() && value.find('[') == std::string::npos)
            value = "[default]" + value;
        s.productDownloadBaseUrl += value;
        break;
    }
    case 23: {
        // As unsigned, a negative number is far above 5, so one comparison accepts 0 to 5 and
        // leaves the setting alone for everything else.
        uint32_t n = uint32_t(i());
        if (n <= 5)
            s.localStorageLimit = int32_t(n);
        break;
    }
    case 24: {
        int32_t n = i();
        // 1 is stored as 3 and 0 as 2; other numbers change nothing. A value without digits reads
        // as 0 and so stores 2.
        if (n == 1)
            s.legacyDomainMatching = 3;
        else if (n == 0)
            s.legacyDomainMatching = 2;
        break;
    }
    case 25: s.fullScreenDisable = b(); break;
    case 26: s.fullScreenInteractiveDisable = b(); break;
    case 27: s.overrideUserInvokedActions = b(); break;
    case 28: s.enableInsecureActiveXMhtmlSupport = b(); break;
    case 29: s.enableInsecureActiveXNavigateToURL = b(); break;
    case 30: s.localFileLegacyAction = b() ? 3 : 2; break;
    case 31: s.allowUserLocalTrust = b(); break;
    case 32: s.convert8kAnd16kAudio = b(); break;
    case 33: s.fullFramerateWhenInvisible = b(); break;
    case 34: s.cacheSizeBindings = uint16_t(i()); break;
    case 35: s.cacheSizeMethods = uint16_t(i()); break;
    case 36: s.cacheSizeMetadata = uint16_t(i()); break;
    case 37: s.enableIncrementalValidation = b(); break;
    case 38: s.incrementalGC = !b(); break;
    case 39: s.deferredRefCounting = !b(); break;
    case 40: s.thirdPartyStorage = b() ? 1 : 2; break;
    case 41: {
        // Seconds to milliseconds in 64 bits, since the product may leave the 32-bit range:
        // 3000000 s would be 3000000000 ms and is stored as 2147483647. Negative values are
        // clamped at the other end in the same way.
        int64_t ms = int64_t(i()) * 1000;
        s.scriptStuckTimeoutMs = int32_t(ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : ms);
        break;
    }
    case 42: s.disableDeviceFontEnumeration = b(); break;
    case 43: {
        int32_t n = i();
        // The numbers are remapped: 2 is stored as 1, 0 as 2, and any other value, 1 included, as
        // 0.
        s.as3Jit = n == 2 ? 1 : n == 0 ? 2 : 0;
        break;
    }
    case 44: s.gcOption = str(); break;
    case 45: s.as3Verbose = configReadVerbose(v, text, length); break;
    case 46: s.timerJitterMicroseconds = capJitter(); break;
    case 47: s.eventJitterMicroseconds = capJitter(); break;
    case 48: addToList(s.insecureJitterDisabledDomain); break;
    case 49: s.disableRaz1Loading = b() ? 1 : 2; break;
    case 50:
        // Replaces the size without comparing, unlike the oem.cfg handler. The flag set here makes
        // an oem.cfg read afterwards able to lower the size but not raise it.
        s.assetCacheSize = i();
        s.assetCacheSizeSet = true;
        break;
    case 51: s.overrideGpuValidation = b(); break;
    case 52: s.disableHardwareAcceleration = b(); break;
    // Bit 0x100 is cleared whatever the file says: 257 is stored as 1.
    case 53: s.enableFileLogging = uint32_t(i()) & ~0x100u; break;
    case 54: s.limitFramerate = b(); break;
    // Shares its list with the PreloadSwf key of the debug configuration, so entries from both
    // files end up together.
    case 55: addToList(s.preloadSwf); break;
    case 56: {
        int32_t n = i();
        // Seconds from 1 to 30, stored as milliseconds: 0 gives 1000, 10 gives 10000 and 45 gives
        // 30000. The range is tested before multiplying, so a huge number cannot overflow.
        s.networkRequestTimeoutMs = n < 1 ? 1000 : n > 30 ? 30000 : n * 1000;
        break;
    }
    case 57: s.disableHwVideoPlanes = b(); break;
    case 58: s.enableSslV3 = b(); break;
    case 59: s.trustedCertificatesFile = str(); break;
    }
}

// True means the text was read, not that any line was understood. The text is freed on return, so
// a handler must copy what it wants to keep, as those here do through std::string or plain
// numbers.
bool readConfigFile(PlatformFileSystem* fileSystem, const char* path, ConfigLineHandler handler, void* context) {
    if (!fileSystem || !path)
        return false;
    int64_t length = 0;
    OwnedCString text(fileSystem->readTextFile(path, &length, kConfigFileMaxBytes));
    if (!text)
        return false;
    scanConfigLines(text.get(), size_t(length), handler, context);
    return true;
}

namespace {

ZarvelString pathIn(const char* directory, const char* name) {
    ZarvelString path(directory);
    // An empty directory gets no slash, since that would turn the name into one at the root.
    // "/etc" and "/etc/" both lead to "/etc/" plus the name.
    if (path.length() && path[path.length() - 1] != '/')
        path.appendChar('/');
    path.append(name);
    return path;
}

}  // namespace

// Does nothing outside debugger mode. The log setup must follow the reading, because it depends on
// the flags and file name that kv.cfg may have set.
void readDebugConfig(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* directory) {
    if (!globals->debuggerMode() || !directory || !*directory)
        return;
    readConfigFile(fileSystem, pathIn(directory, "kv.cfg").c_str(), applyDebugConfigLine, globals);
    const CoreSettings& s = globals->settings();
    ZarvelString logs;
    // Runs whether or not kv.cfg was read, on the settings as they now stand. With both flags off,
    // the log directory is not asked for.
    if ((s.errorReportingEnable || s.traceOutputFileEnable) && fileSystem->logDirectory(logs)) {
        ZarvelString trace = pathIn(logs.c_str(), s.traceOutputFileName.empty() ? "zarvellog.txt"
                                                                                  : s.traceOutputFileName.c_str());
        fileSystem->redirectStandardError(trace.c_str(), LogWrite::Truncate);
    }
    // Empties the policy log at this point unless appending was asked for; an empty text with
    // Truncate leaves no earlier lines.
    if (s.policyFileLog && !s.policyFileLogAppend)
        writeLogFile(fileSystem, "policyfiles.txt", "", LogWrite::Truncate);
}

// False for a null or empty directory as well as for a file that could not be read.
bool readSystemConfig(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* directory) {
    if (!directory || !*directory)
        return false;
    return readConfigFile(fileSystem, pathIn(directory, "kvs.cfg").c_str(), applySystemConfigLine, globals);
}

bool readOemConfig(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* directory) {
    if (!directory || !*directory)
        return false;
    return readConfigFile(fileSystem, pathIn(directory, "oem.cfg").c_str(), applyOemConfigLine, globals);
}

// Adds the usable entries of one trust file to list, without clearing it or dropping duplicates.
// Returns true once the file was read, even if some entries were ignored; those are reported one
// by one.
bool readTrustList(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* path,
                   std::vector<std::string>& list) {
    if (!fileSystem || !path)
        return false;
    // The bytes as they are (paths are bytes here): a NUL must not cut an
    // entry short into a shorter, wider one.
    int64_t length = 0;
    OwnedCString text(reinterpret_cast<char*>(fileSystem->readWholeFile(path, &length, kConfigFileMaxBytes)));
    if (!text) {
        // A missing file is normal and stays silent; one that exists but gave no text is reported.
        if (fileSystem->fileExists(path))
            globals->reportError("Trust list %s: not read (unreadable, or larger than 1 MiB)\n", path);
        return false;
    }
    const char* p = text.get();
    const char* end = p + length;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first path and spoil
    // it.
    if (length >= 3 && std::memcmp(p, "\xef\xbb\xbf", 3) == 0)
        p += 3;
    while (p < end) {
        const char* eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r')
            ++eol;
        const char* a = p;
        const char* b = eol;
        while (a < b && (*a == ' ' || *a == '\t'))
            ++a;
        while (b > a && (b[-1] == ' ' || b[-1] == '\t'))
            --b;
        // Set before the checks so that both "continue" paths advance. In CR LF text, the LF then
        // forms an empty line, dropped by the next test.
        p = eol + 1;
        // The empty test must come first, since for an empty line *a would be the line end or lie
        // behind the text.
        if (a == b || *a == '#')
            continue;
        std::string entry(a, size_t(b - a));
        ZarvelString canonical;
        // canonicalPath gets a C string and would see just the part before a NUL, so such an entry
        // is refused before the call. The list receives the canonical form, not the text as
        // written.
        if (entry.find('\0') != std::string::npos || !canonicalPath(entry.c_str(), PathDecode::None, canonical)) {
            globals->reportError("Trust list %s: entry ignored, not a usable absolute path: %s\n", path,
                                 entry.substr(0, entry.find('\0')).c_str());
            continue;
        }
        list.emplace_back(canonical.c_str());
    }
    return true;
}

// The two files fill separate lists, so an entry's origin stays known. Either may be missing
// without affecting the other, and the user's is looked for only when the file system names a
// shared data directory.
void readTrustLists(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* configDirectory) {
    if (!fileSystem)
        return;
    if (configDirectory && *configDirectory)
        readTrustList(globals, fileSystem, pathIn(configDirectory, "trust.cfg").c_str(), globals->systemTrustList());
    ZarvelString user;
    if (fileSystem->sharedDataDirectory(user) && user.length())
        readTrustList(globals, fileSystem, pathIn(user.c_str(), "trust.cfg").c_str(), globals->userTrustList());
}

namespace {

// A host pattern of InsecureJitterDisabledDomain: the host itself, or
// "*.example.org" for it and its subdomains.
bool hostMatchesPattern(const char* host, const std::string& pattern) {
    if (pattern.rfind("*.", 0) == 0) {
        const char* suffix = pattern.c_str() + 1;  // ".example.org"
        // n > m demands something in front of the suffix. "a.example.org" (13 characters against
        // 12) matches; "badexample.org" does not, because its last 12 characters start with "d"
        // and not with the dot.
        size_t n = std::strlen(host), m = std::strlen(suffix);
        if (equalsNoCaseAscii(host, suffix + 1))
            return true;
        return n > m && compareNoCaseAscii(host + n - m, suffix) == 0;
    }
    return equalsNoCaseAscii(host, pattern.c_str());
}

// Gives the configured jitter, or 0 when the URL's host matches an exempt pattern. A zero jitter
// or an empty list returns before the URL is parsed. With a null url there is no host to exempt,
// so the value stands.
int32_t jitterFor(CoreGlobals* g, const char* url, int32_t value) {
    if (!value)
        return 0;
    const auto& exempt = g->settings().insecureJitterDisabledDomain;
    if (url && !exempt.empty()) {
        ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
        for (const std::string& pattern : exempt)
            if (hostMatchesPattern(parsed.hostKey().c_str(), pattern))
                return 0;
    }
    return value;
}

// Whole names are compared, ignoring ASCII case; "*." patterns have no meaning here, unlike in the
// jitter list. A null host or an empty list gives false.
bool hostInList(const std::vector<std::string>& list, const char* host) {
    if (!host)
        return false;
    for (const std::string& entry : list)
        if (equalsNoCaseAscii(entry.c_str(), host))
            return true;
    return false;
}

}  // namespace

int32_t eventJitterFor(CoreGlobals* g, const char* url) {
    return jitterFor(g, url, g->settings().eventJitterMicroseconds);
}

int32_t timerJitterFor(CoreGlobals* g, const char* url) {
    return jitterFor(g, url, g->settings().timerJitterMicroseconds);
}

// Answers from the domain list alone; the fileUploadDisable setting is not consulted, so a caller
// has to combine the two.
bool isUploadDomainEnabled(CoreGlobals* g, const char* host) {
    return hostInList(g->settings().fileUploadEnabledDomain, host);
}

// Like its upload counterpart, this leaves fileDownloadDisable to the caller.
bool isDownloadDomainEnabled(CoreGlobals* g, const char* host) {
    return hostInList(g->settings().fileDownloadEnabledDomain, host);
}

}  // namespace tuvo
