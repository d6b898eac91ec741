#include "player/movie/SwfMovie.h"
