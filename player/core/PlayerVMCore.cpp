/*
 * Connects the script engine to one player: it loads the builtin and player libraries, builds a
 * top level for a security realm on first use, runs blocks of code there and reports the errors
 * nobody caught. The outermost ScriptRunScope sets a deadline. The watchdog thread polls it and
 * only requests an interrupt, which the script side later turns into an error in interrupt(), so
 * both sides read and write the timer fields under timerLock_. Stack overflow is handled in stages
 * too: stackOverflow lowers the limit to make room for the error, and afterCatch restores it or
 * gives the script up.
 */
#include "player/core/PlayerVMCore.h"
#include "player/core/PlatformFactory.h"

#include <atomic>
#include <cstring>
#include <string>

#include "PlayerClassNumbers.h"
#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/shell/PlatformEvent.h"
#include "platform/linux/shell/TSafeThread.h"
#include "player/base/CStringHelpers.h"
#include "player/core/ConfigFiles.h"
#include "player/core/ContentContexts.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/core/MovieCodeFacts.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

// The generated records of the builtin and player library blocks.
BuiltinBlock builtinBlock();
BuiltinBlock playerBlock();

// The core's console: text is buffered by line and each line goes to the
// player's trace output; writing stops at a NUL.
class PlayerVMCore::Console final : public TextOutputStream {
public:
    explicit Console(PlayerVMCore* core) : core_(core) {}
    void writeCString(const char* text) override { writeBytes(text, std::strlen(text)); }
    void writeBytes(const char* bytes, size_t count) override {
        // Text without a newline waits in line_ for a later write: "ab" followed by "c\n" goes out
        // as the single line "abc".
        for (size_t i = 0; i < count; ++i) {
            char c = bytes[i];
            // A NUL drops the rest of this write but leaves what is already buffered, which then
            // begins the next line sent.
            if (c == 0)
                return;
            if (c == '\n') {
                CorePlayer* player = core_->player_;
                player->platform().traceOutput(line_.c_str());
                // A connected debugger and telemetry session hear every
                // script trace line too.
                if (DebuggerAgent* agent = player->debuggerAgent(); agent && agent->isConnected())
                    agent->sendTrace(line_.c_str());
                if (TelemetrySink* telemetry = player->telemetry().session(); telemetry && telemetry->isActive())
                    telemetry->recordMetric(".trace", line_.c_str());
                line_.clear();
            } else {
                line_.push_back(c);
            }
        }
    }

private:
    PlayerVMCore* core_;
    std::string line_;
};

PlayerVMCore::PlayerVMCore(CorePlayer* player, DebuggerMode debugger, WatchdogThread watchdog, WorkerIsolate* worker)
    : ExecCore(player->collector()),
      player_(player),
      debugger_(debugger),
      console_(new Console(this)),
      allCompleteListeners_(player->collector(), 128),
      frameQueueA_(player->collector()),
      frameQueueB_(player->collector()),
      timerLock_(std::make_unique<PlatformCriticalSection>()) {
    internStrings();
    // A player without globals keeps the core's default cache sizes, jitter values and verbose
    // switches.
    if (CoreGlobals* g = player->globals()) {
        const CoreSettings& s = g->settings();
        CacheSizes sizes;
        sizes.bindings = s.cacheSizeBindings;
        sizes.metadata = s.cacheSizeMetadata;
        sizes.methods = s.cacheSizeMethods;
        setCacheSizes(sizes);
        clockJitterMicros = timerJitterFor(g, nullptr);
        eventJitterMicros = eventJitterFor(g, nullptr);
        setVerboseSwitches(s.as3Verbose);
    }
    setConsoleStream(console_.get());
    // This also sets the stack limit, so the overflow guard is in place before the first library
    // is loaded.
    setStackBaseAddress(player->platform().threadStackBase());
    initBuiltinPool(builtinBlock());
    loadPlayerLibrary();
    // A core made for a worker joins that worker's isolate; otherwise only the root player's core
    // starts the primordial worker. Both functions are optional hooks and the step is skipped
    // where one is not set.
    if (worker && joinWorker)
        joinWorker(this, worker);
    else if (!worker && player->isRootPlayer() && startPrimordialWorker)
        startPrimordialWorker(this);
    // The watchdog starts last because from then on a second thread reads player_ and the timer
    // fields, which must be complete by that time.
    if (watchdog == WatchdogThread::On && player->isRootPlayer())
        startWatchdog();
}

