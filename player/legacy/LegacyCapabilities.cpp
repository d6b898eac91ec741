// The legacy System.capabilities object of a realm's global object: made
// with the global object, given the defaults, then filled by its query
// function (legacy class 11, method 0), which is deleted afterwards. The
// values: the player's fixed answers, its configuration, and the device
// the platform describes (DeviceFacts). Capabilities reads this object, so
// both script generations see one set of values.
#include <cstdio>
#include <string>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/core/DeviceFacts.h"
#include "player/core/PlatformFactory.h"
#include "player/legacy/LegacyCapabilities.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

// Percent-encodes the blanks (and, for the version, the commas) of text.
std::string encodeField(const std::string& text, bool commas) {
    std::string out;
    // Everything else, including & and =, passes through unchanged, so a string of already joined
    // fields can be encoded in one go. With commas on, "DAD 51,1,3,1" becomes
    // "DAD%2051%2C1%2C3%2C1"; with commas off only the blank changes.
    for (char c : text) {
        if (c == ' ')
            out += "%20";
        else if (commas && c == ',')
            out += "%2C";
        else
            out += c;
    }
    return out;
}

// The query string uses two spellings of a boolean: one letter for the capability flags, and the
// full word for IME, PR32 and PR64. A field has to keep its own form, since servers read the text.
const char* flag(bool on) { return on ? "t" : "f"; }
const char* word(bool on) { return on ? "true" : "false"; }

}  // namespace

// The string is assembled from three formatted pieces with the version between the first and
// second, because the version alone has its commas encoded. The fixed buffers bound the formatted
// pieces: snprintf cuts text that does not fit and still terminates it.
std::string buildServerString(const CapabilityValues& v) {
    std::string languages;
    // The separator goes before every entry but the first, so "en" and "fr" give "en;fr" and a
    // single language has no semicolon.
    for (size_t i = 0; i < v.languages.size(); ++i)
        languages += (i ? ";" : "") + v.languages[i];
    char device[1024];
    std::snprintf(device, sizeof device, "&M=%s&R=%dx%d&COL=%s&AR=%d&OS=%s&ARCH=%s&L=%s&IME=%s&PR32=%s&PR64=%s&CAS=%d",
                  v.manufacturer.c_str(), v.screenResolutionX, v.screenResolutionY, v.screenColor.c_str(),
                  int32_t(v.pixelAspectRatio), v.os.c_str(), v.cpuArchitecture.c_str(), v.language.c_str(),
                  word(v.hasIME), word(v.supports32BitProcesses), word(v.supports64BitProcesses), v.cpuAddressSize);
    // The language list is appended outside the fixed buffer, so its length is not limited by it.
    // Commas stay as they are in this part; only blanks are encoded, such as the one between maker
    // and platform name.
    std::string devicePart = encodeField(std::string(device) + "&LS=" + languages, false);
    char head[512];
    std::snprintf(head, sizeof head, "A=%s&SA=%s&SV=%s&EV=%s&MP3=%s&AE=%s&VE=%s&ACC=%s&PR=%s&SP=%s&SB=%s&DEB=%s&V=",
                  flag(v.hasAudio), flag(v.hasStreamingAudio), flag(v.hasStreamingVideo), flag(v.hasEmbeddedVideo),
                  flag(v.hasMP3), flag(v.hasAudioEncoder), flag(v.hasVideoEncoder), flag(v.hasAccessibility),
                  flag(v.hasPrinting), flag(v.hasScreenPlayback), flag(v.hasScreenBroadcast), flag(v.isDebugger));
    char tail[512];
    // The resolution is cut to a whole number here, so 96.5 is sent as DP=96, while the screenDPI
    // member keeps the fraction.
    std::snprintf(tail, sizeof tail, "&PT=%s&AVD=%s&LFD=%s&WD=%s&TLS=%s&ML=%s&DP=%d", v.playerType.c_str(),
                  flag(v.avHardwareDisable), flag(v.localFileReadDisable), flag(v.windowlessDisable), flag(v.hasTLS),
                  v.maxLevelIDC.c_str(), int32_t(v.screenDPI));
    return head + encodeField(v.version, true) + devicePart + tail;
}

// Starts from the struct's fixed answers and overwrites only what depends on the player or the
// device. Missing globals or settings leave the matching switches false.
CapabilityValues capabilityValuesOf(CorePlayer* player) {
    CapabilityValues v;
    const DeviceFacts& device = player->platform().deviceFacts();
    const CoreSettings* settings = player->settings();
    v.isDebugger = player->globals() && player->globals()->debuggerMode();
    v.avHardwareDisable = settings && settings->avHardwareDisable;
    v.localFileReadDisable = settings && settings->localFileReadDisable;
    // Older content knows the player by its former maker's name.
    int32_t rootVersion = player->existingRaz1() ? player->existingRaz1()->rootVersion : player->runningSwfVersion();
    v.manufacturer = std::string(rootVersion <= 8 ? "Pellidor " : "Korvani ") + device.platformName;
    v.os = device.os;
    v.cpuArchitecture = device.cpuArchitecture;
    v.cpuAddressSize = device.cpuAddressSize;
    v.supports32BitProcesses = device.supports32BitProcesses;
    v.supports64BitProcesses = device.supports64BitProcesses;
    v.screenResolutionX = device.screenWidth;
    v.screenResolutionY = device.screenHeight;
    v.screenDPI = device.screenDpi;
    // The fallback to "en" guarantees at least one entry, which the next line's languages[0]
    // relies on.
    v.languages = device.languages.empty() ? std::vector<std::string>{"en"} : device.languages;
    v.language = capabilityLanguageCode(v.languages[0]);
    return v;
}

