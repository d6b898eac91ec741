// VMCore: the root object of one virtual machine. Everything that belongs to
// the VM as a whole hangs off it: the collector, the intern tables of strings
// and namespaces, the constant strings compared by identity, the bounded
// caches, the chains of method frames, call-stack entries and catch frames,
// the interrupt and stack-limit state, the verbose switches and the hooks of
// a debugger, a sampler and telemetry.
//
// The core is abstract: a host derives from it and supplies the pure
// operations. It is allocated from FixedMalloc (RootRegion's operator new)
// and is itself a conservatively scanned root, so every pointer field keeps
// its target alive. Intern tables live in systemMalloc blocks the collector
// does not scan: they hold their entries weakly, and presweep() drops the
// ones nothing else marked.
//
// The object layer (ScriptObject, Traits, MethodInfo, MethodEnv, Toplevel,
// the XML classes) is not part of the core: where the core's operations need
// it they call the "object layer" virtual operations below, whose defaults
// describe a VM without script objects. The object layer's core overrides
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "vm/core/BuiltinType.h"
#include "vm/core/DebugMode.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/FrameLink.h"
#include "vm/core/RegExpCache.h"
#include "vm/core/ScriptValue.h"
#include "vm/core/StringCore.h"
#include "vm/core/StringModes.h"
#include "vm/core/TextWriter.h"
#include "vm/core/UtfConversions.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/lists/PlainValueList.h"
#include "vm/lists/WeakPointerList.h"
#include "bytecode/ApiVersionMark.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCClient.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CallStackEntry;
class CatchFrame;
class ExceptionHandlerTable;
struct ExceptionHandler;
class FrameLink;
class CodeContext;
class FrameEnvironment;
class GCWeakRef;
class MethodFilter;
class MethodInfo;
class Multiname;
class Namespace;
class NamespaceSet;
class QCache;
class Sampler;
class ScriptException;
class StackPositionTracker;
class StackTrace;
class String;
class Toplevel;
class Traits;
class ValueHashtableHolder;
class VMCore;
class WeakPointerList;
class WorkerIsolate;

// Receives the debugger's notices (the host's debugger derives from it).
class DebuggerHooks {
public:
    virtual ~DebuggerHooks() = default;
    // An exception is being thrown; `caught` says whether a handler will
    // take it. True keeps it marked as shown to the debugger.
    virtual bool exceptionThrown(ScriptException* exception, bool caught) = 0;
};

// The core's telemetry object: ".as.exception" reports.
class CoreTelemetry {
public:
    virtual ~CoreTelemetry() = default;
    virtual bool isActive() const = 0;
    virtual void reportText(const char* metric, const char* utf8) = 0;
};

// The telemetry's periodic sampler as the core sees it: takeSample runs on
// the core's thread at an interrupt check after a sample was requested.
// It must not allocate collected memory nor run script.
class TelemetrySampleTaker {
public:
    virtual void takeSample() = 0;

protected:
    ~TelemetrySampleTaker() = default;
};

// The 24 version-dependent switches of a calling code's context (a collected
// record). Switch n is bit n of the mask.
class CompatibilityFlags : public GCObject {
public:
    static constexpr uint32_t kStackTraces = 19;

    static uint32_t maskForVersion(int32_t version);
    static CompatibilityFlags* create(GC* gc, int32_t version);

    uint32_t mask() const { return uint32_t(low) | (uint32_t(high) << 16); }
    bool isSet(uint32_t n) const { return (mask() >> n) & 1; }

    uint16_t low = 0;
    uint8_t high = 0;
};

// Watches a loaded pool: presweep drops the record of a pool that nothing
// marked, after telling it to detach its strings.
class PoolRecord;
// What the core asks of a pool it watches (AbcPool derives from it).
class WatchedPool {
public:
    // The pool is about to be swept: strings pointing into its bytes get
    // their own copies.
    virtual void detachStrings() = 0;

protected:
    ~WatchedPool() = default;
};

// Interrupt reasons.
enum InterruptReason : int32_t {
    kNoInterrupt = 0,
    kInterruptTimeout = 1,
    kInterruptTermination = 2,
    kInterruptSafepoint = 3,
};

// The three QCache sizes a host configures.
struct CacheSizes {
    uint16_t bindings = 32;
    uint16_t metadata = 1;
    uint16_t methods = 32;
};