PlayerVMCore::~PlayerVMCore() {
    if (endPrimordialWorker)
        endPrimordialWorker(this);
    // The watchdog must end before the members go away, since its body takes timerLock_ and reads
    // player_ on each pass.
    stopWatchdog();
    hostObject_.reset();
    if (player_)
        player_->contentContexts().clearScriptState();
}

void PlayerVMCore::internStrings() {
    // Each text is stored at its own table index, so the order of kPlayerStringTexts decides which
    // string an index names.
    for (uint32_t i = 0; i < kPlayerStringCount; ++i)
        strings_[i] = internConstantString(kPlayerStringTexts[i]);
}

void PlayerVMCore::loadPlayerLibrary() {
    BuiltinBlock block = playerBlock();
    // The library is parsed into a domain of its own below the builtin one. Each realm's
    // application domain is later created below this one, so the parsed pool is shared while every
    // realm gets its own environments and classes.
    playerDomain_ = ScriptDomain::create(loader(), builtinScriptDomain());
    NativeInitializer ni(loader(), block.record, block.methodCount, block.classCount);
    if (block.classes)
        ni.addClasses(block.classes);
    if (block.methods)
        ni.addMethods(block.methods);
    playerPool_ = ni.parse(playerDomain_);
}

// ---------------------------------------------------------------------------
// Top levels

Toplevel* PlayerVMCore::createToplevel(void* abcEnvironment) {
    return PlayerTopScope::create(this, static_cast<AbcEnvironment*>(abcEnvironment));
}

PlayerTopScope* PlayerVMCore::createPlayerTopScope(SwfMovie* rootMovie) {
    auto* tl = static_cast<PlayerTopScope*>(initToplevel());
    ScriptDomainEnv* libraryEnv = ScriptDomainEnv::create(loader(), playerDomain_, tl->abcEnv()->domainEnv());
    // The library environment gets its top level before the class table is built, because building
    // it prepares the library's scripts for that top level.
    libraryEnv->setToplevel(tl);
    tl->setLibraryDomainEnv(libraryEnv);
    // The library's own frames carry no code context: natives they call act
    // for the library's caller.
    AbcEnvironment* abc = AbcEnvironment::create(loader(), playerPool_, libraryEnv, nullptr);
    tl->setPlayerClasses(PlayerTopScope::createPlayerClassTable(this, abc, tl));
    if (rootMovie)
        tl->setRootObject(rootMovie);
    return tl;
}

PlayerTopScope* PlayerVMCore::toplevelForContext(SecurityContext* context, SwfMovie* movie) {
    ContentContexts& contexts = player_->contentContexts();
    // Null means that the context has no realm of its own, which callers must allow for;
    // executeBlock answers it with false.
    if (!contexts.hasExactRealm(context))
        return nullptr;
    if (Toplevel* existing = contexts.exactRealmToplevel(context))
        return static_cast<PlayerTopScope*>(existing);
    // The movie matters only on the call that builds the top level, where it becomes the root
    // object. Later calls return the stored one whatever movie they pass.
    PlayerTopScope* tl = createPlayerTopScope(movie);
    ScriptDomain* appDomain = ScriptDomain::create(loader(), playerDomain_);
    ScriptDomainEnv* appEnv = ScriptDomainEnv::create(loader(), appDomain, tl->libraryDomainEnv());
    appEnv->setToplevel(tl);
    // Storing the top level together with its application domain is what makes the next call
    // return early, and it lets executeBlock and movieDomainEnv find the domain by context.
    contexts.setExactRealmScripts(context, tl, appEnv);
    return tl;
}

ScriptDomainEnv* PlayerVMCore::movieDomainEnv(SwfMovie* movie, SecurityContext* context) const {
    // A domain the movie was given for itself wins over the realm's. Without the movieScriptDomain
    // hook, or without a movie, the realm's domain is the answer.
    if (ScriptDomainEnv* own = movie && movieScriptDomain ? movieScriptDomain(movie) : nullptr)
        return own;
    return player_->contentContexts().exactRealmDomainEnv(context);
}

