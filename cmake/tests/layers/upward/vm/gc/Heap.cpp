#include "vm/exec/Runner.h"