class VMCore : public RootRegion, public StringCore, public GCClient {
public:
    static constexpr int kApiCount = kApiVersionCount;
    static constexpr uint32_t kInitialTableCapacity = 1024;
    static constexpr uint32_t kMaxTableCapacity = 0x1FFFFFFF;
    // A word of the string table: 0 empty, 1 removed, else the address of a
    // counted String (below 2^48) with a tag from its hash in the bits above.
    static constexpr uint32_t kStringSlotTagShift = 48;
    static constexpr uint64_t kStringSlotAddressMask = (uint64_t(1) << kStringSlotTagShift) - 1;
    static String* stringInSlot(uint64_t word) {
        return reinterpret_cast<String*>(word & kStringSlotAddressMask);
    }

    VMCore(GC* gc, int32_t apiSeries);
    ~VMCore() override;

    GC* gc() const { return StringCore::gc(); }

    // ================= virtual operations (host interface) =================
    // GCClient: the host records the thread's stack base and sets the limit.
    void firstCatchFrameEntered() override {}
    uintptr_t stackBase() override { return 0; }
    void setStackBase(uintptr_t base) override { (void)base; }
    // After a catch frame caught (action of the frame).
    virtual void afterCatch(int32_t action) { (void)action; }
    // The debugger when the host has a connection configured (the host
    // calls setDebugger with it), and a second host object.
    virtual DebuggerHooks* newDebugger() { return nullptr; }
    virtual void* newHostObject() { return nullptr; }
    virtual void presweep();
    virtual void postsweep() {}
    // The C string "builtin" for the builtin domain, else null.
    virtual const char* domainName(const void* domain) const;
    virtual Toplevel* createToplevel(void* abcEnvironment) = 0;
    virtual CompatibilityFlags* newCompatibilityFlags(int32_t version);
    virtual int32_t defaultApiVersion() = 0;
    // Throws the timeout or termination error; must not return.
    virtual void interrupt(Toplevel* toplevel, int32_t reason) = 0;
    // Throws the stack-overflow error; must not return.
    virtual void stackOverflow(Toplevel* toplevel) = 0;
    // Throws the error of a size script code chose beyond what the
    // implementation allows (a string's length); returning lets the heap
    // abort instead.
    virtual void sizeLimitError(Toplevel* toplevel) { (void)toplevel; }
    // GCClient: such a size was met; raised in the Toplevel of the running
    // code (sizeLimitError) when script code runs.
    void sizeLimitExceeded() override;
    // Calls a script function value (argv[0] the receiver, argc the
    // arguments after it); may throw. Without an object layer: undefined.
    virtual ScriptValue callScriptFunction(ScriptValue function, int32_t argc, ScriptValue* argv) {
        (void)function;
        (void)argc;
        (void)argv;
        return kUndefinedValue;
    }
    // GCClient: the sampler's safe points.
    bool samplerActive() override;
    void takeDueSamples() override;
    virtual String* errorMessage(int32_t id);
    virtual int32_t languageIndex();
    // The word of the worker isolate that runs this VM (read when a
    // worker's safepoint support is set up).
    virtual uintptr_t isolateWord() { return 0; }

