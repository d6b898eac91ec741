// The AMF3 coders under full collections in the middle of a value, with the
// collector's verification on: a coder that lives on the system heap (as
// the player's AMF0 coders keep their AMF3 parts) holds its tables of
// strings, objects and classes where neither the stack scan nor the marker
// looks, unless it keeps them in a root. A table the collector cannot see
// is freed by the first collection and the next entry stops the process;
// here every few reads or writes of the coder run one.
#include <memory>
#include <string>
#include <vector>

#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

// Bytes in memory; every `every`-th transfer runs a full collection first.
class CollectingBytes : public DataReader, public DataWriter {
public:
    CollectingBytes(Toplevel* toplevel, GC* gc, uint32_t every) : toplevel_(toplevel), gc_(gc), every_(every) {}

    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override { return uint32_t(bytes.size() - position_); }
    void read(void* destination, uint32_t n) override {
        collectNow();
        checkAvailable(n);
        std::memcpy(destination, bytes.data() + position_, n);
        position_ += n;
    }
    void write(const void* source, uint32_t n) override {
        collectNow();
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + n);
    }

    std::vector<uint8_t> bytes;
    uint32_t collections = 0;

private:
    void collectNow() {
        if (++transfers_ % every_ == 0) {
            gc_->collect();
            ++collections;
        }
    }

    Toplevel* toplevel_;
    GC* gc_;
    uint32_t every_;
    uint32_t transfers_ = 0;
    size_t position_ = 0;
};

class Amf3CoderStress : public BuiltinScriptTest {
protected:
    // An array of count entries: small arrays [i, text] and plain objects
    // {n: i, text: text, same: the previous entry}, the texts repeating
    // every 50 entries (so that the string table is referred to).
    ScriptValue sample(uint32_t count) {
        ArrayObject* all = keep(newArray(toplevel, 0));
        auto* objects = static_cast<ObjectClass*>(toplevel->objectClass());
        ScriptValue previous = kNullValue;
        for (uint32_t i = 0; i < count; ++i) {
            ScriptValue text = stringToValue(core->newStringLatin1(("t" + std::to_string(i % 50)).c_str()));
            ScriptValue entry;
            if (i % 2 == 0) {
                ScriptValue pair[2] = {intToValue(int32_t(i)), text};
                entry = newArray(toplevel, pair, 2)->toValue();
            } else {
                entry = objects->createPlainObject()->toValue();
                toplevel->setPublicProperty(entry, s("n"), intToValue(int32_t(i)));
                toplevel->setPublicProperty(entry, s("text"), text);
                toplevel->setPublicProperty(entry, s("same"), previous);
            }
            all->push(entry);
            previous = entry;
        }
        return all->toValue();
    }
    // The value's AMF3 bytes, written by a writer on the system heap.
    std::vector<uint8_t> written(ScriptValue value, uint32_t every, uint32_t* collections) {
        CollectingBytes out(toplevel, gc, every);
        auto writer = std::make_unique<Amf3Writer>(toplevel, out);
        writer->writeValue(value);
        writer.reset();
        *collections += out.collections;
        return out.bytes;
    }
};

TEST_F(Amf3CoderStress, CodersOnTheSystemHeapKeepTheirTablesThroughCollections) {
    gc->setVerification(true);
    uint32_t collections = 0;
    std::vector<uint8_t> first;
    ASSERT_EQ(thrown([&] { first = written(sample(400), 1, &collections); }), 0u);
    ASSERT_GT(first.size(), 4096u);  // the writer hands on more than one buffer
    // Read back through a reader on the system heap, a collection every
    // eight of its reads, and written again: the same bytes.
    std::vector<uint8_t> again;
    ASSERT_EQ(thrown([&] {
                  CollectingBytes in(toplevel, gc, 8);
                  in.bytes = first;
                  auto reader = std::make_unique<Amf3Reader>(toplevel, in);
                  ScriptValue copy = reader->readValue();
                  reader.reset();
                  collections += in.collections;
                  again = written(copy, 1, &collections);
              }),
              0u);
    EXPECT_EQ(again, first);
    EXPECT_GT(collections, 100u);
    EXPECT_EQ(gc->verificationFailures(), 0u);
}

}  // namespace
}  // namespace tuvo::test
