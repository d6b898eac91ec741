/*
 * Defines an empty constructor and a setRoot that stores its argument unchanged.
 */
#include "player/moviemodel/Timeline.h"
Timeline::Timeline() {}
void Timeline::setRoot(int movie) { root = movie; }