    // ================= object layer seams =================
    // Their defaults describe a VM without script objects; the object
    // layer's core overrides them.
    // ScriptObject::defaultValue (may throw).
    virtual ScriptValue objectDefaultValue(ScriptValue object);
    // ScriptObject::toString (may throw).
    virtual String* objectToString(ScriptValue object);
    // The builtin type of the object's Traits (kBuiltinNone when unknown).
    virtual BuiltinType objectBuiltinType(ScriptValue object) { (void)object; return kBuiltinObject; }
    virtual bool objectHasTraits(ScriptValue object) { (void)object; return true; }
    // The object's Traits flags (0x10: out-of-line dynamic table).
    virtual uint32_t objectTraitsFlags(ScriptValue object) { (void)object; return 0; }
    // The object's class Traits is a subtype of t.
    virtual bool objectIsSubtypeOf(ScriptValue object, Traits* t) { (void)object; (void)t; return false; }
    virtual BuiltinType traitsBuiltinType(Traits* t) { (void)t; return kBuiltinNone; }
    // The Traits of the builtin Error class, once builtins are loaded.
    virtual Traits* errorTraits() { return nullptr; }
    // The stack trace an Error instance captured when it was made.
    virtual StackTrace* errorObjectStackTrace(ScriptValue error) { (void)error; return nullptr; }
    // Constructs an instance of errorClass (a class object) with the message
    // and id. Without an object layer the message string is the error.
    virtual ScriptValue constructError(void* errorClass, String* message, int32_t id);
    // The qualified class name of an object, for telemetry.
    virtual void writeClassName(TextWriter& writer, ScriptValue object);
    // XML classes.
    virtual bool xmlListEquals(ScriptValue list, ScriptValue other) { (void)list; (void)other; return false; }
    virtual bool xmlDeepEquals(ScriptValue a, ScriptValue b) { return a == b; }
    virtual uint32_t xmlNodeKind(ScriptValue xml) { (void)xml; return 0; }
    virtual bool xmlHasSimpleContent(ScriptValue xml) { (void)xml; return false; }
    virtual void* xmlNode(ScriptValue xml) { return valuePointer(xml); }
    virtual String* xmlToXMLString(ScriptValue xml) { return valueToString(xml); }
    // A QName's URI (null when it has none) and local name.
    virtual String* qnameUri(ScriptValue qname) { (void)qname; return nullptr; }
    virtual String* qnameLocalName(ScriptValue qname) { (void)qname; return nullptr; }
    // MethodInfo queries.
    virtual String* methodName(MethodInfo* method) { (void)method; return nullptr; }
    // The method's number: its pool's method-number base plus its id.
    virtual int32_t methodNumber(MethodInfo* method) { (void)method; return -1; }
    // Method flags (0x20 native; 0x800 not interruptible) and the extension
    // flags (bit 2: made by the native-method constructor).
    virtual uint32_t methodFlags(MethodInfo* method) { (void)method; return 0; }
    virtual uint32_t methodExtensionFlags(MethodInfo* method) { (void)method; return 0; }
    virtual ExceptionHandlerTable* methodHandlers(MethodInfo* method) { (void)method; return nullptr; }
    // The method's print form: its name and "()".
    virtual void writeMethod(TextWriter& writer, MethodInfo* method);
    // The debug source-file text of a method, or null.
    virtual String* methodSourceText(MethodInfo* method) { (void)method; return nullptr; }
    // The print forms of a Traits (formatTraitsName) and a multiname.
    virtual void writeTraitsName(TextWriter& writer, Traits* t);

    // ================= construction-time state =================
    int32_t apiSeries() const { return apiSeries_; }
    uint32_t apiMask() const { return apiMask_; }
    TextWriter& console() { return console_; }
    void setConsoleStream(TextOutputStream* stream) { consoleStream_ = stream; console_ = TextWriter(stream); }
    // The telemetry's periodic sampler (null: none). Its timer thread asks
    // for a sample with requestTelemetrySample; the core's thread takes it
    // at its next interrupt check (a loop's back branch, a method entry),
    // where the call stack is whole, so the stack is never read from
    // another thread.
    void attachTelemetrySampler(TelemetrySampleTaker* hook);
    TelemetrySampleTaker* telemetrySampler() const { return telemetryHook_; }
    // Any thread: a sample is due.
    void requestTelemetrySample() {
        __atomic_store_n(&telemetrySampleDue_, 1, __ATOMIC_SEQ_CST);
        placeSafepointRequest();
    }
    // Set while the sampler takes a sample (the script timer does not fire
    // meanwhile); read by the script timer's thread.
    void markTelemetrySample() { __atomic_store_n(&telemetrySample_, 1, __ATOMIC_RELAXED); }
    void clearTelemetrySample() { __atomic_store_n(&telemetrySample_, 0, __ATOMIC_RELAXED); }
    int32_t telemetrySample() const { return __atomic_load_n(&telemetrySample_, __ATOMIC_RELAXED); }
    void setTelemetry(CoreTelemetry* t) { telemetry_ = t; }
    // The profiler's sampler (owned by the core once set; null: none).
    Sampler* sampler() const { return sampler_; }
    void setSampler(Sampler* sampler);
    // The sampler started or stopped taking samples (it calls this).
    void samplingChanged();
    // Whether every running script method keeps a call-stack entry: while
    // a debugger is attached, the sampler samples or another profiler asked
    // for them (otherwise only natives and pseudo-functions do).
    bool callStackWanted() const { return debugger_ || samplerSampling_ || callStackRequests_ > 0; }
    // A profiler outside the VM (allocation traces) that reads the call
    // stack asks for it while it runs: each request pairs with a release.
    void requestCallStack() {
        ++callStackRequests_;
        refreshEntryLimit();
    }
    void releaseCallStack() {
        --callStackRequests_;
        refreshEntryLimit();
    }
    void setDebugger(DebuggerHooks* d) {
        debugger_ = d;
        refreshEntryLimit();
    }
    DebuggerHooks* debugger() const { return debugger_; }
    bool debuggerAttached() const { return debugger_ != nullptr; }
    // Debug mode (DebugMode.h): message texts and stack traces with source
    // positions for every error; turning it on starts the position tracker.
    void setDebugMode(DebugMode mode);
    bool debugMode() const { return debugMode_ == DebugMode::On; }
    // Whether error messages carry their texts and errors their stack
    // traces whatever the content's version: a debugger or debug mode.
    bool errorDetailsWanted() const { return debugger_ || debugMode_ == DebugMode::On; }
    void setReportAllExceptions(bool on) { reportAllExceptions_ = on; }
    CompatibilityFlags* defaultCompatibilityFlags() const { return defaultFlags_; }
    // Timing jitter budgets in microseconds, 0 meaning off; the player sets
    // them from its configuration. The clock budget pads clock reads (Date,
    // getTimer) so that their readings lie at a random point of a constant
    // wait; the event budget pads calls into script code made for native
    // code.
    int32_t clockJitterMicros = 0;
    int32_t eventJitterMicros = 0;
    // The verification options (eager verification, verifying without
    // running, retracing failures) are the loader's: ExecCore::loader().
    // The builtin ScriptDomain (set when builtins load).
    const void* builtinDomain = nullptr;

