// The native half of TextEvent: the key press that typed the text, when
// there was one. The copy belongs to the event and carries no security
// context; clone hands it on through copyNativeData.
#pragma once

#include "player/api/events/dispatch/EventObject.h"
#include "player/core/ZarvelKey.h"

namespace tuvo {

class TextEventObject : public EventObject {
public:
    static void* create(void* classObject);
    TextEventObject(DispatchTable* vt, ScriptObject* proto) : EventObject(vt, proto) {}

    const ZarvelKey* keyRecord() const { return hasKeyRecord_ ? &keyRecord_ : nullptr; }
    void setKeyRecord(const ZarvelKey& key) {
        keyRecord_ = key;
        hasKeyRecord_ = true;
    }

private:
    ZarvelKey keyRecord_;
    bool hasKeyRecord_ = false;
};

class TextEventClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TextEventClass(DispatchTable* vt);
};

void nativeClass_TextEventClass(NativeClassEntry& e);
ScriptValue native_TextEvent_copyNativeData(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
