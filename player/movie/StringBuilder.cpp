/*
 * Points a writer at a collected buffer and makes a new string from its bytes on request.
 */
#include "player/movie/StringBuilder.h"

#include "vm/core/VMCore.h"

namespace tuvo {

StringBuilder::StringBuilder(VMCore* core) : core_(core), buffer_(core->gc()), writer_(&buffer_) {}

String* StringBuilder::toString() const {
    return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer_.text()), buffer_.length());
}

}  // namespace tuvo
