// CorePlayer's URL-encoded variables: the pairs of a query string, of the
// host's movie variables or of a variables load set on a legacy object or
// on a script object.
#include "player/base/UrlEncodedVariables.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Object.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

int32_t CorePlayer::decodeVariables(Raz1Object* object, const char* text, size_t length,
                                               int32_t swfVersion) {
    if (!object || !text)
        return 0;
    int32_t set = 0;
    // Names and values are UTF-8 now, whatever the version read them as.
    for (const UrlVariable& v : parseUrlEncodedVariables(text, length, swfVersion))
        set += object->setMember(newString(v.name.c_str()), newString(v.value.c_str()), 0) != nullptr;
    return set;
}

int32_t CorePlayer::decodeVariables(ScriptObject* object, const char* text, size_t length,
                                               int32_t swfVersion) {
    if (!object || !text || !vmCore_)
        return 0;
    int32_t set = 0;
    for (const UrlVariable& v : parseUrlEncodedVariables(text, length, swfVersion)) {
        vmCore_->runScriptStep([&] {
            Toplevel* tl = object->toplevel();
            auto utf8 = [&](const std::string& s) {
                return vmCore_->newStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
            };
            tl->setPublicProperty(objectToValue(object), utf8(v.name), stringToValue(utf8(v.value)));
            ++set;
        });
    }
    return set;
}

}  // namespace tuvo
