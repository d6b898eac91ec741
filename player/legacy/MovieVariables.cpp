// CorePlayer's URL-encoded variables: the pairs of a query string, of the
// host's movie variables or of a variables load set on a legacy object
// and on a script object.
#include <algorithm>

#include "player/base/UrlEncodedVariables.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerLifecycle.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

int32_t CorePlayer::decodeUrlVariables(Raz1Object* target, const char* text, size_t length,
                                       const UrlDecodeOptions& options, ScriptObject* scriptObject) {
    if (!text || (!target && !scriptObject))
        return 0;
    if (mentionsClickTag(text, length)) {
        std::string copy(text, length);
        std::vector<PlayerLifecycleListener*> listeners = lifecycleListeners_;
        for (PlayerLifecycleListener* l : listeners)
            if (std::find(lifecycleListeners_.begin(), lifecycleListeners_.end(), l) != lifecycleListeners_.end())
                l->clickTag(this, copy.c_str());
    }
    if (scriptObject && !vmCore_)
        scriptObject = nullptr;
    int32_t set = 0;
    // Names and values are UTF-8 now, whatever the version read them as.
    for (const UrlVariable& v : parseUrlEncodedVariables(text, length, options)) {
        bool any = false;
        if (target)
            any =
                target->setMember(raz1()->newString(v.name.c_str()), raz1()->newString(v.value.c_str()), 0) != nullptr;
        if (scriptObject) {
            vmCore_->runScriptStep([&] {
                Toplevel* tl = scriptObject->toplevel();
                auto utf8 = [&](const std::string& s) {
                    return vmCore_->newStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
                };
                tl->setPublicProperty(objectToValue(scriptObject), utf8(v.name), stringToValue(utf8(v.value)));
                any = true;
            });
        }
        set += any;
    }
    return set;
}

int32_t CorePlayer::decodeVariables(Raz1Object* object, const char* text, size_t length, int32_t swfVersion) {
    UrlDecodeOptions options;
    options.swfVersion = swfVersion;
    return decodeUrlVariables(object, text, length, options);
}

int32_t CorePlayer::decodeVariables(ScriptObject* object, const char* text, size_t length, int32_t swfVersion) {
    UrlDecodeOptions options;
    options.swfVersion = swfVersion;
    return decodeUrlVariables(nullptr, text, length, options, object);
}

}  // namespace tuvo
