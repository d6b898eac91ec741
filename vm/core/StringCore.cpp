#include "vm/core/StringCore.h"

#include <cstring>

#include "vm/core/String.h"
#include "vm/gc/GC.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

namespace {

// Traces tagged value words exactly (a conservative scan would not take a
// tagged word for a pointer to its object).
class ValueWordsRoot : public ExactRootRegion {
public:
    ValueWordsRoot(GC* gc, const uint64_t* words, size_t count) : ExactRootRegion(gc), words_(words), count_(count) {
        attach();
    }
    bool trace(GC* gc, size_t cursor) override {
        (void)cursor;
        for (size_t i = 0; i < count_; i++)
            gc->markValue(words_[i]);
        return false;
    }

private:
    const uint64_t* words_;
    size_t count_;
};

}  // namespace

StringCore::StringCore(GC* gc) : gc_(gc) {
    // The root covers the constants array before they are made, so a
    // collection started by one of the allocations below sees those made so
    // far.
    root_ = new RootRegion(gc, constants_, sizeof constants_);
    gc->addStringCore();
    constants_[0] = String::create(gc, nullptr, 0, kWidth8, AsciiContent::AllAscii, 0);
    constants_[0]->setInterned();
    constants_[0]->incrementRef();
    for (uint32_t c = 0; c < 128; c++) {
        char ch = static_cast<char>(c);
        String* s = String::create(gc, &ch, 1, kWidth8, AsciiContent::AllAscii, 0);
        s->setInterned();
        s->incrementRef();
        constants_[1 + c] = s;
    }
    // The boxes are plain collected memory, held by an exact root.
    boxRoot_ = new ValueWordsRoot(gc, boxes_, 4);
    double nan;
    uint64_t nanBits = kCanonicalNaNBits;
    std::memcpy(&nan, &nanBits, sizeof nan);
    boxes_[0] = boxDouble(gc, nan);
    float floatNaN;
    uint32_t floatNaNBits = kCanonicalFloatNaNBits;
    std::memcpy(&floatNaN, &floatNaNBits, sizeof floatNaN);
    boxes_[1] = floatToValue(gc, floatNaN);
    boxes_[2] = floatToValue(gc, 1.0f);
    boxes_[3] = floatToValue(gc, -1.0f);
}

StringCore::~StringCore() {
    // A constant that outlives this layer is interned nowhere.
    for (String*& s : constants_) {
        if (s) {
            s->clearInterned();
            s->decrementRef();
        }
        s = nullptr;
    }
    gc_->removeStringCore();
    delete root_;
    delete boxRoot_;
}

}  // namespace tuvo
