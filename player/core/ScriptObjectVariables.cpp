// The URL-encoded variables of script objects (a query string, the host's
// movie variables, a variables load), and the click tags their text tells
// the lifecycle listeners.
#include <algorithm>
#include <string>
#include <vector>

#include "player/base/UrlEncodedVariables.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerLifecycle.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

void CorePlayer::noticeClickTags(const char* text, size_t length) {
    if (!text || !mentionsClickTag(text, length))
        return;
    std::string copy(text, length);
    lifecycle_.tellClickTag(copy.c_str());
}

int32_t CorePlayer::decodeVariables(ScriptObject* object, const char* text, size_t length, int32_t swfVersion) {
    if (!text || !object)
        return 0;
    noticeClickTags(text, length);
    if (!vmCore_)
        return 0;
    UrlDecodeOptions options;
    options.swfVersion = swfVersion;
    int32_t set = 0;
    // Names and values are UTF-8 now, whatever the version read them as.
    for (const UrlVariable& v : parseUrlEncodedVariables(text, length, options)) {
        bool any = false;
        vmCore_->runScriptStep([&] {
            Toplevel* tl = object->toplevel();
            auto utf8 = [&](const std::string& s) {
                return vmCore_->newStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
            };
            tl->setPublicProperty(objectToValue(object), utf8(v.name), stringToValue(utf8(v.value)));
            any = true;
        });
        set += any;
    }
    return set;
}

}  // namespace tuvo
