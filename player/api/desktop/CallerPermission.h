// The application host's permissions ("window", "screen") asked for the
// code that calls a native: the host's refusal is thrown.
#pragma once

namespace tuvo {

class MethodEnv;

void checkCallerPermission(MethodEnv* env, const char* privilege);

}  // namespace tuvo
