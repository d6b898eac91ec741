// Security from script: its constants and companion classes, the members
// refused to the application sandbox, allowDomain and allowInsecureDomain
// feeding the player's access rules, policy files, the exact-settings lock,
// the legacy-loading switch, and the bridge copies' refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/security/SecurityContext.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class SecurityMembers : public testing::LaunchedHost {
protected:
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.system.*;\nimport zarvel.errors.*;\n" + source);
    }
    // A script statement that runs call and traces the id of what it threw.
    static std::string attempt(const std::string& call) {
        return "try { " + call + "; trace('ok'); } catch (e:Error) { trace(e.errorID); }\n";
    }
    // Whether content from url may reach content of context under the
    // player's rules.
    bool reaches(const char* url, SecurityContext* context) {
        SecurityContext* from = host->createMovieSecurityContext(url);
        bool answer = false;
        enterPlayer(host->player(), [&] { answer = SecurityContext::canAccess(from, context, ViolationReport::Silent); });
        return answer;
    }
};

TEST_F(SecurityMembers, ConstantsConstructionAndTheApplicationSandbox) {
    EXPECT_EQ(run("trace(Security.REMOTE, Security.LOCAL_WITH_FILE, Security.LOCAL_WITH_NETWORK,\n"
                  "      Security.LOCAL_TRUSTED, Security.APPLICATION);\n"
                  "trace(SecurityPanel.DEFAULT, SecurityPanel.PRIVACY, SecurityPanel.LOCAL_STORAGE,\n"
                  "      SecurityPanel.MICROPHONE, SecurityPanel.CAMERA, SecurityPanel.DISPLAY,\n"
                  "      SecurityPanel.SETTINGS_MANAGER);\n"
                  "trace(SecurityPrivilege.FILE, SecurityPrivilege.FILE_READ, SecurityPrivilege.FILE_WRITE,\n"
                  "      SecurityPrivilege.FILE_APPSTORE, SecurityPrivilege.FILE_PATHACCESS,\n"
                  "      SecurityPrivilege.FILE_TEMP, SecurityPrivilege.FILE_WRITE_RESOURCE,\n"
                  "      SecurityPrivilege.HTTP_ALL, SecurityPrivilege.HTML, SecurityPrivilege.WINDOW,\n"
                  "      SecurityPrivilege.SCREEN);\n" +
                  attempt("new Security()") + attempt("new SecurityPanel()") +
                  "trace(Security.sandboxType, Security.pageDomain);\n"
                  "Security.showSettings(); Security.showSettings(SecurityPanel.PRIVACY);\n"
                  // Refused before the arguments are looked at.
                  + attempt("Security.allowDomain('example.org')") + attempt("Security.allowDomain()") +
                  attempt("Security.allowInsecureDomain('*')") +
                  "try { Security.allowDomain('x'); } catch (e:SecurityError) { trace(e.message); }\n"
                  "trace(Security.duplicateSandboxBridgeInputArguments(5, [1]),\n"
                  "      Security.duplicateSandboxBridgeInputArguments(this, null),\n"
                  "      Security.duplicateSandboxBridgeOutputArgument(5, {a: 1}));\n"),
              (Lines{"remote localWithFile localWithNetwork localTrusted application",
                     "default privacy localStorage microphone camera display settingsManager",
                     "file fileRead fileWrite fileAppstore filePathAccess fileTemp fileWriteResource httpAll html "
                     "window screen",
                     "2012", "ok", "application null", "3207", "3207", "3207",
                     "Error #3207", "null null null"}));
}

// Domains content admits are what the player's access rules then let in: a
// number in its string form, a string with a zero character only when
// insecure (and a refused list admits none of its domains), and lists
// longer than the 500 values kept on the native stack.
TEST_F(SecurityMembers, AdmittedDomainsReachTheContent) {
    SecurityContext* remote = host->createMovieSecurityContext("http://example.test/movie.swf");
    ASSERT_NE(remote, nullptr);
    std::string many;
    for (int i = 1; i <= 600; ++i)
        many += (i > 1 ? "," : "") + std::string("'d") + std::to_string(i) + ".test'";
    EXPECT_EQ(run("trace(Security.sandboxType, Security.pageDomain);\n" + attempt("Security.allowDomain()") +
                  attempt("Security.allowInsecureDomain()") +
                  attempt("Security.allowDomain('first.test', 'a' + String.fromCharCode(0) + 'b')") +
                  attempt("Security.allowInsecureDomain('c' + String.fromCharCode(0) + 'd')") +
                  attempt("Security.allowDomain(5)") + attempt("Security.allowDomain(" + many + ")")),
              (Lines{"remote null", "2001", "2001", "2052", "ok", "ok", "ok"}));
    EXPECT_TRUE(reaches("http://d1.test/a.swf", remote));
    EXPECT_TRUE(reaches("http://d600.test/a.swf", remote));
    EXPECT_TRUE(reaches("http://5/a.swf", remote));
    EXPECT_FALSE(reaches("http://first.test/a.swf", remote));
    EXPECT_FALSE(reaches("http://elsewhere.test/a.swf", remote));
}

// The legacy-loading switch is changed only by code that may reach the root
// content (here the application's, while the script runs as remote content).
TEST_F(SecurityMembers, PolicyFilesExactSettingsAndTheLegacySwitch) {
    SecurityContext* application = host->movieSecurityContext();
    SecurityContext* remote = host->createMovieSecurityContext("http://example.test/movie.swf");
    ASSERT_NE(remote, nullptr);
    enterPlayer(host->player(), [&] { host->player()->contentContexts().setRootContext(application); });
    EXPECT_EQ(run(attempt("Security.loadPolicyFile(null)") + attempt("Security.loadPolicyFile('')") +
                  attempt("Security.loadPolicyFile('http://example.test/crossdomain.xml')") +
                  "var seen:Array = [Security.exactSettings];\n"
                  "for each (var v:Boolean in [false, true, false]) { Security.exactSettings = v; seen.push(Security.exactSettings); }\n"
                  "trace(seen);\n"
                  "trace(Security.disableRAZ1Loading);\n" +
                  attempt("Security.disableRAZ1Loading = true")),
              (Lines{"2007", "ok", "ok", "true,false,true,false", "false", "2110"}));
    // Once the player has decided a realm by it, the flag stays.
    enterPlayer(host->player(), [&] { remote->lockExactSettings(); });
    EXPECT_EQ(run(attempt("Security.exactSettings = true") + "trace(Security.exactSettings);\n"),
              (Lines{"2054", "false"}));
    ASSERT_EQ(host->createMovieSecurityContext("app:/main.swf"), application);
    EXPECT_EQ(run(attempt("Security.disableRAZ1Loading = true") + "trace(Security.disableRAZ1Loading);\n" +
                  attempt("Security.disableRAZ1Loading = false") + "trace(Security.disableRAZ1Loading);\n"),
              (Lines{"ok", "true", "ok", "false"}));
}

}  // namespace
}  // namespace tuvo
