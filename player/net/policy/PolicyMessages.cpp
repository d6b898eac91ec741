/*
 * Turns numbered policy messages into the text lines of the policy-file log.
 * PolicyFileCache::logPolicyFileMessage hands a message to formatPolicyMessage, which looks up its
 * id in a constant table, puts the severity in front and fills in the arguments. policyMessageKey
 * searches the same table for the symbolic key, and metaPolicyName supplies words that callers
 * pass as arguments. The functions keep no state, and the pointers they return refer to string
 * literals, so callers need not free them.
 */
#include "player/net/policy/PolicyMessages.h"

namespace tuvo {

namespace {

// One row of the table. The text may hold the placeholders %1 to %3, which stand for the message's
// arguments by position.
struct MessageText {
    int32_t id;
    const char* key;
    const char* text;
};

// Rows are found by comparing ids, so gaps and order do not matter, but an id must appear once:
// policyMessageKey takes the first match and formatPolicyMessage the last. Placeholder numbers are
// tied to the order in which callers pass arguments. For id 87 that is target, requester and
// policy URL, so changing the text's numbering means changing checkAccess too.
constexpr MessageText kMessages[] = {
    {55, "IDS_CONSOLE_NO_POLICY_FILE", "Failed to load policy file from %1"},
    {56, "IDS_CONSOLE_BAD_POLICY_FILE", "Ignoring policy file at %1 due to syntax errors"},
    {60, "IDS_CONSOLE_GOOD_POLICY_FILE", "Policy file accepted: %1"},
    {61, "IDS_CONSOLE_BAD_POLICY_FILE_TYPE", "Ignoring policy file at %1 due to bad Content-Type '%2'."},
    {62, "IDS_CONSOLE_NO_POLICY_FILE_TYPE", "Ignoring policy file at %1 due to missing Content-Type."},
    {63, "IDS_CONSOLE_POLICY_FILE_NO_HEADERS",
     "HTTP response headers are not available on this platform. Strict policy file rules cannot be enforced."},
    {64, "IDS_CONSOLE_POLICY_FILE_REDIRECT",
     "Policy file requested from %1 redirected to %2; will use final URL in determining scope."},
    {65, "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN",
     "Ignoring policy file requested from %1 because a cross-domain redirect to %2 occurred."},
    {67, "IDS_CONSOLE_META_POLICY_HDR_UNKNOWN",
     "Ignoring unrecognized meta-policy in the X-Permitted-Cross-Domain-Policies header from %1: %2"},
    {68, "IDS_CONSOLE_META_POLICY_HDR_FTP",
     "Ignoring meta-policy by-ftp-filename in the X-Permitted-Cross-Domain-Policies header from %1"},
    {69, "IDS_CONSOLE_META_POLICY_HDR_CONFLICT",
     "Conflicting meta-policies in the X-Permitted-Cross-Domain-Policies header from %1: %2"},
    {70, "IDS_CONSOLE_META_POLICY_HDR_PREV",
     "Meta-policy '%1' in the X-Permitted-Cross-Domain-Policies header from %2 replaces or cannot replace "
     "the earlier meta-policy '%3'"},
    {71, "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP",
     "Ignoring policy file at %1 because the X-Permitted-Cross-Domain-Policies header says none-this-response."},
    {72, "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER", "Ignoring <site-control> tag in policy file from %1. "
                                                   "This tag is only allowed in master policy files."},
    {73, "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE",
     "Meta-policy by-content-type is only allowed in policy files served over HTTP or HTTPS: %1"},
    {74, "IDS_CONSOLE_META_POLICY_BAD_BY_FTP",
     "Meta-policy by-ftp-filename is only allowed in policy files served over FTP: %1"},
    {75, "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE",
     "Meta-policy none-this-response is only allowed in the X-Permitted-Cross-Domain-Policies header: %1"},
    {76, "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN", "Ignoring unrecognized meta-policy in policy file from %1: %2"},
    {77, "IDS_CONSOLE_META_POLICY_FILE_PREV",
     "Meta-policy '%1' in policy file from %2 conflicts with the meta-policy '%3' set by an HTTP header"},
    {78, "IDS_CONSOLE_META_POLICY_DEFAULT",
     "Domain %1 does not specify a meta-policy. Applying default meta-policy 'master-only'."},
    {80, "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT", "Timeout on %1 (at 3 seconds) while waiting for socket policy file."},
    {81, "IDS_CONSOLE_META_POLICY_IMPLICIT",
     "Domain %1 is treated as having meta-policy 'by-content-type' because the policy file %2 has a policy "
     "Content-Type."},
    {82, "IDS_CONSOLE_META_POLICY_REJECT", "Policy file at %1 will be ignored: the meta-policy '%2' does not allow it."},
    {83, "IDS_CONSOLE_POLICY_FILE_TOO_BIG", "Socket policy file at %1 is too large; it will be ignored."},
    {84, "IDS_CONSOLE_MASTER_SELF_INVALIDATED",
     "Master policy file at %1 declares meta-policy 'none' but contains rules; it will be ignored."},
    {85, "IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC", "Ignoring invalid port range '%1' in policy file %2"},
    {86, "IDS_CONSOLE_POLICY_FILE_BAD_ALLOW", "Ignoring <%1> rule for domain '%2' in policy file %3"},
    {87, "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY", "Request for resource at %1 by requestor from %2 is permitted by "
                                                  "policy file at %3"},
    {88, "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY",
     "Request for resource at %1 by requestor from %2 is denied due to lack of policy file permissions."},
    {89, "IDS_CONSOLE_SOCKET_UNAVAILABLE",
     "Request for resource at %1 by requestor from %2 is denied: the host's address is not known."},
    {91, "IDS_CONSOLE_POLICY_BAD_SECURE_ATTR",
     "Ignoring 'secure' attribute in policy file from %1. The 'secure' attribute is only permitted in HTTPS and "
     "socket policy files."},
    {92, "IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR",
     "Socket policy file %1 from the non-local host %2 uses the 'secure' attribute."},
    {93, "IDS_CONSOLE_POLICY_REASON_DATA", "Checking policy file for data access: %1 requested by %2"},
    {94, "IDS_CONSOLE_POLICY_REASON_HEADERS", "Checking policy file for custom headers: %1 requested by %2"},
};

}  // namespace

const char* policyMessageKey(int32_t id) {
    for (const MessageText& m : kMessages)
        if (m.id == id)
            return m.key;
    // An unknown id gives a placeholder key rather than null, so the result can be used as a
    // string.
    return "IDS_<?>";
}

// Builds one line without a line break; the logger adds that. A warning with id 61 and the
// arguments "P" and "text/html" becomes "Warning: Ignoring policy file at P due to bad
// Content-Type 'text/html'."
std::string formatPolicyMessage(const PolicyMessage& message) {
    const char* text = nullptr;
    for (const MessageText& m : kMessages)
        if (m.id == message.id)
            text = m.text;
    // Any kind other than OK or warning is shown as an error.
    std::string line = message.kind == kPolicyMessageOk        ? "OK: "
                       : message.kind == kPolicyMessageWarning ? "Warning: "
                                                               : "Error: ";
    // A message without a row still shows its arguments: an error with "a" and "b" gives "Error:
    // IDS_<?> a b".
    if (!text) {
        line += "IDS_<?>";
        for (const std::string& a : message.arguments)
            line += " " + a;
        return line;
    }
    for (const char* p = text; *p; ++p) {
        // Reading p[1] stays inside the string, since p[0] is not the terminator. A '%' before
        // anything but 1, 2 or 3 is copied as it stands.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '3') {
            size_t index = size_t(p[1] - '1');
            // A placeholder without a matching argument disappears from the line. Arguments go
            // straight to the output and are not scanned, so a "%2" inside a URL is kept
            // literally.
            if (index < message.arguments.size())
                line += message.arguments[index];
            // Skips the digit; the loop's own step then moves past it.
            ++p;
            continue;
        }
        line += *p;
    }
    return line;
}

// The cases are the MetaPolicyKind values. The unset kind 0 gives an empty string, not null,
// because callers place the result in a std::string argument; message 82 then shows empty quotes.
const char* metaPolicyName(int32_t kind) {
    switch (kind) {
    case 1: return "all";
    case 2: return "by-content-type";
    case 3: return "by-ftp-filename";
    case 4: return "master-only";
    case 5: return "none";
    default: return "";
    }
}

}  // namespace tuvo
