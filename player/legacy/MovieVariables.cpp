// The URL-encoded variables of legacy objects: the pairs of a query string,
// of the host's movie variables or of a variables load, set as members.
#include "player/base/UrlEncodedVariables.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

int32_t Raz1PlayerState::decodeVariables(Raz1Object* object, const char* text, size_t length, int32_t swfVersion) {
    if (!text || !object)
        return 0;
    player->noticeClickTags(text, length);
    UrlDecodeOptions options;
    options.swfVersion = swfVersion;
    int32_t set = 0;
    // Names and values are UTF-8 now, whatever the version read them as.
    for (const UrlVariable& v : parseUrlEncodedVariables(text, length, options))
        set += object->setMember(newString(v.name.c_str()), newString(v.value.c_str()), 0) != nullptr;
    return set;
}

}  // namespace tuvo
