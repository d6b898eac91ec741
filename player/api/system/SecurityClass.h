// The native half of Security: it keeps nothing itself. Its members read
// and change the calling code's security context (allowed domains, policy
// files, the exact-settings flag), the player's legacy-loading switch, and
// copy values between the top levels of two sandboxes for the bridge's
// proxy functions.
#pragma once

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

// Static only: constructing it raises ArgumentError 2012.
class SecurityClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SecurityClass(DispatchTable* vt);
};

void nativeClass_SecurityClass(NativeClassEntry& e);

#define TUVO_SECURITY_NATIVE(name) ScriptValue native_Security_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_SECURITY_NATIVE(allowDomain)
TUVO_SECURITY_NATIVE(allowInsecureDomain)
TUVO_SECURITY_NATIVE(loadPolicyFile)
TUVO_SECURITY_NATIVE(get_exactSettings)
TUVO_SECURITY_NATIVE(set_exactSettings)
TUVO_SECURITY_NATIVE(get_disableRAZ1Loading)
TUVO_SECURITY_NATIVE(set_disableRAZ1Loading)
TUVO_SECURITY_NATIVE(get_sandboxType)
TUVO_SECURITY_NATIVE(get_pageDomain)
TUVO_SECURITY_NATIVE(showSettings)
TUVO_SECURITY_NATIVE(duplicateSandboxBridgeInputArguments)
TUVO_SECURITY_NATIVE(duplicateSandboxBridgeOutputArgument)
#undef TUVO_SECURITY_NATIVE

}  // namespace tuvo
