// The native half of TouchEvent: which tool buttons (of a pen) were held.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventObject.h"

namespace tuvo {

class TouchEventObject : public EventObject {
public:
    static void* create(void* classObject);
    TouchEventObject(DispatchTable* vt, ScriptObject* proto) : EventObject(vt, proto) {}

    uint8_t toolButtons = 0;  // bit i: tool button i
};

class TouchEventClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TouchEventClass(DispatchTable* vt);
};

void nativeClass_TouchEventClass(NativeClassEntry& e);

}  // namespace tuvo
