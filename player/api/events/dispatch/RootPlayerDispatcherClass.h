// The class object of dispatchers that only the application's own player
// makes (native menus and their items, print jobs): in a background
// worker's player the construction is refused with IllegalOperationError
// 3731 before the object exists. Script classes name it in their native
// metadata; their instances are plain event dispatchers.
#pragma once

#include "vm/exec/ClassClosure.h"

namespace tuvo {

struct NativeClassEntry;

class RootPlayerDispatcherClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit RootPlayerDispatcherClass(DispatchTable* vt);

private:
    static void* createInstance(void* classObject);
};

void nativeClass_RootPlayerDispatcherClass(NativeClassEntry& e);

}  // namespace tuvo
