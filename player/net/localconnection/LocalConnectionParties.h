// What LocalConnection needs of the content on either side of a call, from
// its security context: its domains ("localhost" for content on this
// machine), what a sender tells about itself in a message's head, what the
// domain check needs of a listener, and the full names the mailbox holds.
// The script class and the legacy class share these.
#pragma once

#include <string>

#include "player/net/localconnection/LocalConnectionDomainCheck.h"
#include "player/net/localconnection/LocalConnectionHeader.h"
#include "player/security/UrlClassification.h"

namespace tuvo {

class SecurityContext;

// The content's domain, exact or legacy; empty without a context.
std::string localConnectionDomainOf(SecurityContext* context, DomainMatching matching);
// The domain content is told it has: exact for content of exact realms,
// else legacy.
std::string localConnectionOwnDomain(SecurityContext* context);
LocalConnectionSender localConnectionSenderOf(SecurityContext* context);
LocalConnectionListenerFacts localConnectionListenerOf(SecurityContext* context);
// The name as the mailbox holds it: a name with ':' or beginning with '_'
// as it is, any other after the content's legacy domain and ':'. Empty when
// there is no domain to put before it.
std::string localConnectionFullName(const std::string& name, SecurityContext* context);
// A call the domain check refused between local and remote content: the
// debugger hears of it with both sides.
void reportLocalConnectionDenial(SecurityContext* listener, const LocalConnectionHeader& header);
// The methods a call may not name, LocalConnection's own (ASCII case
// ignored).
bool isReservedLocalConnectionMethod(const std::string& method);

}  // namespace tuvo
