// The console messages of the policy-file machinery: each has an id, the
// key of the player's message table ("IDS_CONSOLE_..."), a kind and a text
// whose %1, %2 and %3 take the arguments. Ids without a table entry print
// "IDS_<?>" as their text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

enum PolicyMessageKind : int32_t {
    kPolicyMessageOk = 0,
    kPolicyMessageWarning = 2,
    kPolicyMessageError = 3,
};

enum PolicyMessageId : int32_t {
    kMsgNoPolicyFile = 55,
    kMsgBadPolicyFile = 56,
    kMsgGoodPolicyFile = 60,
    kMsgBadPolicyFileType = 61,
    kMsgNoPolicyFileType = 62,
    kMsgPolicyFileNoHeaders = 63,
    kMsgPolicyFileRedirect = 64,
    kMsgPolicyFileCrossDomain = 65,
    kMsgMetaPolicyHeaderUnknown = 67,
    kMsgMetaPolicyHeaderFtp = 68,
    kMsgMetaPolicyHeaderConflict = 69,
    kMsgMetaPolicyHeaderPrevious = 70,
    kMsgPolicyFileNoneThisResponse = 71,
    kMsgSiteControlNonMaster = 72,
    kMsgMetaPolicyBadByType = 73,
    kMsgMetaPolicyBadByFtp = 74,
    kMsgMetaPolicyBadThisResponse = 75,
    kMsgMetaPolicyFileUnknown = 76,
    kMsgMetaPolicyFilePrevious = 77,
    kMsgMetaPolicyDefault = 78,
    kMsgSocketSameDomainHighPort = 79,
    kMsgSocketPolicyTimeout = 80,
    kMsgMetaPolicyImplicit = 81,
    kMsgMetaPolicyReject = 82,
    kMsgPolicyFileTooBig = 83,
    kMsgMasterSelfInvalidated = 84,
    kMsgBadPortSpec = 85,
    kMsgBadAllow = 86,
    kMsgRequestAllowed = 87,
    kMsgRequestDenied = 88,
    kMsgSocketUnavailable = 89,
    kMsgBadSecureAttribute = 91,
    kMsgSocketSecureAttribute = 92,
    kMsgReasonData = 93,
    kMsgReasonHeaders = 94,
    kMsgPolicyNonAscii = 103,
    kMsgTargetNonAscii = 104,
};

struct PolicyMessage {
    int32_t kind = 0;
    int32_t id = 0;
    std::vector<std::string> arguments;
};

// The message's key ("IDS_<?>" for ids without an entry).
const char* policyMessageKey(int32_t id);
// The line the log gets: "OK: ", "Warning: " or "Error: " and the text
// with its arguments.
std::string formatPolicyMessage(const PolicyMessage& message);
// The name of a meta-policy code in messages ("all" ... "none"; empty for
// any other code).
const char* metaPolicyName(int32_t kind);

}  // namespace tuvo
