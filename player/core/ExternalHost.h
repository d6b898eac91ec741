// The page that hosts a player, as ExternalInterface reaches it: script
// text it evaluates, the XML calls content makes to its functions, and the
// names content registers for the page to call. No page hosts the player
// on the desktop: without an installed host ExternalInterface is not
// available. A shell or a port with a page host installs one; it calls
// back into content through externalInterfaceCallIn
// (player/api/external/ExternalInterfaceClass.h).
#pragma once

#include <string>

namespace tuvo {

class ExternalInterfaceHost {
public:
    virtual ~ExternalInterfaceHost() = default;
    // The page's answer to the script text, or false when it gives none.
    virtual bool evaluate(const std::string& script, std::string* answer) = 0;
    // The page's answer (an XML value or "<exception>") to an XML call
    // ("<invoke name=...>"), or false when it gives none.
    virtual bool callOut(const std::string& request, std::string* answer) = 0;
    // Content registered a function under the name.
    virtual void addCallback(const std::string& name) = 0;
    // The id of the player's element in the page; empty: none.
    virtual std::string objectId() { return std::string(); }
};

// The installed host (null: none); the caller keeps it alive while it is
// installed. Main thread only.
ExternalInterfaceHost* externalInterfaceHost();
void setExternalInterfaceHost(ExternalInterfaceHost* host);

}  // namespace tuvo
