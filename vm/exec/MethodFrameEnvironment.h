// What the core asks of a running script method (interpreted or compiled),
// kept in the method's native frame and published through its FrameLink.
#pragma once

#include "vm/core/FrameLink.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"

namespace tuvo {

// Builtin code is never interrupted.
constexpr uint32_t kMethodNotInterruptible = 0x800;

class MethodFrameEnvironment final : public FrameEnvironment {
public:
    MethodFrameEnvironment(MethodEnv* env, ExecCore* core) : env_(env), core_(core) {}
    MethodInfo* method() override { return env_->method(); }
    bool isBuiltin() override { return env_->method()->pool() == core_->builtinPool(); }
    CodeContext* codeContext() override {
        AbcEnvironment* abc = env_->abcEnv();
        return abc ? static_cast<CodeContext*>(abc->codeContext()) : nullptr;
    }
    int32_t apiVersion() override { return env_->method()->pool() ? env_->method()->pool()->apiVersion() : 0; }
    Namespace* defaultXmlNamespace() override { return env_->scope()->defaultXmlNamespace(); }
    bool interruptible() override { return !(env_->method()->flags() & kMethodNotInterruptible); }
    Toplevel* toplevel() override { return env_->toplevel(); }
    MethodEnv* env() const { return env_; }

private:
    MethodEnv* env_;
    ExecCore* core_;
};

}  // namespace tuvo
