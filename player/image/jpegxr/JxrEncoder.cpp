#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"

namespace tuvo {

int32_t JxrCodec::encode(JxrContainer* container)
{
    if (error_)
        return error_;
    return fail(kJxrUnsupported);
}

} // namespace tuvo
