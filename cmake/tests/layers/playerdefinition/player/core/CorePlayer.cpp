/*
 * Gives CorePlayer::close an empty body, so calling it changes nothing.
 */
#include "player/core/CorePlayer.h"
void CorePlayer::close() {}