    // ---- pools ----
    // Links a record holding a weak reference to the pool; returns the weak
    // reference. pool (null when the pool needs no notice) hears of its
    // sweep first.
    GCWeakRef* registerPool(WatchedPool* pool, void* poolObject);
    uint32_t poolRecordCount() const;
    // Calls visit with each pool that is still alive, newest first.
    void forEachLivePool(void (*visit)(void* poolObject, void* context), void* context) const;
    // Every ScriptDomainEnv made in this core, held weakly.
    void registerDomainEnv(const void* env) { domainEnvs_.add(env); }
    WeakPointerList& domainEnvs() { return domainEnvs_; }

    // The running application's id (the player sets it from the application
    // descriptor, a worker's core gets "[Worker]"); empty until then.
    const std::string& applicationId() const { return applicationId_; }
    void setApplicationId(std::string id) { applicationId_ = std::move(id); }

    // ================= constant strings =================
    enum ConstantId : uint32_t {
        kStrConstructor, kStrUndefined, kStrNull, kStrTrue, kStrFalse, kStrToString, kStrToLocaleString,
        kStrValueOf, kStrValue, kStrLength, kStrObject, kStrBoolean, kStrVoid, kStrNumber, kStrFloat,
        kStrString, kStrXml, kStrFunction, kStrGlobal, kStrCallee, kStrUri, kStrPrefix, kStrNeedsDxns,
        kStrVersion, kStrLittleEndian, kStrBigEndian, kStrParent, kStrAttribute, kStrComment,
        kStrProcessingInstruction, kStrElement, kStrText, kStrAttributeAdded, kStrAttributeRemoved,
        kStrAttributeChanged, kStrNodeAdded, kStrNodeRemoved, kStrNodeChanged, kStrNamespaceAdded,
        kStrNamespaceRemoved, kStrNamespaceSet, kStrNameSet, kStrTextSet, kStrLocalName, kStrIndex, kStrInput,
        kStrEmptyCtor, kStrMath, kStrNumberClass, kStrAsterisk, kStrColon, kStrUnderscore, kStrXmlUri,
        kStrZero, kStrClassDollar, kStrVectorFloat, kStrVectorNumber, kStrVectorInt, kStrVectorUint,
        kStrVectorAny, kStrExecPolicy, kStrOSR, kStrNone, kStrNew, kStrCanStart, kStrStarting, kStrRunning,
        kStrFinishing, kStrTerminated, kStrFailed, kStrAborted, kStrException,
        kConstantCount
    };
    static const char* const kConstantTexts[kConstantCount];
    String* constant(ConstantId id) const { return constants_[id]; }
    String* anonymousName() const { return anonymous_; }
    String* booleanString(bool b) const { return booleanStrings_[b ? 1 : 0]; }
    Namespace* publicNamespace() const { return publicNamespace_; }
    NamespaceSet* publicNamespaces() const { return publicNamespaces_; }

