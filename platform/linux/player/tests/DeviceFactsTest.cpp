// The device facts of Linux: the preferred languages of a locale
// environment, and the processor families of uname's machine names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/LinuxDeviceFacts.h"

namespace tuvo {
namespace {

TEST(LinuxDeviceFacts, PreferredLanguagesOfTheLocaleEnvironment) {
    const struct {
        // A colon-separated list that goes before the locale, except under POSIX, where "fr:de"
        // still gives "en". Null or empty leaves the choice to the locale. The malformed "xx_!!"
        // is dropped, and LANG's en_US isn't appended after the list.
        const char* language;
        // The first set of LC_ALL, LC_MESSAGES and LANG names the locale: sv_SE wins over ja_JP,
        // which wins over de_DE.
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        // In order of preference, without encoding. Chinese gets its script from the region (TW
        // gives Hant, CN Hans); Serbian gets Latn from "@latin", otherwise Cyrl.
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {"en"}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {"en"}},
        {"fr:de", nullptr, nullptr, "POSIX", {"en"}},
        {nullptr, nullptr, nullptr, "de_AT.UTF-8@euro", {"de-AT"}},
        {"", nullptr, nullptr, "pt_BR", {"pt-BR"}},
        {"fr_CA:en_GB:xx_!!", nullptr, nullptr, "en_US.UTF-8", {"fr-CA", "en-GB"}},
        {nullptr, "sv_SE.UTF-8", "ja_JP", "de_DE", {"sv-SE"}},
        {nullptr, nullptr, "ja_JP", "de_DE", {"ja-JP"}},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", {"zh-Hant-TW"}},
        {nullptr, nullptr, nullptr, "zh_CN", {"zh-Hans-CN"}},
        {"sr_RS@latin:sr", nullptr, nullptr, "sr_RS", {"sr-Latn-RS", "sr-Cyrl"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preferredLanguages(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
}

TEST(LinuxDeviceFacts, ProcessorFamilies) {
    const struct {
        const char* machine;
        // 32-bit and 64-bit ARM share one family while x86 and x64 stay apart; riscv64 comes back
        // under its own machine name.
        const char* family;
    } cases[] = {{"x86_64", "x64"}, {"i686", "x86"},         {"i386", "x86"},      {"aarch64", "ARM"},
                 {"armv7l", "ARM"}, {"ppc64le", "PowerPC"},  {"sparc64", "SPARC"}, {"riscv64", "riscv64"}};
    for (const auto& c : cases)
        EXPECT_EQ(cpuArchitectureOf(c.machine), c.family) << c.machine;
}

}  // namespace
}  // namespace tuvo
