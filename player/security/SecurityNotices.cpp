// Security notices: violations told to a connected debugger, and the
// local-security notice that tells the user, once per player, that local
// content was kept from the network (or the reverse), with a way to the
// settings page.
#include <cstring>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace {

// The texts of the notices a debugger receives. "%1" and "%2" stand for the
// refused URL and the URL of the content that asked.
struct NoticeText {
    // Looked up by a linear search for the first match. An id absent from the table is still sent,
    // with empty text.
    int32_t id;
    const char* text;
};
const NoticeText kNoticeTexts[] = {
    {2, "*** Security Sandbox Violation ***"},
    {3, "Connection to %1 halted - not permitted from %2"},
    {50, "-- Untrusted local content may not contact the network."},
    {51, "-- Remote content may not access local files."},
    {95, "-- Scripting URLs may not be opened from this content."},
};

// Copies the text in one pass and puts the URLs in for the markers, so "%2 to %1" with "a" and "b"
// gives "b to a". Inserted text is not scanned again: a "%1" inside a URL stays as it is. A null
// URL inserts nothing.
std::string substituteUrls(const char* text, const char* first, const char* second) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // At a final '%', p[1] is the terminating zero, so the percent sign is copied like any
        // other character.
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            const char* arg = p[1] == '1' ? first : second;
            out += arg ? arg : "";
            // Steps over the digit; the loop's own increment then leaves the marker.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

bool agentConnected(CorePlayer* player) {
    DebuggerAgent* agent = player ? player->debuggerAgent() : nullptr;
    return agent && agent->isConnected();
}

// The page of the local-security settings on the settings host.
const char kLocalSettingsPage[] = "/help/settings/localsecurity_";

}  // namespace

void PlayerSecurityState::notifyDebuggerOfViolation(const char* url, const char* contentUrl, int32_t messageId) {
    PlayerVMCore* core = player_->vmCore();
    // agentConnected also proves the agent non-null, which the calls below rely on.
    if (!core || !core->debuggerEnabled() || !agentConnected(player_))
        return;
    DebuggerAgent* agent = player_->debuggerAgent();
    auto send = [&](int32_t id) {
        for (const NoticeText& n : kNoticeTexts)
            if (n.id == id) {
                std::string text = substituteUrls(n.text, url, contentUrl);
                agent->sendNotice(id, text.c_str());
                return;
            }
        agent->sendNotice(id, "");
    };
    send(2);
    send(3);
    // Zero means there is no explanatory line beyond the heading and the connection text.
    if (messageId)
        send(messageId);
}

// Needs only a connected agent; whether violations are reported at all is for the caller to check,
// as reportViolation does.
void PlayerSecurityState::sendDebuggerNotice(int32_t code, const char* first, const char* second) {
    if (!agentConnected(player_))
        return;
    player_->debuggerAgent()->reportFault(kFaultSecurity, code, first, first ? second : nullptr);
}

void SecurityContextTable::reportViolation(int32_t code, const char* urlA, const char* urlB) {
    if (!player_ || !player_->security().reportViolationsToDebugger())
        return;
    // The general heading goes first and carries no URLs; the specific code follows with both.
    player_->security().sendDebuggerNotice(2);
    player_->security().sendDebuggerNotice(code, urlA, urlB);
}

void SecurityContextTable::reportLocalViolation(SecurityContext* a, SecurityContext* b) {
    if (!a || !b)
        return;
    // The sandbox of b picks what the user is shown of it: the host for remote content, the path
    // for anything else.
    int32_t t = b->sandboxType();
    const ParsedURL& url = b->effectiveUrl();
    const char* other = t == kSandboxRemote ? url.host().c_str() : url.path().c_str();
    showLocalSecurityNotice(a->effectiveUrl().text(), other, t != kSandboxRemote, a->swfVersion(),
                            b->swfVersion());
}

void SecurityContextTable::showLocalSecurityNotice(const char* url, const char* other, bool isLocal,
                                                   int32_t versionA, int32_t versionB) {
    if (noticeState_ != 0 || !player_ || !player_->security().showLocalNotices())
        return;
    // Two versions up to 7 follow the legacy setting; one of 8 or more on either side, such as 7
    // and 8, makes user trust decide.
    if (versionA <= 7 && versionB < 8) {
        if (globals_ && globals_->settings().localFileLegacyAction == 2) {
            noticeState_ = 2;
            return;
        }
    } else if (!globals_ || !globals_->isUserTrustEnabled()) {
        // The state stays 0 here, so a later violation can still bring up the notice, unlike the
        // exits that set 2.
        return;
    }
    PlayerVMCore* core = player_->vmCore();
    if (!core || !core->debuggerEnabled() || !player_->isRootPlayer()) {
        noticeState_ = 2;
        return;
    }
    ZarvelString shown;
    // When no file path can be made, the URL itself is shown, or an empty string for null.
    if (!url || !urlToFilePath(player_->fileSystem(), url, shown, PathCase::Keep, PercentEscapes::Decode))
        shown.assign(url ? url : "", -1);
    ZarvelString otherText;
    const char* otherArg = nullptr;
    if (other && std::strcmp(other, "<unknown>") != 0) {
        if (isLocal) {
            if (!urlToFilePath(player_->fileSystem(), other, otherText, PathCase::Keep, PercentEscapes::Decode))
                otherText.assign(other, -1);
        } else {
            otherText.appendEscaped(other, 51, 0, ZarvelString::EscapedBytes::Utf8);
        }
        // Points into otherText, which must stay alive and unchanged until the platform call
        // returns.
        otherArg = otherText.c_str();
    }
    // Set before the platform call, so a violation arriving while the notice is up returns at the
    // first check.
    noticeState_ = 1;
    if (player_->platform().showSecurityNotice(shown.c_str(), otherArg, isLocal) == 2)
        openLocalSecuritySettings(url);
    noticeState_ = 2;
}

void SecurityContextTable::openLocalSecuritySettings(const char* url) {
    if (!player_)
        return;
    // The hook may be unset; the page then opens without the URL being remembered.
    if (rememberLocalSecurityPath)
        rememberLocalSecurityPath(player_, url);
    ZarvelString page;
    if (globals_ && !globals_->settingsWebBase().empty())
        page.assign(globals_->settingsWebBase().c_str(), -1);
    // With language code "en" and the user trust flag off, the part after the base is
    // "/help/settings/localsecurity_en_user".
    page.append(kLocalSettingsPage);
    page.append(player_->platform().languageCode());
    page.append(globals_ && globals_->userTrustFlag() ? "_author" : "_user");
    player_->security().openUrlInSystem(page.c_str(), "_blank");
}

}  // namespace tuvo