    // ================= interning =================
    String* intern(String* s) override { return internString(s); }
    String* internString(String* s);
    String* internConstantString(const char* literal);
    String* newConstantString(const char* literal);
    String* internStringLatin1(const char* chars, int32_t length = -1);
    String* internStringUTF16(const char16_t* units, int32_t length = -1);
    String* internStringUTF8(const uint8_t* bytes, int32_t length, WidthRequest width = WidthRequest::Narrowest,
                             TextDecoding decoding = TextDecoding::Lenient);
    String* findInternedUTF8(const uint8_t* bytes, int32_t length);
    // The interned string of s's text, or null when no string of that text
    // is interned: a lookup that enters nothing (a key no table can hold
    // is not interned for the asking).
    String* findInternedString(String* s);
    String* internSubstring(String* s, int32_t start, int32_t end);
    String* internInt(int32_t value);
    String* internUint(uint32_t value);
    bool findInternedUint(uint32_t value, String** out);
    String* internDouble(double value);
    String* internStringValue(ScriptValue v);
    Namespace* internNamespace(Namespace* ns);

    uint32_t internedStringCount() const { return stringCount_; }
    uint32_t stringTombstones() const { return stringDeleted_; }
    uint32_t stringTableCapacity() const { return stringCapacity_; }
    uint32_t stringTableRebuilds() const { return stringRebuilds_; }
    uint32_t internedNamespaceCount() const { return namespaceCount_; }
    uint32_t namespaceTableCapacity() const { return namespaceCapacity_; }

    // String creation (no interning).
    String* newStringLatin1(const char* chars, int32_t length = -1);
    String* newStringUTF8(const uint8_t* bytes, int32_t length, TextDecoding decoding = TextDecoding::Lenient);
    String* newStringFromUTF8CString(const char* text);
    String* newStringUTF16(const char16_t* units, int32_t length, TextDecoding decoding = TextDecoding::Lenient);
    String* newStringUTF16Ordered(bool nativeOrder, const char16_t* units, int32_t length,
                                  TextDecoding decoding = TextDecoding::Lenient);
    String* intToString(int32_t value);
    String* uintToString(uint32_t value);
    String* doubleToString(double value);
    String* concatStrings(String* a, String* b);

    // ================= namespaces =================
    static int32_t apiVersionFor(int32_t apiIndex, int32_t series);
    Namespace* newNamespace(String* uri, uint32_t kind, int32_t apiIndex);
    Namespace* versionedNamespace(Namespace* ns, int32_t apiVersion);
    bool isVersionedUri(String* uri) const;
    void addVersionedUris(const char* const* uris);
    bool stripVersionMark(String*& name, int32_t& apiIndex);
    Namespace* callerPublicNamespace();
    bool isNamespaceVisible(const Namespace* ns);
    Namespace* newNamespaceFromPrefixAndUri(ScriptValue prefix, ScriptValue uri, uint32_t kind);
    Namespace* newNamespaceFromValue(ScriptValue uri, uint32_t kind);
    Namespace* newNamespaceForUri(String* uri, uint32_t kind);
    void setDefaultXmlNamespace(FrameLink* link, String* uri);
    void setDefaultXmlNamespaceValue(FrameLink* link, ScriptValue value);

