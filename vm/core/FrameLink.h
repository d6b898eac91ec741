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

// One element of the chain: two words, {previous link, code word}. The
// code word is a FrameEnvironment (bit 0 clear) or a CodeContext (bit 0
// set); bit 1 says that the default XML namespace word behind them holds a
// namespace. A code word below 4 carries no environment. Frames that link
// themselves (compiled code) write only the two words; the namespace word
// is room that only a `default xml namespace` statement fills.
class FrameLink {
public:
    static constexpr uintptr_t kCodeContextBit = 0x1;
    static constexpr uintptr_t kXmlNamespaceBit = 0x2;

    // A link its owner makes current and unlinks itself. The namespace word
    // is written too, though read only under its bit: a link lives in a
    // stack frame the collector scans word by word, and a word left there
    // by an earlier, deeper call would pin the object it names.
    FrameLink(FrameLink* previous, FrameEnvironment* env)
        : previous_(previous), word_(reinterpret_cast<uintptr_t>(env)), xmlNamespace_(nullptr) {}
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

protected:
    FrameLink(FrameLink* previous, uintptr_t word) : previous_(previous), word_(word), xmlNamespace_(nullptr) {}

private:
    FrameLink* previous_;
    uintptr_t word_;
    Namespace* xmlNamespace_;  // read only while kXmlNamespaceBit is set
};

// The words of a core that every method entry and return touches, kept
// together so that code linking its frames inline needs only this header
// (MethodEnv keeps a pointer to its core's chain).
struct FrameChain {
    explicit FrameChain(VMCore* c) : core(c) {}
    FrameLink* top = nullptr;
    // A compiled method entry whose frame lies below this address takes the
    // core's slow path (VMCore::entryLimitHit): the stack limit, or the top
    // of the address space while an interrupt waits or a debugger is
    // attached (so one compare serves all three).
    uintptr_t entryLimit = 0;
    static constexpr uintptr_t kSignalled = ~uintptr_t(0);
    VMCore* const core;
};

// A link for a running method (env may be null: a link without an
// environment) or an explicit code context, made current on construction
// and unlinked on destruction (the interpreter's frames, host entries).
class ScopedFrameLink : public FrameLink {
public:
    ScopedFrameLink(VMCore* core, FrameEnvironment* env);
    ScopedFrameLink(VMCore* core, CodeContext* context);
    ~ScopedFrameLink();

private:
    VMCore* core_;
};

}  // namespace tuvo
