// The frames of a timeline as its playback moves through them: a seek reads
// forward to a frame (or the stream again from its first record, going
// back); an advance moves a playing timeline by frames; goto, play and stop
// are what script asks of a clip.
#pragma once

#include <cstdint>

#include "player/moviemodel/Timeline.h"

namespace tuvo {

class DisplayNode;

// Moves the timeline to a frame; a TagResult.
int32_t seekFrame(Timeline& t, int32_t frame, SeekKind kind);
// Dispatches records until the timeline stands on a frame (or its stream
// waits or ends); a TagResult.
int32_t parseToFrame(Timeline& t, int32_t frame);
void advanceFrame(Timeline& t, int32_t frames);
void gotoFrame(Timeline& t, int32_t frame);
// Starts playing; from the start again when asked and the timeline stands
// on its last frame without looping.
void play(Timeline& t, Timeline::PlayFromEnd fromEnd);
void stop(Timeline& t);
// Every clip of a subtree skips its next advance.
void markSubtreeSkipAdvance(DisplayNode* n);

}  // namespace tuvo
