/*
 * Declares Playback, which holds no state and acts on the caller's Timeline.
 */
#pragma once
#include "player/moviemodel/Timeline.h"
struct Playback {
    void seek(Timeline& t, int frame);
};
