// The texts the NetGroups of both script generations speak to the group
// service in: send results, send and receive modes, replication
// strategies, the status codes of the group's events, and object indices
// from script numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "player/net/transport/rtmfp/RtmfpGroupService.h"

namespace tuvo {

inline const char* groupSendResultText(RtmfpGroupService::SendResult r) {
    switch (r) {
    case RtmfpGroupService::kSent:
        return "sent";
    case RtmfpGroupService::kNoRoute:
        return "no route";
    default:
        return "error";
    }
}

// sendToNeighbor's modes: 0 "nextIncreasing", 1 "nextDecreasing", 2
// "allNeighbors"; -1 for any other text.
inline int groupSendModeOf(const std::string& mode) {
    return mode == "nextIncreasing" ? 0 : mode == "nextDecreasing" ? 1 : mode == "allNeighbors" ? 2 : -1;
}

// Receive modes: 0 "exact", 1 "nearest"; -1 for any other text.
inline int groupReceiveModeOf(const std::string& mode) {
    return mode == "exact" ? 0 : mode == "nearest" ? 1 : -1;
}
inline const char* groupReceiveModeText(int mode) { return mode == 1 ? "nearest" : "exact"; }

// Replication strategies: 0 "lowestFirst", 2 "rarestFirst"; -1 for any
// other text.
inline int groupReplicationStrategyOf(const std::string& strategy) {
    return strategy == "lowestFirst" ? 0 : strategy == "rarestFirst" ? 2 : -1;
}
inline const char* groupReplicationStrategyText(int strategy) {
    return strategy == 0 ? "lowestFirst" : strategy == 2 ? "rarestFirst" : "error";
}

// The status code of an event after the join (null for the join's own
// outcome and for the events of streams).
inline const char* groupEventCode(RtmfpGroupEvent::Kind kind) {
    switch (kind) {
    case RtmfpGroupEvent::kNeighborConnect:
        return "NetGroup.Neighbor.Connect";
    case RtmfpGroupEvent::kNeighborDisconnect:
        return "NetGroup.Neighbor.Disconnect";
    case RtmfpGroupEvent::kPosting:
        return "NetGroup.Posting.Notify";
    case RtmfpGroupEvent::kSendTo:
        return "NetGroup.SendTo.Notify";
    case RtmfpGroupEvent::kLocalCoverage:
        return "NetGroup.LocalCoverage.Notify";
    case RtmfpGroupEvent::kFetchSendNotify:
        return "NetGroup.Replication.Fetch.SendNotify";
    case RtmfpGroupEvent::kFetchFailed:
        return "NetGroup.Replication.Fetch.Failed";
    case RtmfpGroupEvent::kRequest:
        return "NetGroup.Replication.Request";
    case RtmfpGroupEvent::kFetchResult:
        return "NetGroup.Replication.Fetch.Result";
    case RtmfpGroupEvent::kStreamPublishNotify:
        return "NetGroup.MulticastStream.PublishNotify";
    case RtmfpGroupEvent::kStreamUnpublishNotify:
        return "NetGroup.MulticastStream.UnpublishNotify";
    default:
        return nullptr;
    }
}

// An object index: a number truncated to an unsigned 64-bit integer (NaN
// and negatives count as 0).
inline uint64_t groupObjectIndexOf(double d) { return d >= 1 ? uint64_t(std::min(d, 18446744073709549568.0)) : 0; }

}  // namespace tuvo
