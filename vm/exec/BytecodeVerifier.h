// The byte-code verifier: an abstract interpretation of one method body over
// types. A first pass walks every reachable block, merging the frames where
// paths join and walking again the blocks whose entry frame changed, until
// nothing changes; a second pass walks each block once more from its final
// entry frame and hands the typed, partly early-bound instruction stream to
// an InstructionSink chain. Any defect raises VerifyError by id through the
// core; nothing of the method is installed then.
//
// Verification marks Traits transiently (commonBaseType): two verifications
// must not run at the same time on one core.
#pragma once

#include <cstdint>
#include <memory>

#include "vm/core/ErrorMessages.h"
#include "vm/core/Namespace.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/VerifierFrame.h"

namespace tuvo {

class AbcEnvironment;
class AbcPool;
class ExceptionHandlerTable;
class InstructionSink;
class LoaderCore;
class MethodInfo;
class MethodShape;
class ScopeTypeList;
class String;
class TextWriter;
class Toplevel;
class Traits;
struct DecodedInstruction;
struct OpcodeDescriptor;

class BytecodeVerifier {
public:
    // trace: write the verifier trace to the core's console (by default
    // when the core's verify switch selects the method).
    BytecodeVerifier(MethodInfo* method, MethodShape* shape, Toplevel* toplevel, AbcEnvironment* env);
    // Whether the verifier writes its trace to the core's console.
    enum class Trace { Off, On };
    BytecodeVerifier(MethodInfo* method, MethodShape* shape, Toplevel* toplevel, AbcEnvironment* env, Trace trace);
    virtual ~BytecodeVerifier();
    BytecodeVerifier(const BytecodeVerifier&) = delete;
    BytecodeVerifier& operator=(const BytecodeVerifier&) = delete;

    // Verifies the method and emits it into sink (both passes).
    void runVerifier(InstructionSink* sink);

    // Queries for sinks during the emit pass.
    virtual const uint8_t* protectedRangeStart() const { return tryFrom_; }
    virtual const uint8_t* protectedRangeEnd() const { return tryTo_; }
    virtual bool hasFrameAt(const uint8_t* position) const;
    virtual int32_t frameCount() const;
    virtual bool handlerReachable() const { return handlerReachable_; }
    virtual VerifierFrame* frameAt(const uint8_t* position) const;

    MethodInfo* method() const { return method_; }
    MethodShape* shape() const { return shape_; }
    AbcPool* pool() const { return pool_; }
    const uint8_t* codeStart() const { return codeStart_; }
    int32_t codeLength() const { return codeLength_; }
    bool emitPass() const { return emitPass_; }
    // The outer scopes the method sees (null: none).
    ScopeTypeList* outerScope() const { return outer_; }

    // The nearest common base class of a and b (null: any).
    Traits* commonBaseType(Traits* a, Traits* b) const;

private:
    friend class VerifierRules;

    // Passes and control flow.
    // A u30 of the block's bytes after the code (1107 past the block's end).
    uint32_t readU30(const uint8_t*& p);
    // The end of the bytes the body may be read from.
    const uint8_t* readLimit() const;
    void readBodyHeader();
    void checkLimits();
    void parseExceptionTable();
    void initEntryFrame();
    const uint8_t* walkBlock(const uint8_t* start);
    void addExceptionEdges(const uint8_t* pc);
    // A normal edge (fall-through or branch) or one to an exception handler.
    enum class EdgeKind { Normal, Exception };
    void recordEdge(const uint8_t* from, const uint8_t* target, EdgeKind kind);
    bool mergeFrames(VerifierFrame* target);
    void enqueue(VerifierFrame* frame);
    void makeCurrent(VerifierFrame* frame);
    // Applies the rule of one instruction; true when it ends the block
    // (next is then the position after it).
    bool applyRule(const DecodedInstruction& ins, const uint8_t* pc, const uint8_t*& next);

    // Failure: raises VerifyError id (re-running the verification with the
    // trace first when the core asks for that).
    [[noreturn]] void fail(ErrorId id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void failCorrupt() { fail(kErrorCorruptAbc); }
    String* num(int64_t v) const;
    String* typeText(Traits* t) const;
    String* methodName(MethodInfo* m) const;

    // Trace output.
    void traceFrame(const char* label, const VerifierFrame& frame, int32_t offset = -1);
    void traceInstruction(const uint8_t* pc, const DecodedInstruction& ins);
    void traceSeparator();
    void traceOuterScopes();

    LoaderCore* core_;
    MethodInfo* method_;
    MethodShape* shape_;
    AbcPool* pool_;
    Toplevel* toplevel_;
    AbcEnvironment* env_;
    ScopeTypeList* outer_ = nullptr;
    InstructionSink* sink_ = nullptr;
    const OpcodeDescriptor* opcodes_;
    const uint8_t* codeStart_ = nullptr;
    const uint8_t* codeEnd_ = nullptr;
    const uint8_t* bodyEnd_ = nullptr;
    int32_t codeLength_ = 0;
    const uint8_t* tryFrom_ = nullptr;
    const uint8_t* tryTo_ = nullptr;
    ExceptionHandlerTable* handlers_ = nullptr;
    VerifierFrame* workList_ = nullptr;
    std::unique_ptr<BlockFrameTable> blocks_;
    std::unique_ptr<VerifierFrame> current_;
    TextWriter* trace_ = nullptr;
    bool traceOn_ = false;
    // Asked for at construction; traceOn_ may be off for a while when only
    // the emit pass is traced.
    bool traceRequested_ = false;
    bool emitPass_ = false;
    bool handlerReachable_ = false;
    bool blockStartedAsLoopHead_ = false;
};

}  // namespace tuvo
