/*
 * Defines CorePlayer::gotoFrame, which hands the frame unchanged to player.
 */
#include "player/core/CorePlayer.h"
void CorePlayer::gotoFrame(int frame) {
    player->gotoFrame(frame);
}
