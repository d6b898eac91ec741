#include "platform/linux/player/PlayerDriver.h"
#include "player/api/display/DisplayObject.h"
