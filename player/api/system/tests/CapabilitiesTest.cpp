// Capabilities from script: the player's fixed answers, the machine's
// (uname's system and processor, the locale environment's languages, the
// headless screen), the capability query string, the readers' empty
// answers for missing or mistyped legacy members, and the language rule.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/DeviceFacts.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Fixture for the tests that read Capabilities from script. It pins the inputs that would
// otherwise vary by machine (locale variables and virtual screen) before the launch, so the
// expected strings can be literals; what uname reports stays real, and tests needing it ask the
// system themselves.
class CapabilityAnswers : public testing::LaunchedHost {
protected:
    // Does not call the base SetUp: the screen options must be in place before launch, so the
    // clock, host, launch and movie context are all set up here. The variables are set first,
    // since the player may read them while it starts.
    void SetUp() override {
        // LC_ALL and LC_MESSAGES outrank LANG in the usual locale lookup, so a value inherited
        // from the shell could displace zh_TW.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "zh_TW.UTF-8", 1);
        // This list becomes the three entries of Capabilities.languages, in order: zh_TW reads as
        // zh-Hant-TW, fr_FR as fr-FR, and de stays as it is.
        setenv("LANGUAGE", "zh_TW:fr_FR:de", 1);
        setPlatformClock(&clock);
        host = AppRuntime::instance();
        LaunchOptions options = app.options();
        options.virtualScreenWidth = 1280;
        options.virtualScreenHeight = 800;
        options.virtualScreenDpi = 110;
        ASSERT_TRUE(host->launch(options));
        // legacyCapabilities enters this movie context, so it has to exist before a test body
        // runs.
        ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.system.*;\nimport zarvel.errors.*;\n" + source);
    }
    // The capabilities object of the application's realm.
    Raz1Object* legacyCapabilities() {
        // The result stays null unless both lookups succeed, so callers check it before use.
        CorePlayer* player = host->player();
        Raz1Object* found = nullptr;
        enterPlayer(player, [&] {
            SecurityContextScope scope(player, host->movieSecurityContext());
            Raz1Value system, capabilities;
            Raz1Object* global = player->raz1()->currentGlobalObject();
            // The && order matters: system.object() is read only once "System" has been found.
            if (player->raz1()->getMemberByName(global, "System", &system, 0, nullptr) &&
                player->raz1()->getMemberByName(system.object(), "capabilities", &capabilities, 0, nullptr))
                found = capabilities.object();
        });
        return found;
    }
};

TEST_F(CapabilityAnswers, TheFixedAnswersOfThisPlayer) {
    // Each trace gives one output line with its arguments joined by blanks, so a changed answer
    // shows up by its position in the line.
    EXPECT_EQ(run("trace(Capabilities.version, Capabilities.playerType, Capabilities.maxLevelIDC,\n"
                  "      Capabilities.screenColor, Capabilities.pixelAspectRatio, Capabilities.touchscreenType);\n"
                  "trace(Capabilities.hasAudio, Capabilities.hasStreamingAudio, Capabilities.hasStreamingVideo,\n"
                  "      Capabilities.hasEmbeddedVideo, Capabilities.hasMP3, Capabilities.hasAudioEncoder,\n"
                  "      Capabilities.hasVideoEncoder, Capabilities.hasTLS);\n"
                  "trace(Capabilities.hasAccessibility, Capabilities.hasPrinting, Capabilities.hasScreenPlayback,\n"
                  "      Capabilities.hasScreenBroadcast, Capabilities.isEmbeddedInLantor, Capabilities.hasIME,\n"
                  "      Capabilities.isDebugger, Capabilities.avHardwareDisable, Capabilities.localFileReadDisable);\n"
                  "trace(Capabilities.hasMultiChannelAudio(null), Capabilities.hasMultiChannelAudio('DolbyDigital'),\n"
                  "      Capabilities._internal);\n"
                  "try { new Capabilities(); } catch (e:ArgumentError) { trace(e.errorID); }\n"),
              (Lines{"DAD 51,1,3,1 Desktop 5.1 color 1 finger", "true true true true true true true true",
                     "false false false false false false false false false", "false false 0", "2012"}));
}

