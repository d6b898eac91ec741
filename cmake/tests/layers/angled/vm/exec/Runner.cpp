#include <vm/gc/Heap.h>