    // ================= conversions, equality, type tests =================
    String* valueToString(ScriptValue v);
    String* valueToStringOrNull(ScriptValue v);
    String* valueToInternedString(ScriptValue v);
    double valueToNumber(ScriptValue v);
    ScriptValue toNumberValue(ScriptValue v);
    ScriptValue toNumericValue(ScriptValue v);
    bool valueToBoolean(ScriptValue v);
    ScriptValue booleanValue(ScriptValue v) { return boolToValue(valueToBoolean(v)); }
    int32_t valueToInt32(ScriptValue v);
    static int32_t doubleToInt32(double d);
    float valueToFloat(ScriptValue v);
    ScriptValue toPrimitive(ScriptValue v);
    ScriptValue compareValues(ScriptValue a, ScriptValue b);
    ScriptValue equals(ScriptValue a, ScriptValue b);
    ScriptValue strictEquals(ScriptValue a, ScriptValue b);
    String* typeOf(ScriptValue v);
    bool isType(ScriptValue v, Traits* t);
    bool isObjectOfBuiltinType(ScriptValue v, BuiltinType type);
    bool isObjectOfBuiltinTypes(ScriptValue v, uint32_t mask);
    bool usesOutOfLineDynamicTable(ScriptValue v);
    ScriptValue asXMLList(ScriptValue v) { return isObjectOfBuiltinType(v, kBuiltinXMLList) ? v : kNullObject; }
    ScriptValue asXML(ScriptValue v) { return isObjectOfBuiltinType(v, kBuiltinXML) ? v : kNullObject; }
    ScriptValue asQName(ScriptValue v) { return isObjectOfBuiltinType(v, kBuiltinQName) ? v : kNullObject; }
    void* xmlNodeOf(ScriptValue v) { return isObjectOfBuiltinType(v, kBuiltinXML) ? xmlNode(v) : nullptr; }
    ScriptValue incrementNumber(ScriptValue v, int32_t delta);
    ScriptValue incrementInt32(ScriptValue v, int32_t delta);
    static void releaseValues(ScriptValue* values, uint32_t count);
    static void releaseValuesToDeleted(ScriptValue* values, uint32_t count);
    // Boxing in this core's collector.
    ScriptValue doubleToValue(double d) { return tuvo::doubleToValue(gc(), d); }

    // ================= message texts and XML text =================
    String* formatValue(ScriptValue v);
    String* formatMethod(MethodInfo* method);
    String* formatMultiname(const Multiname* name);
    String* formatTraitsName(Traits* t);
    bool isXmlName(ScriptValue v);
    String* escapeXmlValue(ScriptValue v);
    // Trim: XML white space at both ends is dropped first.
    enum class EdgeSpace { Keep, Trim };
    String* escapeElementText(String* s, EdgeSpace edges);
    String* escapeAttributeValue(ScriptValue v);

    // ================= error messages =================
    // Binary search of a sorted message table; null when the id is absent.
    String* lookupMessage(int32_t id, const int32_t (*pairs)[2], const char* const* texts, int32_t count);
    String* formatErrorMessage(ErrorId id, String* text1, String* text2 = nullptr, String* text3 = nullptr);
    [[noreturn]] void throwErrorObject(void* errorClass, ErrorId id, String* text1 = nullptr, String* text2 = nullptr,
                                       String* text3 = nullptr);
    // Error.getStackTrace for an error value (null when traces are off).
    String* errorStackTraceText(ScriptValue error, StackTrace* trace);

    // ================= exceptions =================
    CatchFrame* catchFrame() const { return catchFrame_; }
    ScriptException* currentException() const { return exception_; }
    [[noreturn]] void throwException(ScriptException* exception);
    [[noreturn]] void throwValue(ScriptValue value);
    bool willBeCaught(ScriptException* exception);
    ExceptionHandler* findExceptionHandler(MethodInfo* method, intptr_t codeOffset, ScriptException* exception,
                                           int32_t* index);
    ExceptionHandler* findHandlerOrRethrow(MethodInfo* method, intptr_t codeOffset, ScriptException* exception);
    StackTrace* captureStackTrace();
    StackPositionTracker* positionTracker() const { return tracker_; }
    // The host asks for source positions in stack traces.
    void enablePositionTracker();

    // ================= call stack =================
    CallStackEntry* callStack() const { return callStack_; }
    void setCallStack(CallStackEntry* entry) { callStack_ = entry; }

