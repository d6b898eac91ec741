// The legacy NetStream's pictures on a legacy Video (LegacyNetStream.cpp):
// the Video's attachVideo hands its node to the stream, or takes it back.
#pragma once

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;

// Shows the pictures of the legacy NetStream that source names on the node
// (after the node left any other legacy stream); false, and nothing done,
// when source is no legacy NetStream.
bool attachLegacyStreamVideo(CorePlayer* player, Raz1Value source, DisplayNode* node);
// The node leaves the legacy stream that showed on it (none: nothing).
void detachLegacyStreamVideo(CorePlayer* player, DisplayNode* node);

}  // namespace tuvo
