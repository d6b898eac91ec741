// A weak reference: lets code refer to a collected object without keeping it
// alive. Each object has at most one (GC::getWeakRef); its target becomes
// null when the object dies. Reading it while observers' presweep hooks run
// revives an unmarked target.
#pragma once

#include "vm/gc/GC.h"

namespace tuvo {

class GCWeakRef : public GCObject {
public:
    explicit GCWeakRef(void* object) : target(object) {}

    void* get() const {
        if (target) {
            GC* g = gcOf(target);
            if (g->presweep)
                reviveSlow(g);
        }
        return target;
    }
    // The target without reviving it.
    void* peek() const { return target; }

    void* target;

private:
    void reviveSlow(GC* gc) const;
};

}  // namespace tuvo
