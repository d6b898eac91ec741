#include "vm/gc/Heap.h"
#include <vector>