    // ================= interrupts, stack limits, caller context =================
    void setStackLimit(uintptr_t limit);
    uintptr_t stackLimit() const { return stackLimit_; }
    uintptr_t realStackLimit() const { return realStackLimit_; }
    void requestInterrupt(int32_t reason);
    // From a safepoint job's thread: asks for the safepoint interrupt unless
    // the field holds another reason (false: that one must be taken first).
    bool placeSafepointRequest();
    void clearInterrupt() {
        __atomic_store_n(&interruptReason_, 0, __ATOMIC_SEQ_CST);
        refreshEntryLimit();
    }
    int32_t interruptReason() const { return __atomic_load_n(&interruptReason_, __ATOMIC_RELAXED); }
    // For code that polls the reason inline (compiled loops).
    const int32_t* interruptReasonAddress() const { return &interruptReason_; }
    int32_t pendingInterrupt() const { return __atomic_load_n(&pendingInterrupt_, __ATOMIC_RELAXED); }
    void checkStack(FrameEnvironment* env);
    void checkStackForToplevel(Toplevel* toplevel);
    void stackLimitHit(Toplevel* toplevel);
    // Defer: a check where the interrupt cannot be raised keeps it pending
    // for the next check that can.
    enum class InterruptDelivery { Deliver, Defer };
    void handleInterrupt(Toplevel* toplevel, InterruptDelivery delivery);
    void pollInterrupt(FrameEnvironment* env);
    // For natives that loop over script-sized data (a generic object's
    // length, which may name billions of elements it does not have): every
    // 4096th iteration (by the loop counter i) serves a waiting interrupt,
    // so a script timeout stops a long native call as it stops a script
    // loop.
    void pollInterruptInLoop(Toplevel* toplevel, uint64_t i) {
        if (__builtin_expect((i & 0xFFF) == 0, 0) && (interruptReason() | pendingInterrupt()) != kNoInterrupt)
            handleInterrupt(toplevel, InterruptDelivery::Deliver);
    }
    // The worker system's safepoint support: whether this thread's record
    // asks for a safepoint, and the callback that serves it.
    using SafepointHook = bool (*)(void* context);
    void setSafepointHooks(SafepointHook wanted, SafepointHook serve, void* context);
    // The worker record this core runs for (null for a core that belongs to
    // no worker: Mutex and Condition are then unsupported). The worker
    // registry binds and unbinds it and keeps the record's count.
    WorkerIsolate* workerRecord() const { return workerRecord_; }
    void setWorkerRecord(WorkerIsolate* record) { workerRecord_ = record; }

    FrameLink* frameTop() const { return chain_.top; }
    void setFrameTop(FrameLink* link) { chain_.top = link; }
    // For frames that link and unlink themselves inline (compiled code).
    FrameChain* frameChain() { return &chain_; }
    // The slow path of a compiled method entry whose frame lies below the
    // chain's entry limit: the stack check (StackOverflow), a waiting
    // interrupt (thrown when env's method may be interrupted); then the
    // limit is set again for what still waits.
    void entryLimitHit(FrameEnvironment* env);
    CodeContext* currentCodeContext();
    // The Toplevel of the innermost running script method (of library code
    // when no other runs); null outside script code.
    Toplevel* currentToplevel();
    int32_t callerApiVersion();
    CompatibilityFlags* currentCompatibilityFlags();
    Namespace* defaultXmlNamespace();
    bool hasNoScriptFrames();
    int32_t collectCallerMethods(MethodInfo** array, int32_t capacity);

    // ================= verbose switches and filters =================
    uint32_t verboseSwitches() const { return verbose_; }
    void setVerboseSwitches(uint32_t s) { verbose_ = s; }
    // The filter text must outlive the core (exact-name filters point into it).
    void setVerboseOnly(const char* filterText) { verboseOnly_ = filterText; }
    bool isVerbose(uint32_t mask, MethodInfo* method = nullptr);
    uint32_t methodFilterCount() const { return filters_.length(); }

    // ================= caches =================
    RegExpCache& regExpCache() { return regExpCache_; }
    QCache* bindingsCache() const { return caches_[0]; }
    QCache* metadataCache() const { return caches_[1]; }
    QCache* methodsCache() const { return caches_[2]; }
    void setCacheSizes(const CacheSizes& sizes);
    void flushCaches();

    // The thread's current core: its EnterFrame's collector's client.
    static VMCore* current();

private:
    friend class CatchFrame;
    // The chain's entry limit from the stack limit, the debugger and the
    // interrupt words (see FrameChain::entryLimit).
    void refreshEntryLimit();
    class Observer;

