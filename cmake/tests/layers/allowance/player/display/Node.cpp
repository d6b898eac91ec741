#include "player/moviemodel/SwfMovie.h"