PlayerTopScope* PlayerVMCore::movieToplevel(SwfMovie* movie, SecurityContext* context) {
    // The realm's top level is made on first use, whichever domain the movie
    // defines into.
    PlayerTopScope* realmToplevel = toplevelForContext(context, movie);
    ScriptDomainEnv* domain = movie && movieScriptDomain ? movieScriptDomain(movie) : nullptr;
    if (Toplevel* own = domain ? domain->toplevel() : nullptr)
        return static_cast<PlayerTopScope*>(own);
    return realmToplevel;
}

bool PlayerVMCore::executeBlock(aotInfoRecord* record, SecurityContext* context, ScriptValue* thrown) {
    // This call comes before the domain lookup because it creates the realm's scripts on first
    // use. With no movie passed, a realm first made here has no root object.
    PlayerTopScope* tl = toplevelForContext(context, nullptr);
    ContentContexts& contexts = player_->contentContexts();
    ScriptDomainEnv* appEnv = contexts.exactRealmDomainEnv(context);
    if (!tl || !appEnv)
        return false;
    // Opened outside the try block, the run scope also covers the catch handler, where reporting
    // an error may run script again to turn the value into text. It ends on every return.
    ScriptRunScope run(this);
    CatchFrame frame(this);
    try {
        AbcPool* pool;
        {
            // The initializer is needed only for parsing and is destroyed at the end of this
            // block, before any of the code runs.
            NativeInitializer ni(loader(), record, 0, 0);
            pool = ni.parse(appEnv->domain(), tl);
        }
        if (!pool->scriptCount())
            tl->raiseVerifyError(kErrorNoEntryPoint);
        auto* code =
            new (gc(), AllocWithPointers) PlayerCodeContext(this, appEnv, contexts.contentMovie(context), context);
        code->setCompatibilityFlags(createBugCompatibility(37));
        // The environment created next receives the code context as a plain void*, so the top
        // level holds it to keep it alive.
        tl->holdCodeContext(code);
        AbcEnvironment* abc = AbcEnvironment::create(loader(), pool, appEnv, code->asCodeContext());
        ScriptEnv* main = prepareScripts(tl, abc);
        main->initGlobal();
        return true;
    } catch (ScriptThrow& t) {
        frame.beginCatch(t);
        ScriptException* e = frame.exception();
        // thrown is written only when script threw. The earlier return of false leaves it
        // untouched, so a caller that wants to tell the two failures apart must initialize it
        // first.
        if (thrown)
            *thrown = e ? e->value() : kUndefinedValue;
        reportScriptError(e);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Identity

void PlayerVMCore::setHostObject(ApplicationSecurityHost* host, HostObjectRelease release) {
    // The release function travels with the pointer. Assigning a new host first releases the one
    // held before, with the function that came with it.
    hostObject_ = std::unique_ptr<ApplicationSecurityHost, HostObjectRelease>(host, release);
}

String* PlayerVMCore::applicationConnectionDomain() { return nullptr; }

// ---------------------------------------------------------------------------
// Bug compatibility

uint64_t PlayerVMCore::playerCompatibilityMask(int32_t level) {
    if (level < 2)
        return 0;
    static const struct {
        int32_t level;
        uint64_t mask;
    } kSteps[] = {{2, 0x3f},           {3, 0x7f},           {4, 0x7ffff},         {5, 0x7ffffff},
                  {6, 0x1ffffffff},    {7, 0x1fffffffff},   {8, 0x7fffffffff},    {9, 0xffffffffff},
                  {10, 0x3ffffffffff}, {11, 0x7ffffffffff}, {13, 0xfffffffffff},  {17, 0x1fffffffffff},
                  {29, 0x3fffffffffff}};
    // The last step not above the level wins, so the table must stay in ascending order. Level 12
    // has no entry and takes the mask of 11, and a level above 29 takes the mask of 29.
    uint64_t mask = 0;
    for (const auto& s : kSteps)
        if (level >= s.level)
            mask = s.mask;
    return mask;
}

PlayerCompatibilityFlags* PlayerVMCore::createBugCompatibility(int32_t level) {
    auto* flags = new (gc(), AllocZeroed) PlayerCompatibilityFlags();
    uint32_t mask = CompatibilityFlags::maskForVersion(level);
    // The 24 low bits are split over two fields: a mask of 0x123456 gives low 0x3456 and high
    // 0x12. The player's own bits go into playerMask separately.
    flags->low = static_cast<uint16_t>(mask);
    flags->high = static_cast<uint8_t>(mask >> 16);
    flags->playerMask = playerCompatibilityMask(level);
    return flags;
}

CompatibilityFlags* PlayerVMCore::newCompatibilityFlags(int32_t version) { return createBugCompatibility(version); }

// ---------------------------------------------------------------------------
// Error texts, trace, reports

int32_t PlayerVMCore::languageIndex() { return determineLanguage(); }

int32_t PlayerVMCore::determineLanguage() {
    // A negative index means not determined yet. After the first call the answer is kept, so a
    // later change of the platform's language has no effect on this core.
    if (languageIndex_ >= 0)
        return languageIndex_;
    // The message tables hold one language, "en": a platform code that
    // names it takes its entry, and any other code falls back to it.
    // "en-GB" and "pt-PT" are looked up lower-cased.
    std::string code = player_ ? player_->platform().languageCode() : "en";
    if (code == "en-GB" || code == "pt-PT")
        for (char& c : code)
            c = char(lowerAscii(c));
    static const char* const kLanguages[] = {"en"};
    languageIndex_ = 0;
    for (int32_t i = 0; i < int32_t(sizeof kLanguages / sizeof *kLanguages); ++i)
        if (code == kLanguages[i])
            languageIndex_ = i;
    return languageIndex_;
}

String* PlayerVMCore::errorMessage(int32_t id) {
    // Without details only the number is given, as in "Error #1023". With them a player text is
    // put after the number, and an id the player has no text for goes to the VM's own messages.
    if (!errorDetailsWanted())
        return concatStrings(newConstantString("Error #"), internInt(id));
    if (const char* text = playerMessageText(id)) {
        String* prefix = concatStrings(newConstantString("Error #"), internInt(id));
        return concatStrings(concatStrings(prefix, newConstantString(": ")), newStringFromUTF8CString(text));
    }
    return VMCore::errorMessage(id);
}

String* PlayerVMCore::formatPlayerMessage(int32_t id, String* const* args, int32_t count) {
    String* m = errorMessage(id);
    if (!m)
        return newConstantString("");
    // Without details the message is just the number and has no places to fill, so the arguments
    // are ignored.
    if (!errorDetailsWanted())
        return m;
    ZarvelString templ = ZarvelString::fromRazString(m);
    // texts owns the characters that pointers refers to, so both must last until the substitution
    // is done. At most eight arguments are used, and a null one stays a null pointer.
    ZarvelString texts[8];
    const char* pointers[8] = {};
    int32_t n = count < 8 ? count : 8;
    for (int32_t k = 0; k < n; ++k)
        if (args[k]) {
            texts[k] = ZarvelString::fromRazString(args[k]);
            pointers[k] = texts[k].c_str();
        }
    std::string out = substituteMessageArguments(templ.c_str(), pointers, n);
    return newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
}

void PlayerVMCore::raisePlayerError(ClassClosure* errorClass, int32_t id, String* a1, String* a2, String* a3) {
    String* args[3] = {a1, a2, a3};
    String* message = formatPlayerMessage(id, args, 3);
    throwValue(constructError(errorClass, message, id));
}

void PlayerVMCore::traceOutput(String* text) {
    console().writeString(text);
    // The newline makes the console pass the line on. Text with newlines inside goes out as
    // several lines, although the dialog below shows it in one piece.
    console().writeChar('\n');
    if (debuggerAttached() && !shouldSuppressErrorDialogs()) {
        ZarvelString line = ZarvelString::fromRazString(text);
        line.appendChar('\n');
        player_->platform().showScriptError(line.c_str());
    }
}

void PlayerVMCore::reportScriptError(ScriptException* exception, SecurityContext* origin) {
    // The depth test drops errors raised while another report is under way, so a failing listener
    // or a toString that throws cannot start a report within a report.
    if (!exception || reportDepth_ > 0 || (exception->flags & ScriptException::kUncatchable))
        return;
    reportDepth_ += 1;
    uncaughtErrors_ += 1;
    // Lowers the depth on every way out, including the early returns and an exception that leaves
    // this method. A depth left raised would silence all later reports.
    struct Leave {
        int32_t* depth;
        ~Leave() { *depth -= 1; }
    } leave{&reportDepth_};
    ScriptValue v = exception->value();
    // Once terminateScript has given up on a script, its timeout errors are counted above but not
    // shown.
    if (fatalTimeout_ && isType(v, builtinClassTraits(kClassScriptTimeoutError)))
        return;
    // This runs before the listeners are offered the error, so they cannot keep a VerifyError from
    // stopping the content. From the listener hook, false means that the error was handled and the
    // report ends.
    if (isType(v, builtinClassTraits(kClassVerifyError))) {
        contentStopped_ = true;
        player_->raiseContentError();
    }
    // The content's uncaughtError listeners may handle it.
    if (hasUncaughtErrorListeners() && offerUncaughtException && !offerUncaughtException(this, v, origin))
        return;
    // Turning the value into text may run script; a failure there ends
    // the report quietly.
    CatchFrame frame(this);
    try {
        // An error the attached debugger has already shown is not repeated on the console. The
        // dialog below has its own condition and may still open.
        if (!debuggerAttached() || !(exception->flags & ScriptException::kShownToDebugger)) {
            console().writeString(valueToString(v));
            console().writeChar('\n');
            if (errorDetailsWanted() && exception->stackTrace()) {
                console().writeString(exception->stackTrace()->toString(this));
                console().writeChar('\n');
            }
        }
        if (debuggerAttached() && !shouldSuppressErrorDialogs()) {
            ZarvelString text = ZarvelString::fromRazString(valueToString(v));
            text.appendChar('\n');
            if (exception->stackTrace()) {
                text.append(ZarvelString::fromRazString(exception->stackTrace()->toString(this)));
                text.appendChar('\n');
            }
            player_->platform().showScriptError(text.c_str());
        }
    } catch (ScriptThrow& t) {
        frame.beginCatch(t);
    }
}

// ---------------------------------------------------------------------------
// Script timeout

namespace {

// The script timer's clock in a test; null: the system's.
std::atomic<PlatformClock*> gScriptTimerClock{nullptr};

}  // namespace

void setScriptTimerClock(PlatformClock* clock) { gScriptTimerClock.store(clock, std::memory_order_release); }

// The script timer's clock is the system's monotonic one whatever clock the
// player runs on: the timeout measures the script's real running time, the
// time spent inside native calls with it, also where a virtual clock stands
// still while a script runs.
double PlayerVMCore::nowMs() {
    // The acquire load pairs with the release store in setScriptTimerClock, because the watchdog
    // thread reads the clock too.
    PlatformClock* clock = gScriptTimerClock.load(std::memory_order_acquire);
    return double(clock ? clock->monotonicMillis() : systemMonotonicMillis());
}

PlayerVMCore::ScriptRunScope::ScriptRunScope(PlayerVMCore* core) : core_(core) {
    // Only the outermost run enters the safepoint, and it does so before the deadline is taken, so
    // time spent getting in is not charged to the script.
    if (core_->runDepth_ == 0) {
        if (WorkerIsolate* record = core_->workerRecord())
            safepoint_.emplace(&record->registry()->safepoints(), core_, record->id());
    }
    // Nested runs raise the depth but keep the deadline of the outermost one, so script that
    // reenters the core cannot win extra time that way.
    if (core_->runDepth_++ == 0) {
        TMutex hold(*core_->timerLock_);
        core_->deadline_ = core_->nowMs() + core_->player_->scriptTimeout();
        core_->armed_ = true;
        core_->paused_ = false;
    }
}

PlayerVMCore::ScriptRunScope::~ScriptRunScope() {
    if (--core_->runDepth_ == 0)
        core_->disarmScriptTimer();
}

void PlayerVMCore::pauseScriptTimer() {
    TMutex hold(*timerLock_);
    // A second pause keeps the first start time. Pauses are not counted, so a single resume ends
    // them all.
    if (!paused_) {
        pauseStart_ = nowMs();
        paused_ = true;
    }
}

void PlayerVMCore::resumeScriptTimer() {
    TMutex hold(*timerLock_);
    if (paused_) {
        double now = nowMs();
        // The deadline moves by the length of the pause: with a deadline of 15000, a pause at 4000
        // and a resume at 9000, it becomes 20000. A disarmed timer has no deadline to move, and a
        // clock that did not advance changes nothing.
        if (armed_ && now > pauseStart_)
            deadline_ += now - pauseStart_;
        paused_ = false;
    }
}

void PlayerVMCore::disarmScriptTimer() {
    TMutex hold(*timerLock_);
    armed_ = false;
}

bool PlayerVMCore::scriptTimerArmed() {
    TMutex hold(*timerLock_);
    return armed_;
}

void PlayerVMCore::pollScriptTimer() {
    TMutex hold(*timerLock_);
    if (player_ && player_->scriptStuckDisabled())
        return;
    // This only asks for the interrupt; the error is thrown later by interrupt(). The timer stays
    // armed, so the request is repeated at each poll until interrupt() disarms it. While
    // telemetrySample() is nonzero the request waits for a later poll.
    if (armed_ && !paused_ && nowMs() > deadline_ && !telemetrySample())
        requestInterrupt(kInterruptTimeout);
}

PlayerVMCore::ScriptTimerState PlayerVMCore::beginNestedScriptTimer(int32_t ms) {
    TMutex hold(*timerLock_);
    // The caller must hand this state back to endNestedScriptTimer. The outer deadline is saved
    // unchanged, so time spent in the nested run still counts against the outer script.
    ScriptTimerState saved{deadline_, pauseStart_, armed_, paused_, extended_};
    deadline_ = nowMs() + ms;
    armed_ = true;
    paused_ = false;
    extended_ = false;
    return saved;
}

void PlayerVMCore::endNestedScriptTimer(const ScriptTimerState& saved) {
    TMutex hold(*timerLock_);
    deadline_ = saved.deadline;
    pauseStart_ = saved.pauseStart;
    armed_ = saved.armed;
    paused_ = saved.paused;
    extended_ = saved.extended;
    // A timeout requested for the nested deadline but not yet acted on would otherwise hit the
    // outer script. Other interrupt reasons, such as termination, are left pending.
    if (interruptReason() == kInterruptTimeout)
        clearInterrupt();
}

void PlayerVMCore::startWatchdog() {
    // The event must exist before the thread starts, because the thread's body waits on it.
    watchdogWake_ = std::make_unique<PlatformEvent>();
    watchdog_ = std::make_unique<TSafeThread>("ScriptTimeout", [this] { watchdogBody(); });
    // The watchdog is the player's thread: it rests while the player is
    // paused (no script runs then).
    if (watchdog_->start() && player())
        player()->registerThread(watchdog_.get());
}

void PlayerVMCore::watchdogBody() {
    while (!watchdog_->isStopRequested()) {
        pollScriptTimer();
        // The signal from stopWatchdog ends the loop at once instead of after a full wait. Without
        // one the loop polls again, so a timeout can be noticed up to one wait late.
        if (watchdogWake_->wait(1000) == PlatformEvent::kSignalled)
            return;
        watchdog_->checkSuspend();
    }
}

void PlayerVMCore::stopWatchdog() {
    if (!watchdog_)
        return;
    // Unregistering comes first so that the player's pauseAll and resumeAll cannot reach a thread
    // object about to be destroyed.
    if (player())
        player()->unregisterThread(watchdog_.get());
    // The signal wakes the body out of its wait, so stop does not have to sit out the interval.
    // The event is freed after the thread because the body uses it.
    watchdogWake_->signal();
    watchdog_->stop(2000);
    watchdog_.reset();
    watchdogWake_.reset();
}

void PlayerVMCore::terminateScript(Toplevel* toplevel) {
    // Set before the throw so that reportScriptError keeps quiet about the timeout.
    fatalTimeout_ = true;
    ClassClosure* c = toplevel ? toplevel->builtinClasses()->lookupIfPresent(kClassScriptTimeoutError) : nullptr;
    // A null object is thrown when there is no top level or its timeout class has not been made
    // yet. The uncatchable flag set next ends the script either way.
    ScriptException* e = ScriptException::create(this, c ? constructError(c, errorMessage(1503), 1503) : kNullObject);
    e->flags |= ScriptException::kUncatchable;
    throwException(e);
}

void PlayerVMCore::interrupt(Toplevel* toplevel, int32_t reason) {
    bool extended;
    {
        // Disarming first keeps the watchdog from requesting another timeout while the error is
        // being prepared. The lock is released again before anything is thrown.
        TMutex hold(*timerLock_);
        armed_ = false;
        extended = extended_;
    }
    // terminateScript throws and does not come back, so the code below runs only for a timeout
    // with no extension granted yet.
    if (reason == kInterruptTermination || extended)
        terminateScript(toplevel);
    {
        // The first timeout is an error the script can catch, and it gets one more full period to
        // finish in. With extended_ set, the next interrupt ends it.
        TMutex hold(*timerLock_);
        extended_ = true;
        deadline_ = nowMs() + player_->scriptTimeout();
        armed_ = true;
        paused_ = false;
    }
    toplevel->throwErrorOf(kClassScriptTimeoutError, kErrorScriptTimeout);
}

// ---------------------------------------------------------------------------
// Stack-overflow guard

void PlayerVMCore::setStackBaseAddress(uintptr_t base) {
    stackBase_ = base;
    // The stack grows downward, so the limit lies above the base by the reserve. A lower limit, as
    // set in stackOverflow, gives running code more room.
    normalStackLimit_ = base + kStackReserve;
    setStackLimit(normalStackLimit_);
}

void PlayerVMCore::stackOverflow(Toplevel* toplevel) {
    // An overflow while the overflow error is being built cannot be
    // recovered from: the script ends as after a heap abort.
    if (buildingOverflowError_ > 0)
        abortToEntryFrame(player_);
    overflowDepth_ += 1;
    // Creating the error object itself needs stack, and at the normal limit it would overflow
    // again at once. buildingOverflowError_ marks this stretch, so an overflow inside it aborts
    // instead of recursing.
    setStackLimit(normalStackLimit_ - kOverflowBuildRoom);
    buildingOverflowError_ += 1;
    auto* tl = static_cast<PlayerTopScope*>(toplevel);
    if (!tl || !tl->playerClasses())
        abortToEntryFrame(player_);
    ClassClosure* c = tl->playerClass(kPlayerStackOverflowError);
    ScriptException* e = ScriptException::create(this, constructError(c, errorMessage(1023), 1023));
    buildingOverflowError_ -= 1;
    // The limit stays below normal while the error travels up the stack; afterCatch puts it back.
    setStackLimit(normalStackLimit_ - kOverflowPropagateRoom);
    // The depth falls back to 0 only in afterCatch, once enough stack has been unwound. A script
    // that keeps catching the error and recursing again therefore reaches an overflow it cannot
    // catch.
    if (overflowDepth_ >= kUncatchableOverflowDepth)
        e->flags |= ScriptException::kUncatchable;
    throwException(e);
}

void PlayerVMCore::afterCatch(int32_t action) {
    (void)action;
    if (overflowDepth_ <= 0)
        return;
    // The address of a local variable tells how deep the stack is at the point of the catch.
    char here;
    uintptr_t position = reinterpret_cast<uintptr_t>(&here);
    // At or above the normal limit the script has unwound far enough and everything is reset. A
    // catch slightly below it, within kOverflowBuildRoom, lets the script go on under the lowered
    // limit. A deeper catch, or too many overflows, aborts.
    if (position >= normalStackLimit_) {
        overflowDepth_ = 0;
        setStackLimit(normalStackLimit_);
    } else if (overflowDepth_ >= kUncatchableOverflowDepth || position + kOverflowBuildRoom < normalStackLimit_) {
        abortToEntryFrame(player_);
    }
}

void PlayerVMCore::setInitialWindow(ScriptObject* window) {
    // The first window wins: later calls and null are ignored. The added reference keeps the
    // object counted for as long as this core points to it.
    if (initialWindow_ || !window)
        return;
    window->incrementRef();
    initialWindow_ = window;
}

}  // namespace tuvo
