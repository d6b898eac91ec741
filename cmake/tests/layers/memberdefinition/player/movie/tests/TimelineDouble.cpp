/*
 * Defines Timeline::setRoot as a no-op, so it cannot be linked together with Timeline.cpp.
 */
#include "player/moviemodel/Timeline.h"
void Timeline::setRoot(int movie) { (void)movie; }
