#include "vm/core/StringCore.h"

#include "vm/core/String.h"
#include "vm/gc/GC.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

StringCore::StringCore(GC* gc) : gc_(gc) {
    // The root covers the constants array before they are made, so a
    // collection started by one of the allocations below sees those made so
    // far.
    root_ = new RootRegion(gc, constants_, sizeof constants_);
    constants_[0] = String::create(gc, nullptr, 0, 0, true, 0);
    constants_[0]->setInterned();
    constants_[0]->incrementRef();
    for (uint32_t c = 0; c < 128; c++) {
        char ch = static_cast<char>(c);
        String* s = String::create(gc, &ch, 1, 0, true, 0);
        s->setInterned();
        s->incrementRef();
        constants_[1 + c] = s;
    }
}

StringCore::~StringCore() {
    for (String*& s : constants_) {
        if (s)
            s->decrementRef();
        s = nullptr;
    }
    delete root_;
}

}  // namespace tuvo
