/*
 * Defines Timeline::seekFrame beside Playback::seek; both hand the frame to setRoot.
 */
#include "player/movie/Playback.h"
void Playback::seek(Timeline& t, int frame) { t.setRoot(frame); }
void Timeline::seekFrame(int frame) { setRoot(frame); }
