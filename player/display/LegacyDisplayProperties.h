// The legacy property handlers of display nodes that live on the node
// itself, shared by clips and buttons: blendMode, cacheAsBitmap, the filter
// list and the scale-9 grid. Each takes the node and the legacy call
// record; a getter leaves its answer in the record's result.
#pragma once

namespace tuvo {

class DisplayNode;
struct Raz1NativeCall;

// A change by script: the node is redrawn, and content from SWF 9 on (and
// a node no timeline holds) keeps the change against later placements.
void markChangedByScript(DisplayNode* node);

// The name of the node's blend mode; nothing for a mode without a name.
void legacyGetBlendMode(DisplayNode* node, Raz1NativeCall& call);
// A blend mode by name or number; anything else changes nothing.
void legacySetBlendMode(DisplayNode* node, Raz1NativeCall& call);
// Whether the node is cached as a bitmap; a boolean sets it.
void legacyGetCacheAsBitmap(DisplayNode* node, Raz1NativeCall& call);
void legacySetCacheAsBitmap(DisplayNode* node, Raz1NativeCall& call);
// The filters as a new array of legacy filter objects; an array of them
// replaces the list (anything else empties it).
void legacyGetFilters(DisplayNode* node, Raz1NativeCall& call);
void legacySetFilters(DisplayNode* node, Raz1NativeCall& call);
// The scale-9 grid as a rectangle in pixels, nothing when unset; a
// rectangle with a positive size sets it (anything else clears it), the
// answer whether the grid fits the node's content.
void legacyGetScale9Grid(DisplayNode* node, Raz1NativeCall& call);
void legacySetScale9Grid(DisplayNode* node, Raz1NativeCall& call);

}  // namespace tuvo
