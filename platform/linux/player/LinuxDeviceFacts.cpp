#include "platform/linux/player/LinuxDeviceFacts.h"

#include <sys/utsname.h>
#include <unicode/uloc.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "player/core/PlatformScreens.h"

namespace tuvo {

namespace {

const DesktopDevice* gDesktop = nullptr;

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

enum class Letters { Only, OrDigits };

// A subtag of a well-formed locale name: its length and characters.
bool wellFormed(const char* part, size_t shortest, size_t longest, Letters kind) {
    size_t n = std::strlen(part);
    if (n < shortest || n > longest)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(part[i]);
        if (!std::isalpha(c) && !(kind == Letters::OrDigits && std::isdigit(c)))
            return false;
    }
    return true;
}

// A locale name of the environment ("de_AT.UTF-8@euro") as a locale
// identifier ("de-AT"); empty for "C", "POSIX" and what ICU cannot read.
std::string localeIdentifier(const std::string& name) {
    std::string base = name.substr(0, name.find_first_of(".@"));
    // The script modifiers glibc's locales use ("sr_RS@latin").
    size_t at = name.find('@');
    std::string modifier = at == std::string::npos ? "" : name.substr(at + 1);
    const char* modifierScript = modifier == "latin"        ? "Latn"
                                 : modifier == "cyrillic"   ? "Cyrl"
                                 : modifier == "devanagari" ? "Deva"
                                                            : nullptr;
    if (base.empty() || base == "C" || base == "POSIX")
        return {};
    char canonical[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(base.c_str(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status))
        return {};
    char language[ULOC_LANG_CAPACITY], script[ULOC_SCRIPT_CAPACITY], country[ULOC_COUNTRY_CAPACITY];
    status = U_ZERO_ERROR;
    uloc_getLanguage(canonical, language, sizeof language, &status);
    uloc_getScript(canonical, script, sizeof script, &status);
    uloc_getCountry(canonical, country, sizeof country, &status);
    if (U_FAILURE(status) || !wellFormed(language, 2, 8, Letters::Only) ||
        (country[0] && !wellFormed(country, 2, 3, Letters::OrDigits)))
        return {};
    if (!script[0] && modifierScript)
        std::strcpy(script, modifierScript);
    // The languages written in several scripts carry their likely one, as
    // the language codes tell them apart by it.
    if (!script[0] && isMultiScriptLanguage(language)) {
        char likely[ULOC_FULLNAME_CAPACITY];
        status = U_ZERO_ERROR;
        uloc_addLikelySubtags(canonical, likely, sizeof likely, &status);
        if (U_SUCCESS(status))
            uloc_getScript(likely, script, sizeof script, &status);
        if (U_FAILURE(status))
            script[0] = 0;
    }
    std::string id = language;
    if (script[0])
        id += std::string("-") + script;
    if (country[0])
        id += std::string("-") + country;
    return id;
}

bool isSet(const char* v) { return v && *v; }

}  // namespace

void setDesktopDevice(const DesktopDevice* device) { gDesktop = device; }
const DesktopDevice* desktopDevice() { return gDesktop; }

std::string cpuArchitectureOf(const std::string& machine) {
    if (machine == "x86_64" || machine == "amd64")
        return "x64";
    if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0)
        return "x86";
    if (startsWith(machine, "arm") || startsWith(machine, "aarch64"))
        return "ARM";
    if (startsWith(machine, "ppc") || startsWith(machine, "powerpc"))
        return "PowerPC";
    if (startsWith(machine, "sparc"))
        return "SPARC";
    return machine;
}

std::vector<std::string> preferredLanguages(const char* language, const char* lcAll, const char* lcMessages,
                                            const char* lang) {
    // The locale that decides the messages' language; LANGUAGE counts only
    // when it is a real one.
    const char* locale = isSet(lcAll) ? lcAll : isSet(lcMessages) ? lcMessages : lang;
    std::vector<std::string> out;
    if (isSet(language) && !localeIdentifier(isSet(locale) ? locale : "").empty()) {
        std::stringstream list(language);
        std::string item;
        while (std::getline(list, item, ':')) {
            std::string id = localeIdentifier(item);
            if (!id.empty())
                out.push_back(id);
        }
    }
    if (out.empty() && isSet(locale)) {
        std::string id = localeIdentifier(locale);
        if (!id.empty())
            out.push_back(id);
    }
    if (out.empty())
        out.push_back("en");
    return out;
}

DeviceFacts readLinuxDeviceFacts(PlatformScreens* screens, int32_t touchscreenKind) {
    DeviceFacts facts;
    facts.platformName = "Linux";
    struct utsname names {};
    if (uname(&names) == 0) {
        facts.os = names.sysname;
        if (names.release[0])
            facts.os += std::string(facts.os.empty() ? "" : " ") + names.release;
        facts.cpuArchitecture = cpuArchitectureOf(names.machine);
        std::string machine = names.machine;
        facts.supports64BitProcesses = machine.find("64") != std::string::npos || machine == "s390x";
        // A 64-bit x86 kernel runs 32-bit programs too; so does every 32-bit
        // system.
        facts.supports32BitProcesses = facts.cpuArchitecture == "x64" || !facts.supports64BitProcesses;
    }
    facts.cpuAddressSize = int32_t(sizeof(void*) * 8);
    PlatformScreenInfo main;
    if (screens && screens->mainScreen(&main)) {
        facts.screenWidth = main.bounds.xmax - main.bounds.xmin;
        facts.screenHeight = main.bounds.ymax - main.bounds.ymin;
    }
    if (screens)
        facts.screenDpi = screens->screenDpi();
    facts.languages = preferredLanguages(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                         std::getenv("LANG"));
    facts.touchscreenKind = touchscreenKind;
    return facts;
}

}  // namespace tuvo
