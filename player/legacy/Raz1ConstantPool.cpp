/*
 * Turns the strings of a record into values on demand. fromRecord walks the bytes once, checks
 * that each string ends inside the record and stores its offset as an integer word. get later
 * replaces that word with the converted string, so the tag of a word tells whether the entry has
 * been read. The characters are not copied.
 */
#include "player/legacy/Raz1ConstantPool.h"

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

Raz1ConstantPool* Raz1ConstantPool::fromRecord(CorePlayer* player, const uint8_t* body, uint32_t length) {
    if (!body || length < 2)
        return nullptr;
    // The count is little-endian: bytes 05 01 mean 261.
    int32_t count = body[0] | (body[1] << 8);
    GC* gc = player->collector();
    auto* values = static_cast<uint64_t*>(gc->alloc(sizeof(uint64_t) * (count ? count : 1), AllocWithPointers | AllocZeroed));
    const char* chars = reinterpret_cast<const char*>(body + 2);
    uint32_t available = length - 2;
    uint32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (at >= available)
            return nullptr;
        const void* end = std::memchr(chars + at, 0, available - at);
        if (!end)
            return nullptr;
        // The bytes "ab", NUL, "c", NUL give offsets 0 and 3.
        values[i] = Raz1Value::fromSmallInt(int32_t(at)).word();
        at = uint32_t(static_cast<const char*>(end) - chars) + 1;
    }
    return new (gc, AllocWithPointers) Raz1ConstantPool(player, chars, count, values);
}

Raz1ConstantPool::Raz1ConstantPool(CorePlayer* player, const char* chars, int32_t count, uint64_t* values)
    : player_(player), chars_(chars), count_(count) {
    writeBarrier(gcOf(this), this, &values_, values);
}

Raz1ConstantPool::~Raz1ConstantPool() = default;

bool Raz1ConstantPool::get(int32_t index, Raz1Value* out) {
    if (index < 0 || index >= count_) {
        *out = Raz1Value::undefined();
        return false;
    }
    Raz1Value v = Raz1Value::fromWord(values_[index]);
    if (v.tag() == kRaz1TagInteger) {
        // The SWF version at the first read decides the text, and later reads reuse it.
        v = player_->raz1()->stringFromBytes(chars_ + v.integerValue(), player_->runningSwfVersion());
        raz1StoreValue(values_, &values_[index], v);
    }
    *out = v;
    return true;
}

void Raz1ConstantPool::resolveAll() {
    Raz1Value ignored;
    for (int32_t i = 0; i < count_; ++i)
        get(i, &ignored);
}

}  // namespace tuvo
