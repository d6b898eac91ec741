// What the Microphone class's statics ask: isSupported, getMicrophone,
// getEnhancedMicrophone, names and permissionStatus. The helper turns the
// player's microphone list into script objects and Arrays of Strings, and
// switches the process between plain and enhanced capture; it keeps no
// state of its own. One per Microphone class object, made with it. Main
// thread, inside the statics' natives.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class ClassClosure;
class String;

class MicrophoneClassHelper {
public:
    explicit MicrophoneClassHelper(ClassClosure* classObject) : classObject_(classObject) {}

    bool isSupported() const { return true; }
    // index −1: the default microphone.
    ScriptValue getMicrophone(int32_t index) const { return lookUpMicrophone(index, CaptureMode::Plain); }
    ScriptValue getEnhancedMicrophone(int32_t index) const { return lookUpMicrophone(index, CaptureMode::Enhanced); }
    // A new Array of the inputs' names, listed afresh.
    ScriptValue names() const;
    // The platform's microphone permission status text.
    String* permissionStatus() const;

private:
    // A new Microphone for the device under the caller's security context
    // (null without one). Enhanced needs content of SWF version 21 or
    // later; asking switches the process's capture mode to the kind asked.
    enum class CaptureMode { Plain, Enhanced };
    ScriptValue lookUpMicrophone(int32_t index, CaptureMode mode) const;

    ClassClosure* classObject_;
};

}  // namespace tuvo