// The system and processor as uname tells them, the screen the headless
// launch was given, and the languages of the locale environment.
TEST_F(CapabilityAnswers, TheMachinesAnswers) {
    // The struct keyword is needed because the function uname has the same name as the type.
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    std::string machine = names.machine;
    // Capabilities uses its own names for two processors; other machine names pass through
    // unchanged. A 64-bit x86_64 build therefore expects "x64 64 true" on the second line.
    std::string arch = machine == "x86_64" ? "x64" : machine == "aarch64" ? "ARM" : machine;
    EXPECT_EQ(run("trace(Capabilities.os);\n"
                  "trace(Capabilities.cpuArchitecture, Capabilities.cpuAddressSize,\n"
                  "      Capabilities.supports64BitProcesses);\n"
                  "trace(Capabilities.manufacturer, Capabilities.screenResolutionX, Capabilities.screenResolutionY,\n"
                  "      Capabilities.screenDPI);\n"
                  "trace(Capabilities.language, Capabilities.languages, Capabilities.languages.length);\n"),
              (Lines{std::string(names.sysname) + " " + names.release,
                     arch + " " + std::to_string(sizeof(void*) * 8) + " true", "Korvani Linux 1280 800 110",
                     "zh-TW zh-Hant-TW,fr-FR,de 3"}));
}

// The query string in the order servers read it, blanks and the
// version's commas percent-encoded.
TEST_F(CapabilityAnswers, TheCapabilityQueryString) {
    // The values that depend on the machine are traced alone, one to a line, so an os string
    // containing blanks can be taken whole from out[1].
    Lines out = run("trace(Capabilities.serverString);\n"
                    "trace(Capabilities.os);\n"
                    "trace(Capabilities.cpuArchitecture);\n"
                    "trace(Capabilities.supports32BitProcesses);\n"
                    "trace(Capabilities.supports64BitProcesses);\n");
    // Fatal, because out[0] to out[4] are indexed below.
    ASSERT_EQ(out.size(), 5u);
    std::string os;
    // Encodes blanks as the query string does: "Linux 5.0" becomes "Linux%205.0".
    for (char c : out[1])
        os += c == ' ' ? std::string("%20") : std::string(1, c);
    // Most flags are written t or f, but IME, PR32 and PR64 use whole words, so the traced answers
    // fit in directly. L is the single language code, while LS lists the full tags separated by
    // semicolons, not the commas trace shows.
    EXPECT_EQ(out[0], "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=DAD%2051%2C1%2C3%2C1"
                      "&M=Korvani%20Linux&R=1280x800&COL=color&AR=1&OS=" +
                          os + "&ARCH=" + out[2] + "&L=zh-TW&IME=false&PR32=" + out[3] + "&PR64=" + out[4] +
                          "&CAS=64&LS=zh-Hant-TW;fr-FR;de&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=110");
}

// A member of another kind than the getter's, or a missing one, reads as
// the getter's empty answer; non-string languages leave no hole.
TEST_F(CapabilityAnswers, MissingAndMistypedMembersReadEmpty) {
    Raz1Object* capabilities = legacyCapabilities();
    ASSERT_NE(capabilities, nullptr);
    CorePlayer* player = host->player();
    enterPlayer(player, [&] {
        SecurityContextScope scope(player, host->movieSecurityContext());
        // Text is not converted: "true" still reads as false here, and "72" below reads as 0.
        capabilities->setMemberString("hasAudio", "true");
        capabilities->setMemberBoolean("os", true);
        capabilities->setMemberString("screenDPI", "72");
        capabilities->deleteMember(player->raz1()->newString("version"));
        // Of the three entries the number 3 is dropped and the strings close up, giving "de-DE,fr"
        // with length 2.
        Raz1Object* list = player->raz1()->newArray();
        list->push(player->raz1()->newString("de-DE"), 0);
        list->push(Raz1Value::fromDouble(player, 3), 0);
        list->push(player->raz1()->newString("fr"), 0);
        capabilities->setMemberByName("languages", Raz1Value::fromObject(list), 0);
    });
    // The empty answer follows the getter's type: false for a Boolean, null for a String, 0 for a
    // number.
    EXPECT_EQ(run("trace(Capabilities.hasAudio, Capabilities.os, Capabilities.screenDPI, Capabilities.version,\n"
                  "      Capabilities.languages, Capabilities.languages.length);\n"),
              (Lines{"false null 0 null de-DE,fr 2"}));
}

// Chinese is decided by its script: zh-Hant-TW gives zh-TW, but zh-TW without a script gives xu.
// Other known languages keep only the first part, so de-Latn-AT gives de; unlisted ones such as
// nb-NO, and empty text, give xu.
TEST(CapabilityLanguage, TheLanguageRule) {
    const struct {
        const char* first;
        const char* code;
    } cases[] = {
        {"zh-Hant-TW", "zh-TW"}, {"zh-Hans-CN", "zh-CN"}, {"zh-TW", "xu"},  {"en-US", "en"},    {"fr", "fr"},
        {"no-NO", "no"},         {"nb-NO", "xu"},         {"sr-Latn", "xu"}, {"pt-BR", "pt"},   {"", "xu"},
        {"Hant", "xu"},          {"de-Latn-AT", "de"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capabilityLanguageCode(c.first), c.code) << c.first;
}

}  // namespace
}  // namespace tuvo