// System.capabilities' members, in the order content lists them.
void fillLegacyCapabilities(CorePlayer* player, Raz1Object* o, const CapabilityValues& v) {
    // The table's order is the order in which the members are set, so moving a row can change what
    // an enumeration shows.
    const struct {
        const char* name;
        bool value;
    } flags[] = {
        {"hasAudio", v.hasAudio},
        {"hasStreamingAudio", v.hasStreamingAudio},
        {"hasStreamingVideo", v.hasStreamingVideo},
        {"hasEmbeddedVideo", v.hasEmbeddedVideo},
        {"hasMP3", v.hasMP3},
        {"hasAudioEncoder", v.hasAudioEncoder},
        {"hasVideoEncoder", v.hasVideoEncoder},
        {"hasAccessibility", v.hasAccessibility},
        {"hasPrinting", v.hasPrinting},
        {"hasScreenPlayback", v.hasScreenPlayback},
        {"hasScreenBroadcast", v.hasScreenBroadcast},
        {"isEmbeddedInLantor", v.isEmbeddedInLantor},
        {"hasIME", v.hasIME},
        {"hasTLS", v.hasTLS},
        {"windowlessDisable", v.windowlessDisable},
        {"isDebugger", v.isDebugger},
        {"avHardwareDisable", v.avHardwareDisable},
        {"localFileReadDisable", v.localFileReadDisable},
        {"supports32BitProcesses", v.supports32BitProcesses},
        {"supports64BitProcesses", v.supports64BitProcesses},
    };
    for (const auto& f : flags)
        o->setMemberBoolean(f.name, f.value);
    // The rows hold references into v rather than copies, which is fine because v outlives this
    // local table.
    const struct {
        const char* name;
        const std::string& value;
    } texts[] = {
        {"version", v.version},           {"playerType", v.playerType}, {"maxLevelIDC", v.maxLevelIDC},
        {"manufacturer", v.manufacturer}, {"os", v.os},                 {"cpuArchitecture", v.cpuArchitecture},
        {"screenColor", v.screenColor},   {"language", v.language},
    };
    for (const auto& t : texts)
        o->setMemberString(t.name, t.value.c_str());
    o->setMemberNumber("cpuAddressSize", v.cpuAddressSize);
    o->setMemberNumber("pixelAspectRatio", v.pixelAspectRatio);
    o->setMemberNumber("screenResolutionX", v.screenResolutionX);
    o->setMemberNumber("screenResolutionY", v.screenResolutionY);
    o->setMemberNumber("screenDPI", v.screenDPI);
    // The array is filled completely before it is attached, and its strings are made by the same
    // player's legacy state.
    Raz1Object* languages = player->raz1()->newArray();
    for (const std::string& l : v.languages)
        languages->push(player->raz1()->newString(l.c_str()), 0);
    o->setMemberByName("languages", Raz1Value::fromObject(languages), 0);
    // Built from v, not read back from the object, so members that content altered earlier do not
    // affect it.
    o->setMemberString("serverString", buildServerString(v).c_str());
}

// Class 11, method 0: fills the object it is called on; method 1 answers
// the fixed number 40.
void capabilitiesNative(Raz1NativeCall& call) {
    if (call.methodNumber == 1) {
        call.result = Raz1Value::fromSmallInt(40);
        return;
    }
    // Any other method number, or a call on something that is not an object, returns with the
    // result untouched.
    if (call.methodNumber != 0 || !call.thisValue.isObject())
        return;
    // The values are gathered afresh on each call, so they reflect the device and settings at that
    // moment.
    fillLegacyCapabilities(call.player, call.thisValue.object(), capabilityValuesOf(call.player));
}

// Attaches both objects to the global first, then sets defaults, then runs the query on the
// capabilities object. The native function behind the query is capabilitiesNative, which reaches
// fillLegacyCapabilities.
void Raz1PlayerState::buildSystemCapabilities(Raz1Object* global) {
    Raz1Object* system = newObject();
    Raz1Object* capabilities = newObject();
    global->setMemberByName("System", Raz1Value::fromObject(system), 0);
    system->setMemberByName("capabilities", Raz1Value::fromObject(capabilities), 0);
    // The defaults the query then replaces.
    for (const char* name : {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility"})
        capabilities->setMemberBoolean(name, true);
    // The query turns this to true and hasAccessibility to false, as those are the fixed answers
    // in CapabilityValues.
    capabilities->setMemberBoolean("hasTLS", false);
    capabilities->setMemberNumber("screenResolutionX", 800);
    capabilities->setMemberNumber("screenResolutionY", 600);
    capabilities->setMemberNumber("screenDPI", 72);
    capabilities->setMemberString("screenColor", "color");
    capabilities->setMemberNumber("pixelAspectRatio", 1);
    Raz1Object* query = defineLegacyNativeFunction(capabilities, "Query", 11, 0, 0);
    // If the function cannot be defined, the object keeps just the defaults above and has no
    // serverString or languages.
    if (!query)
        return;
    // The capabilities object is passed as this, since the native function fills whatever object
    // it is called on.
    callMethod(query, Raz1Value::fromObject(capabilities), 0, nullptr);
    // Has to follow the call; afterwards content finds the filled members but no Query among them.
    capabilities->deleteMember(newString("Query"));
}

}  // namespace tuvo
