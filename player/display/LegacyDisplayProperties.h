// The legacy property handlers of display nodes that live on the node
// itself: blendMode and cacheAsBitmap. Each takes the node and the legacy call record; a
// getter leaves its answer in the record's result.
#pragma once

namespace tuvo {

class DisplayNode;
struct Raz1NativeCall;

// The name of the node's blend mode; nothing for a mode without a name.
void legacyGetBlendMode(DisplayNode* node, Raz1NativeCall& call);
// A blend mode by name or number; anything else changes nothing.
void legacySetBlendMode(DisplayNode* node, Raz1NativeCall& call);
// Whether the node is cached as a bitmap; a boolean sets it.
void legacyGetCacheAsBitmap(DisplayNode* node, Raz1NativeCall& call);
void legacySetCacheAsBitmap(DisplayNode* node, Raz1NativeCall& call);

}  // namespace tuvo