    // Intern tables.
    struct Table;
    uint32_t* stringSlotFor(uint32_t hash, const void* key, int form, int32_t length);
    void rebuildStringTable(uint32_t capacity);
    // hash: the text's String hash (the table's key).
    String* enterString(uint32_t index, String* s, uint32_t hash);
    // internString without the shortcut for a string marked interned.
    String* internBySearch(String* s);
    // Grow: the table may be rebuilt larger first (an insertion); Fixed: a
    // lookup, or a rebuild's own reinsertion.
    enum class TableGrowth { Grow, Fixed };
    uint32_t namespaceSlotFor(uintptr_t uriWord, int32_t apiVersion, TableGrowth growth);
    void rebuildNamespaceTable(uint32_t capacity);
    void presweepTables();
    int32_t searchString(uint32_t hash, int form, const void* key, int32_t length);
    String* internByContent(uint32_t hash, int form, const void* key, int32_t length);
    ScriptValue equalsSlow(ScriptValue a, ScriptValue b);
    ScriptValue objectPrimitive(ScriptValue v);

    // Hooks and interrupt state.
    uintptr_t stackLimit_ = 0;
    uintptr_t realStackLimit_ = 0;
    int32_t interruptReason_ = 0;
    int32_t pendingInterrupt_ = 0;
    FrameChain chain_{this};
    TelemetrySampleTaker* telemetryHook_ = nullptr;
    int32_t telemetrySample_ = 0;
    int32_t telemetrySampleDue_ = 0;
    PoolRecord* pools_ = nullptr;
    SafepointHook safepointWanted_ = nullptr;
    SafepointHook safepointServe_ = nullptr;
    void* safepointContext_ = nullptr;
    WorkerIsolate* workerRecord_ = nullptr;

    // Intern tables: systemMalloc blocks {element size, capacity, slots}.
    uint32_t stringCount_ = 0;
    uint32_t stringRebuilds_ = 0;
    uint32_t stringDeleted_ = 0;
    uint32_t namespaceCount_ = 0;
    uint32_t stringCapacity_ = 0;
    uint32_t namespaceCapacity_ = 0;
    uint64_t* stringTable_ = nullptr;
    uint64_t* namespaceTable_ = nullptr;

    int32_t apiSeries_;
    uint32_t apiMask_;
    TextOutputStream* consoleStream_ = nullptr;
    TextWriter console_;
    int32_t languageIndex_ = -1;
    bool reportAllExceptions_ = false;

    uint32_t verbose_ = 0;
    const char* verboseOnly_ = nullptr;
    bool filtersParsed_ = false;

    CallStackEntry* callStack_ = nullptr;
    CatchFrame* catchFrame_ = nullptr;
    Observer* observer_ = nullptr;
    DebuggerHooks* debugger_ = nullptr;
    DebugMode debugMode_ = DebugMode::Off;
    CoreTelemetry* telemetry_ = nullptr;
    Sampler* sampler_ = nullptr;
    bool samplerSampling_ = false;
    int32_t callStackRequests_ = 0;
    QCache* caches_[3] = {};
    ValueHashtableHolder* versionedUris_ = nullptr;
    RegExpCache regExpCache_;
    String* booleanStrings_[2] = {};
    Namespace* publicNamespace_ = nullptr;
    NamespaceSet* publicNamespaces_ = nullptr;
    CompatibilityFlags* defaultFlags_ = nullptr;
    String* constants_[kConstantCount] = {};
    String* anonymous_ = nullptr;
    ScriptException* exception_ = nullptr;
    StackPositionTracker* tracker_ = nullptr;
    PlainValueList<void*> filters_;  // MethodFilter pointers
    WeakPointerList domainEnvs_;
    std::string applicationId_;
};

// The Toplevel whose RegExp code runs the regular-expression engine on this
// thread (null outside it). While one is recorded, the engine's recursion
// guard checks the native stack against the thread's core.
void setRegexThreadToplevel(Toplevel* toplevel);
Toplevel* regexThreadToplevel();
// True when the recorded Toplevel's core has passed its stack limit; never
// throws (the engine unwinds itself and its caller raises the error).
bool checkStackForRegex();

inline VMCore* currentVMCore() { return VMCore::current(); }

// Fills the process's random pool (4096 bytes) from the platform's source and
// sets the second integrity cookie from it. Called once at start; a source
// that cannot be read stops the process.
void seedRandomPool();
const uint8_t* randomPool();
uint64_t secondIntegrityCookie();

// Restores the core's current call-stack entry when a heap abort unwinds
// past an entry point.
class CallStackRestorer : public AbortUnwindObject {
public:
    explicit CallStackRestorer(VMCore* core);
    ~CallStackRestorer() override;
    void unwind() override;

private:
    VMCore* core_;
    CallStackEntry* saved_;
    EnterFrame* frame_;
};

}  // namespace tuvo
