// The Arrays that String and RegExp natives return (match and exec results,
// split pieces) are made through newArray of ArrayClass.h.
#pragma once

#include "vm/builtins/ArrayClass.h"
