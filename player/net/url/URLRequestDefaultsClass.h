// The class object of URLRequestDefaults: its script half keeps the default
// transfer switches in static slots, which every new URLRequest copies; the
// two natives give it the player's login table and default user agent.
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
class String;
struct NativeClassEntry;

class URLRequestDefaultsClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit URLRequestDefaultsClass(DispatchTable* vt);

    // A static slot of the script half by name ("_useCache", ...);
    // undefined when there is none.
    ScriptValue staticSlot(const char* name);
    bool booleanSlot(const char* name);
    double numberSlot(const char* name);
    // userAgent unless it is null, then the default user agent.
    String* userAgent();
};

void nativeClass_URLRequestDefaultsClass(NativeClassEntry& e);

ScriptValue native_URLRequestDefaults_initLoginCredentials(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequestDefaults_initUA(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
