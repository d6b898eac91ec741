// The legacy NetStream's pictures on a legacy Video and its sound through
// a legacy clip (LegacyNetStream.cpp): the Video's attachVideo and the
// clip's attachAudio hand their node to the stream, or take it back.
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
// The sound of the legacy NetStream that source names plays through the
// clip of the node, with its Sound object's transform (after the clip left
// any other legacy stream); false, and nothing done, when source is no
// legacy NetStream.
bool attachLegacyStreamSound(CorePlayer* player, Raz1Value source, DisplayNode* node);
// The clip's node leaves the legacy stream whose sound played through it.
void detachLegacyStreamSound(CorePlayer* player, DisplayNode* node);

}  // namespace tuvo
