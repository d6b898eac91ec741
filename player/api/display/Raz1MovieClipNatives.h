// The legacy movie clip natives (native class 900), and placing a new clip
// from legacy script: attachMovie (an exported symbol
// of the parent's movie, with an initialisation object) and
// createEmptyMovieClip (the player's reserved empty clip definition). The
// clip goes at script depth + 16384 of the parent, replacing what stands
// there; for SWF 6 content and later the call answers a reference to it.
#pragma once

namespace tuvo {

class DisplayNode;
struct Raz1NativeCall;

enum class ClipPlacement { Attach, Create };

namespace Raz1MovieClipNatives {

// Its dispatch (the class-900 entry) is declared with the native table.

// Attach: symbol name, new name, depth[, initialisation object]. Create:
// new name, depth.
void attachOrCreateClip(Raz1NativeCall& call, ClipPlacement form, DisplayNode* parent);

}  // namespace Raz1MovieClipNatives

}  // namespace tuvo
