// Held by a player interface for as long as it hands a ByteArray's bytes to
// code that cannot cope with another worker changing them: a shareable array
// is refused (ArgumentError 3735), any other is marked for exclusive use,
// so that it cannot be made shareable meanwhile. The mark goes when the
// guard does, also when a script error passes through.
#pragma once

#include "vm/builtins/ByteArrayCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

class ExclusiveByteArrayUse {
public:
    explicit ExclusiveByteArrayUse(ByteArrayCore& bytes) : bytes_(bytes), wasExclusive_(bytes.exclusiveUse()) {
        if (bytes.shareable())
            bytes.toplevel()->raiseArgumentError(kErrorSharedByteArray);
        bytes.setExclusiveUse(true);
    }
    ~ExclusiveByteArrayUse() { bytes_.setExclusiveUse(wasExclusive_); }
    ExclusiveByteArrayUse(const ExclusiveByteArrayUse&) = delete;
    ExclusiveByteArrayUse& operator=(const ExclusiveByteArrayUse&) = delete;

private:
    ByteArrayCore& bytes_;
    bool wasExclusive_;
};

}  // namespace tuvo
