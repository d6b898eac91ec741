#include "player/net/amf0/AMF0Serializer.h"

#include <cmath>

#include "player/net/amf0/Amf0Format.h"
#include "vm/builtins/DateMath.h"

namespace tuvo {

AMF0Serializer::AMF0Serializer(CorePlayer* player, Amf0Arrays arrays, GC* gc)
    : player_(player), buffer_(gc), arrays_(arrays) {}

AMF0Serializer::AMF0Serializer(CorePlayer* player, const uint8_t* bytes, size_t length, Amf0Arrays arrays)
    : player_(player), buffer_(bytes, length), arrays_(arrays) {}

int16_t amf0TimeZoneField(double time) {
    if (!std::isfinite(time))
        return 0;
    double minutes = std::trunc((time - localTime(time)) / 60000.0);
    return int16_t(uint16_t(int32_t(minutes)));
}

}  // namespace tuvo
