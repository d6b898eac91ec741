// The handler names a stream's data message may not name, whatever the
// script side has of them (compared without letter case): the stream's own
// commands and callbacks, and the sample access message. Both script
// generations' NetStreams refuse them.
#pragma once

namespace tuvo {

inline constexpr const char* kReservedStreamHandlers[] = {
    "publish",      "play",     "receiveAudio", "receiveVideo",   "pause", "seek",
    "close",        "attachAudio", "attachVideo", "send",         "call",  "onStatus",
    "setBufferTime", "play2",   "getBufferInfo", "onPeerConnect", "appendBytes", "appendBytesAction",
    "|RtmpSampleAccess"};

}  // namespace tuvo
