/*
 * Turns one Security call from legacy content into admitted domains for the calling context, or
 * into a request for a policy file. runSecurityCommand sets the result to false before anything
 * else, so that its early returns report failure. Text other than the "*" wildcard goes through
 * normalizePolicyDomain before it is parsed or loaded.
 */
#include "player/legacy/SecurityCommand.h"
#include "player/legacy/Raz1PlayerState.h"

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/UrlStream.h"

namespace tuvo {

ZarvelString normalizePolicyDomain(const char* text) {
    if (!text)
        return ZarvelString("");
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (std::strstr(p, "://"))
        return ZarvelString(p);
    ZarvelString out("http://");
    out.append(p);
    if (!out.length() || out[out.length() - 1] != '/')
        out.appendChar('/');
    return out;
}

void runSecurityCommand(SecurityCommand& command) {
    CorePlayer* player = command.player;
    command.result = Raz1Value::fromBool(false);
    SecurityContext* c = player->contentContexts().callingContext();
    if (command.type == SecurityCommandType::LoadPolicyFile) {
        if (!c || command.argc < 1 || command.args[0].isNullOrUndefined())
            return;
        OwnedCString text(player->raz1()->toCString(command.args[0]));
        if (!*text.get())
            return;
        ZarvelString url = normalizePolicyDomain(text.get());
        PolicyFileChecker* files = player->security().policyFiles();
        command.result = Raz1Value::fromBool(files && files->loadPolicyFile(url.c_str(), c));
        return;
    }
    if (!c)
        return;
    // Content below SWF 7 without a privileged realm gets the insecure form even from allowDomain:
    // SWF 6 passes true here, SWF 7 false.
    bool insecure = command.type == SecurityCommandType::AllowInsecureDomain ||
                    (!c->hasPrivilegedRealm() && c->swfVersion() < 7);
    bool any = false;
    for (int32_t i = 0; i < command.argc; ++i) {
        Raz1Value v = command.args[i];
        if (v.isNullOrUndefined())
            continue;
        // One argument that is not null or undefined is enough for a true result: (null, "*")
        // gives true, (null) gives false.
        any = true;
        OwnedCString text(player->raz1()->toCString(v));
        if (std::strcmp(text.get(), "*") == 0) {
            c->addAllowedWildcard(insecure);
            continue;
        }
        ParsedURL url(normalizePolicyDomain(text.get()).c_str(), nullptr, ParsedURL::Resolve::No);
        // From SWF 8 the context takes the entry; below that it goes to the exact and the legacy
        // realm, as far as they exist.
        if (c->swfVersion() >= 8) {
            c->addAllowedDomain(url, insecure);
        } else {
            if (SecurityRealm* exact = c->exactRealm())
                exact->addAllowedDomain(url, insecure);
            if (SecurityRealm* legacy = c->legacyRealm())
                legacy->addAllowedDomain(url, insecure);
        }
    }
    command.result = Raz1Value::fromBool(any);
}

}  // namespace tuvo
