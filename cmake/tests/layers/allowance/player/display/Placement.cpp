#include "player/movie/TagDispatch.h"
