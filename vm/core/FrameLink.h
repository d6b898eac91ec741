// The chain of method frames: every running method and every host entry
// pushes a FrameLink on the native stack. The core walks it to find the
// calling code's context: its code context, API version, compatibility
// switches and default XML namespace.
#pragma once

#include <cstdint>

namespace tuvo {

class CompatibilityFlags;
class MethodInfo;
class Namespace;
class Toplevel;
class VMCore;

// The context of the code that runs (pushed by the host for its entries).
class CodeContext {
public:
    virtual CompatibilityFlags* compatibilityFlags() = 0;
    // The API version of the pool behind the context's domain environment.
    virtual int32_t apiVersion() = 0;

protected:
    ~CodeContext() = default;
};

// What the core asks of the environment of a running method (MethodEnv
// derives from it).
class FrameEnvironment {
public:
    virtual MethodInfo* method() = 0;
    // The method belongs to the builtin pool.
    virtual bool isBuiltin() = 0;
    // The code context of the method's ABC environment.
    virtual CodeContext* codeContext() = 0;
    // The API version of the method's pool.
    virtual int32_t apiVersion() = 0;
    // The default XML namespace of the method's scope chain.
    virtual Namespace* defaultXmlNamespace() = 0;
    // The method's flag 0x800 is clear.
    virtual bool interruptible() = 0;
    virtual Toplevel* toplevel() = 0;

protected:
    ~FrameEnvironment() = default;
};

class FrameLink {
public:
    static constexpr uintptr_t kCodeContextBit = 0x1;
    static constexpr uintptr_t kXmlNamespaceBit = 0x2;

    // A link for a running method (env may be null: a link without an
    // environment) or an explicit code context.
    FrameLink(VMCore* core, FrameEnvironment* env);
    FrameLink(VMCore* core, CodeContext* context);
    // A link for a running method that its owner makes current itself (and
    // unlinks itself; the destructor then finds another link current and
    // does nothing): compiled code's frames build it inline.
    FrameLink(VMCore* core, FrameEnvironment* env, FrameLink* previous)
        : core_(core), previous_(previous), word_(reinterpret_cast<uintptr_t>(env)) {}
    ~FrameLink();
    FrameLink(const FrameLink&) = delete;
    FrameLink& operator=(const FrameLink&) = delete;

    FrameLink* previous() const { return previous_; }
    bool hasCodeContext() const { return word_ & kCodeContextBit; }
    CodeContext* codeContext() const {
        return hasCodeContext() ? reinterpret_cast<CodeContext*>(word_ & ~uintptr_t(3)) : nullptr;
    }
    FrameEnvironment* environment() const {
        return !hasCodeContext() && (word_ & ~uintptr_t(3)) >= 4 ? reinterpret_cast<FrameEnvironment*>(word_ & ~uintptr_t(3))
                                                                 : nullptr;
    }
    bool hasXmlNamespace() const { return word_ & kXmlNamespaceBit; }
    Namespace* xmlNamespace() const { return hasXmlNamespace() ? xmlNamespace_ : nullptr; }
    // The namespace must be kept alive by its holder (the caller's frame).
    void setXmlNamespace(Namespace* ns) {
        xmlNamespace_ = ns;
        word_ |= kXmlNamespaceBit;
    }

private:
    VMCore* core_;
    FrameLink* previous_;
    uintptr_t word_;
    Namespace* xmlNamespace_ = nullptr;
};

}  // namespace tuvo
