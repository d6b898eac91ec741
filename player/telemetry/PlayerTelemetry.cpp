/*
 * Reports one player's state to a telemetry session: startup facts on construction, memory and
 * processor figures on update, render and bitmap spans as they are handed in, and replies to
 * commands. The settings say which capture categories are wanted, but these record only once
 * startDetailedMetrics has accepted the digest and set their started flags; script commands wait
 * for the same step. Commands enter at handleCommand, which serves built-in names itself and
 * passes the others to functions registered from script. Reporters of several players meet in a
 * process-wide instance counter and a locked table of memory figures.
 */
#include "player/telemetry/PlayerTelemetry.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/port/ProcessorCount.h"
#include "player/base/PixelCache.h"
#include "player/base/geom/SRECT.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/LegacyCapabilities.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/netstream/NetStreamService.h"
#include "player/net/socket/ByteChainBuffer.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/AllocationTracer.h"
#include "player/telemetry/ScriptTlmValue.h"
#include "player/telemetry/Stage3DCaptureRecords.h"
#include "player/telemetry/TelemetrySampler.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/TelemetrySettings.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

namespace {

// Numbers are handed out from 0 and not given back, so a new reporter does not take over the
// number of one already destroyed.
std::atomic<int32_t> gReporterCount{0};

// The wall-clock time the first reporter of the process was made at
// (whole ms since 1970): one figure for every player of the process.
double processStartMillis() {
    static const double millis = double(int64_t(platformClock()->wallClockMillis()));
    return millis;
}

// Rounds to the nearest KiB: 511 bytes give 0, 512 give 1, 1535 give 1 and 1536 give 2.
uint64_t roundedKiB(uint64_t bytes) { return (bytes + 512) / 1024; }

// What every reporter of the process last measured of its own player
// (KiB: its collected bytes, network, byte-array and bitmap memory), so
// that each can report the others' sum: players run on threads of their
// own, and a reporter reads only its own player.
struct InstanceFigures {
    std::mutex lock;
    std::unordered_map<const PlayerTelemetry*, uint64_t> kib;
};
InstanceFigures& instanceFigures() {
    // Not deleted anywhere, so the lock and the table still exist for a reporter destroyed while
    // the process ends.
    static auto* figures = new InstanceFigures();
    return *figures;
}

}  // namespace

// The script handlers: a root of the player's collector that keeps each
// handler function (counted), the security context and the Toplevel of
// the code that registered it alive while the reporter exists.
class PlayerTelemetry::HandlerRoot final : public ExactRootRegion {
public:
    struct Entry {
        ScriptObject* function = nullptr;
        SecurityContext* context = nullptr;
        PlayerTopScope* toplevel = nullptr;
    };

    explicit HandlerRoot(GC* gc) : ExactRootRegion(gc) { attach(); }
    ~HandlerRoot() override {
        // The region leaves the collector before the counts drop, so that no trace meets a
        // function that may already be gone.
        detach();
        for (auto& [name, entry] : entries)
            entry.function->decrementRef();
    }
    bool trace(GC* gc, size_t) override {
        for (auto& [name, entry] : entries) {
            gc->markObject(entry.function);
            // A handler may be registered without a context or a toplevel; the function is
            // required.
            if (entry.context)
                gc->markObject(entry.context);
            if (entry.toplevel)
                gc->markObject(entry.toplevel);
        }
        return false;
    }
    void add(const std::string& name, const Entry& entry) {
        entry.function->incrementRef();
        entries[name] = entry;
    }
    void remove(const std::string& name) {
        auto found = entries.find(name);
        if (found == entries.end())
            return;
        // Copied first because erase destroys the entry. The count drops last, when this entry no
        // longer names the function.
        ScriptObject* function = found->second.function;
        entries.erase(found);
        function->decrementRef();
    }
    // The pointer leads into the map: it stays good while other names are added or removed, and
    // ends with the removal of this one.
    const Entry* find(const std::string& name) const {
        auto found = entries.find(name);
        return found == entries.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, Entry> entries;
};

PlayerTelemetry::PlayerTelemetry(CorePlayer* player, TelemetrySession* session, const TelemetrySettings& settings)
    : stage3D_(settings.stage3DEnabled),
      displayObjects_(settings.displayObjectCapture),
      cpu_(settings.cpuCapture),
      allocTraces_(settings.scriptObjectAllocationTraces),
      allAllocTraces_(settings.allGCAllocationTraces),
      allocTracesThreshold_(uint32_t(settings.gcAllocationTracesThreshold)),
      player_(player),
      session_(session),
      instanceNumber_(gReporterCount.fetch_add(1)),
      capture_(session) {
    // Both baselines have to be set before update below, as sendCpu measures against them.
    lastCpuTime_ = session_->now();
    lastCpuSeconds_ = processorSecondsPerCore();
    sendStartupMessages();
    update();
    // This player has no sampler category: its periodic call-stack
    // sampling is never started, whatever SamplerEnabled says (that setting
    // serves the script sampler classes alone).
    if (session_->isActive())
        session_->sendString(".tlm.category.unavailable", "sampler");
    const std::string& password = settings.password;
    passwordConfigured_ = !password.empty();
    unsigned int length = 0;
    // The reporter keeps the SHA-256 of the password. An empty password has a digest as well, so
    // passwordConfigured_ is what tells that none was set.
    EVP_Digest(password.data(), password.size(), passwordDigest_.data(), &length, EVP_sha256(), nullptr);
    if (cpu_ && session_->isActive())
        session_->sendString(".tlm.category.start", "cpu");
    sendCategory("3D", stage3D_);
    sendCategory("sampler", false);
    sendCategory("displayobjects", displayObjects_);
    sendCategory("alloctraces", allocTraces_);
    sendCategory("allalloctraces", allAllocTraces_);
    for (const char* name : {".snapshot.get", ".displayList.get", ".player.gc"})
        session_->registerCommandHandler(name, this);
}

PlayerTelemetry::~PlayerTelemetry() {
    {
        InstanceFigures& instances = instanceFigures();
        // The block ends the lock before the rest of the teardown. Without the erase, other
        // reporters would go on adding this player's last figure to their .mem.otherinstances.
        std::lock_guard<std::mutex> guard(instances.lock);
        instances.kib.erase(this);
    }
    // tracer_ is a plain pointer to the object that telemetrySampler_ owns, so it is cleared
    // before the owner frees it.
    tracer_ = nullptr;
    telemetrySampler_.reset();
    for (const char* name : {".snapshot.get", ".displayList.get", ".player.gc"})
        session_->unregisterCommandHandler(name);
    delete handlers_;
}

void PlayerTelemetry::sendStartupMessages() {
    if (!session_->isActive())
        return;
    session_->sendString(".player.version", "51,1,3,1");
    session_->sendString(".player.tuvoversion", "51.1.3.1");
    session_->sendString(".player.type", "Tuvo");
    session_->sendBool(".player.debugger", movieStateOf(player_).debuggerPermitted);
    session_->sendDouble(".player.global.date", processStartMillis());
    session_->sendUInt32(".player.instance", uint32_t(instanceNumber_));
    CorePlayer* root = player_->rootPlayer();
    // A player that is its own root sends no .player.root. Any other names its root's instance
    // number, provided the root has a reporter.
    if (root && root != player_)
        if (auto* reporter = static_cast<PlayerTelemetry*>(root->telemetry().reporter()))
            session_->sendUInt32(".player.root", uint32_t(reporter->instanceNumber()));
    if (SwfMovie* movie = player_->mainMovie()) {
        session_->sendInt32(".player.scriptplayerversion", movie->swfVersion());
        session_->sendString(".platform.capabilities",
                             buildServerString(capabilityValuesOf(player_)).c_str());
    }
    session_->sendUInt32(".platform.cpucount", uint32_t(processorCount()));
}

void PlayerTelemetry::sendCategory(const char* name, bool enabled) {
    if (session_->isActive())
        session_->sendString(enabled ? ".tlm.category.enable" : ".tlm.category.disable", name);
}

// stage3DStarted_ turns true in startDetailedMetrics; until then the setting stage3D_ alone
// captures nothing.
bool PlayerTelemetry::capturesStage3D() const { return stage3DStarted_ && session_ && session_->isActive(); }

void PlayerTelemetry::writeStage3DCapture(Stage3DCall call, const Stage3DCaptureValue* values, size_t count) {
    // The call below needs its tuvo:: prefix: the bare name would find this member instead of the
    // free function.
    if (capturesStage3D())
        tuvo::writeStage3DCapture(session_, call, values, count);
}

void PlayerTelemetry::writeStage3DTextureUpload(Stage3DCall call, const Stage3DTextureUploadCapture& upload) {
    if (capturesStage3D())
        tuvo::writeStage3DTextureUpload(session_, call, upload);
}

bool PlayerTelemetry::capturesDisplayObjects() const {
    return displayObjectsStarted_ && session_ && session_->isActive();
}

void PlayerTelemetry::recordUpdate(const char* label, DisplayNode* node, const SRECT& bounds, int32_t aaFactor,
                                   uint64_t startTime) {
    if (capturesDisplayObjects())
        capture_.recordUpdate(label, node, bounds, aaFactor, startTime);
}

void PlayerTelemetry::pushOffset(int32_t x, int32_t y) {
    if (session_->isActive())
        capture_.pushOffset(x, y);
}

// Passed on whatever the state of the session, so an offset pushed while it was active still comes
// off after it has ended.
void PlayerTelemetry::popOffset() { capture_.popOffset(); }

void PlayerTelemetry::beginPass() {
    if (session_->isActive())
        capture_.beginPass();
}

void PlayerTelemetry::endPass() {
    if (session_->isActive())
        capture_.endPass();
}

// Goes out on any active session, whereas the bitmap messages below also need the displayobjects
// category to have started. The region is retained for the length of the session call, and release
// gives up this method's hold on it.
void PlayerTelemetry::sendRenderUpdate(const SRECT& pixels, uint64_t startTime) {
    if (!session_->isActive() || pixels.isEmpty())
        return;
    TlmValue* region = makeRegion(pixels.xmin, pixels.xmax, pixels.ymin, pixels.ymax, nullptr, nullptr, false);
    region->retain();
    session_->spanValue(".rend.update", startTime, region);
    region->release();
}

void PlayerTelemetry::sendBitmapDataCreated(int32_t width, int32_t height, int32_t id) {
    if (!capturesDisplayObjects())
        return;
    TlmValue* region = makeBitmapDataRegion(0, width, 0, height, uint32_t(id));
    region->retain();
    session_->writeMetric(".player.bitmapdata", region);
    region->release();
}

void PlayerTelemetry::sendBitmapDataSpan(const char* label, const SRECT& pixels, int32_t id, uint64_t startTime) {
    if (!capturesDisplayObjects() || pixels.isEmpty())
        return;
    TlmValue* region = makeBitmapDataRegion(pixels.xmin, pixels.xmax, pixels.ymin, pixels.ymax, uint32_t(id));
    region->retain();
    session_->spanValue(label, startTime, region);
    region->release();
}

void PlayerTelemetry::update() {
    if (!session_->isActive()) {
        // The connection ended: the traces stop for good.
        if (telemetrySampler_)
            telemetrySampler_->stop();
        return;
    }
    // Both are tested because startDetailedMetrics sets the flag even for a player without a VM
    // core, for which it makes no tracer.
    if (tracer_ && allocTracesStarted_)
        tracer_->flushEvents();
    sendMemoryMetrics();
    if (cpu_)
        sendCpu();
}

void PlayerTelemetry::sendCpu() {
    uint64_t now = session_->now();
    // While the interval runs neither baseline moves, so the next figure covers the whole time
    // since the last measurement. Past this test the difference exceeds the interval and cannot be
    // a divisor of 0.
    if (now - lastCpuTime_ <= kCpuInterval)
        return;
    double seconds = processorSecondsPerCore();
    // The result counts busy processors, not a percentage: 0.25 seconds per core over 1000000
    // clock units on 4 processors give 0.25 / 1000000 * 1e6 * 4 = 1.0.
    double value = (seconds - lastCpuSeconds_) / double(now - lastCpuTime_) * 1e6 * processorCount();
    if (value != lastCpuValue_) {
        session_->sendDouble(".player.cpu", value);
        lastCpuValue_ = value;
    }
    // The baselines move even if the value was unchanged and not sent; otherwise the next figure
    // would average over both intervals.
    lastCpuSeconds_ = seconds;
    lastCpuTime_ = now;
}

TelemetryMemoryFigures PlayerTelemetry::memoryFigures() {
    TelemetryMemoryFigures f;
    uint64_t transportBytes = 0;
    uint64_t sessionBytes = session_->memoryUsed(&transportBytes);
    f.overhead = roundedKiB(sessionBytes);
    uint64_t committed = 0, inUse = 0;
    if (PageHeap* heap = gPageHeap) {
        // Both page counts are read under one hold of the lock, so they belong to the same moment.
        // They count pages, which the 4 * further down turns into KiB. Without a heap both stay 0.
        heap->lock.lock();
        committed = heap->committedWithoutExternal();
        inUse = heap->pagesInUse;
        heap->lock.unlock();
    }
    if (GC* gc = player_->collector()) {
        f.managed = 4 * inUse;
        f.managedUsed = gc->allocatedBytes() / 1024;
        f.byteArray = gc->externalBytes(GC::kExternalObjectBuffers) / 1024;
    }
    // The pixel memory by kind. A BitmapData's pixels are counted by the
    // collector (they press on its collections); the cache counts them too
    // (own pixels and a clone's), so those kinds are left out of its sum.
    uint64_t kinds[PixelCache::kKinds + 1];
    // Element 0 receives the sum over the kinds, hence the one element more than there are kinds.
    player_->caches().pixelCache().kindTotals(kinds);
    uint64_t dataBytes = 0;
    if (GC* gc = player_->collector())
        dataBytes = gc->externalBytes(GC::kExternalBitmapBuffers);
    // With a sum of 1000 bytes, 300 of them BitmapData and 100 clones, and 350 bytes known to the
    // collector, this gives 1000 - 300 - 100 + 350 = 950.
    uint64_t bitmapBytes = kinds[0] - kinds[kPixelCacheBitmapData] - kinds[kPixelCacheClonedBitmapData] + dataBytes;
    // Script memory counted with the pixels is not bitmap memory; below a
    // KiB of bitmaps every bitmap figure stays 0.
    constexpr int32_t kScriptKind = 15, kSourceKind = 17;
    // The 512 is the rounding share that roundedKiB would add, so f.bitmap below needs just the
    // division. 511 bytes of bitmaps make 1023 and fail the test; 512 make 1024, pass it and are
    // reported as 1 KiB.
    uint64_t bitmapTotal = bitmapBytes - kinds[kScriptKind] + 512;
    if (bitmapTotal >= 1024) {
        f.script = roundedKiB(kinds[kScriptKind]);
        f.bitmapCache = roundedKiB(kinds[kPixelCacheBitmapCache]);
        f.bitmapFilter = roundedKiB(kinds[kPixelCacheFilter] + kinds[6] + kinds[10]);
        f.bitmapImage = roundedKiB(kinds[kPixelCacheImage] + kinds[kPixelCacheMipLevel] + kinds[4]);
        f.bitmapData = roundedKiB(dataBytes);
        f.bitmapSource = roundedKiB(kinds[kSourceKind]);
        f.bitmapDisplay = roundedKiB(kinds[kPixelCacheDisplay]);
    }
    f.bitmap = bitmapTotal / 1024;
    // The shared buffers are every socket's, the session's own among them:
    // those count under the overhead instead.
    uint64_t transportKiB = roundedKiB(transportBytes);
    f.networkShared = roundedKiB(ByteChainBuffer::totalNodeBytes());
    double streams = NetStreamService::bufferedBytes(player_);
    // The sign is tested first because a negative double has no defined conversion to an unsigned
    // integer.
    uint64_t own = streams > 0 ? uint64_t(streams / 1024) : 0;
    // With 100 KiB shared, 30 of them the session's, and 5 of streams, the figure is 5 + 100 - 30
    // = 75. The two sizes are measured at different moments, so the session's can come out larger;
    // the unsigned difference would then wrap, and only the streams count.
    f.network = transportKiB > f.networkShared ? own : own + f.networkShared - transportKiB;
    // networkShared is not added, since f.network already holds its part. total and used differ in
    // the heap term alone: committed pages against pages in use.
    uint64_t base = f.overhead + f.bitmap + f.script + f.network;
    f.total = base + 4 * committed;
    f.used = base + 4 * inUse;
    InstanceFigures& instances = instanceFigures();
    std::lock_guard<std::mutex> guard(instances.lock);
    // Stores own instead of f.network: the shared buffers are common to all players and would
    // otherwise count once for each. The figures of the others are as old as their last
    // measurement.
    instances.kib[this] = f.managedUsed + own + f.byteArray + bitmapBytes / 1024;
    for (const auto& [reporter, kib] : instances.kib)
        if (reporter != this)
            f.otherInstances += kib;
    return f;
}

void PlayerTelemetry::sendMemoryMetrics() {
    TelemetryMemoryFigures f = memoryFigures();
    sendIfChanged(kSlotMemTotal, ".mem.total", f.total);
    sendIfChanged(kSlotMemUsed, ".mem.used", f.used);
    sendIfChanged(kSlotMemManaged, ".mem.managed", f.managed);
    sendIfChanged(kSlotMemManagedUsed, ".mem.managed.used", f.managedUsed);
    sendIfChanged(kSlotMemByteArray, ".mem.bytearray", f.byteArray);
    sendIfChanged(kSlotMemBitmap, ".mem.bitmap", f.bitmap);
    sendIfChanged(kSlotMemBitmapSource, ".mem.bitmap.source", f.bitmapSource);
    sendIfChanged(kSlotMemBitmapCache, ".mem.bitmap.cache", f.bitmapCache);
    sendIfChanged(kSlotMemBitmapFilter, ".mem.bitmap.filter", f.bitmapFilter);
    sendIfChanged(kSlotMemBitmapImage, ".mem.bitmap.image", f.bitmapImage);
    sendIfChanged(kSlotMemBitmapData, ".mem.bitmap.data", f.bitmapData);
    sendIfChanged(kSlotMemBitmapDisplay, ".mem.bitmap.display", f.bitmapDisplay);
    sendIfChanged(kSlotMemScript, ".mem.script", f.script);
    sendIfChanged(kSlotMemNetwork, ".mem.network", f.network);
    sendIfChanged(kSlotMemNetworkShared, ".mem.network.shared", f.networkShared);
    sendIfChanged(kSlotMemOtherInstances, ".mem.otherinstances", f.otherInstances);
    sendIfChanged(kSlotMemOverhead, ".mem.telemetry.overhead", f.overhead);
}

void PlayerTelemetry::sendIfChanged(uint32_t slot, const char* name, uint64_t value) {
    // The range test comes first because it guards the index. With an inactive session lastSent_
    // stays as it was, so a value that never went out is not taken for sent.
    if (slot >= kSlotCount || lastSent_[slot] == value || !session_->isActive())
        return;
    session_->sendUInt64(name, value);
    lastSent_[slot] = value;
}

// digest is null or points to at least 32 bytes, the length of a SHA-256. A second start after a
// successful one does nothing; after a wrong password detailedMetrics_ is still false, so a later
// record can try again.
void PlayerTelemetry::startDetailedMetrics(const uint8_t* digest) {
    if (detailedMetrics_)
        return;
    // A record without a digest passes only while no password is set: a
    // configured password is never bypassed by leaving the digest out.
    bool matches = digest ? std::memcmp(digest, passwordDigest_.data(), 32) == 0 : !passwordConfigured_;
    if (!matches) {
        session_->sendString(".tlm.detailedMetrics.error", "Wrong password");
        return;
    }
    detailedMetrics_ = true;
    session_->sendString(".tlm.category.start", "customMetrics");
    struct Category {
        const char* name;
        bool on;
        // Points to the member that the capture methods and update test, so that one loop can
        // start every category.
        bool* started;
    };
    for (const Category& c : {Category{"3D", stage3D_, &stage3DStarted_},
                              Category{"displayobjects", displayObjects_, &displayObjectsStarted_},
                              Category{"alloctraces", allocTraces_, &allocTracesStarted_},
                              Category{"allalloctraces", allAllocTraces_, &allAllocTracesStarted_}}) {
        if (!c.on)
            continue;
        *c.started = true;
        session_->sendString(".tlm.category.start", c.name);
    }
    // Recording needs the script object traces; the switch for every
    // collector allocation widens them. The tracer numbers the methods of
    // its stacks as a sampler does.
    if ((allocTracesStarted_ || allAllocTracesStarted_) && player_->vmCore()) {
        if (!tracer_) {
            auto tracer = std::make_unique<AllocationTracer>(player_->vmCore());
            tracer_ = tracer.get();
            telemetrySampler_ = std::move(tracer);
        }
        if (allocTracesStarted_)
            tracer_->startTracing(session_);
        if (allAllocTracesStarted_)
            tracer_->startAllTracing(session_, allocTracesThreshold_);
    }
    session_->sendBool(".tlm.detailedMetrics.start", true);
}

bool PlayerTelemetry::handleCommand(TelemetrySession& session, const TelemetryRequest& request) {
    (void)session;
    const std::string& m = request.method;
    // A leading dot marks the built-in commands. Any other name, an empty one included, goes to
    // the script handlers, so a handler registered under a name with a leading dot is not reached
    // from here.
    if (m.empty() || m[0] != '.')
        return runScriptCommand(request);
    if (m == ".player.gc") {
        if (GC* gc = player_->collector())
            gc->requestCollection();
        return true;
    }
    return false;
}

ScriptValue PlayerTelemetry::callScriptHandler(ScriptObject* function, ScriptValue argument) {
    // A script run like any other: the script time limit applies, so a
    // handler that never returns is interrupted instead of holding the
    // player.
    PlayerVMCore::ScriptRunScope run(static_cast<PlayerVMCore*>(function->toplevel()->core()));
    // Element 0 is the receiver, undefined here. The count of 1 passed to call covers the argument
    // alone.
    ScriptValue args[2] = {kUndefinedValue, argument};
    return function->call(1, args);
}

bool PlayerTelemetry::runScriptCommand(const TelemetryRequest& request) {
    const HandlerRoot::Entry* entry = handlers_ ? handlers_->find(request.method) : nullptr;
    // Tested before the entry, so until detailed metrics start, known and unknown names get the
    // same answer and no handler runs.
    if (!detailedMetrics_) {
        session_->replyError(request, kTelemetryInvalidMethod, "Invalid method");
        return true;
    }
    if (!entry || !entry->toplevel)
        return false;
    // Taken out of the entry before the call, because the handler may unregister its own name
    // while it runs and so erase the entry.
    PlayerTopScope* toplevel = entry->toplevel;
    ScriptObject* function = entry->function;
    ExecCore* core = toplevel->core();
    // The parameters as one Array (the argument is null otherwise).
    TlmReadValue params;
    params.kind = TlmReadValue::Kind::Array;
    params.values = request.params;
    CatchFrame frame(core);
    try {
        // Both conversions share the try with the call, so whatever they throw is answered like an
        // exception of the handler itself.
        ScriptValue argument = tlmToScriptValue(params, toplevel);
        ScriptValue result = callScriptHandler(function, argument);
        if (request.hasId) {
            ScriptTlmValue converted = scriptValueToTlm(toplevel, result);
            session_->replyVariant(request, converted);
        }
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        ScriptValue error = frame.exception() ? frame.exception()->value() : kUndefinedValue;
        Traits* errorTraits = core->errorTraits();
        // Script can throw any value. Instances of the Error class or a subclass are asked for
        // errorID and message, while a plain "throw 5" is answered with -1 and "Unknown error".
        if (isObjectValue(error) && errorTraits && objectOf(error)->traits()->isSubtypeOf(errorTraits)) {
            int32_t code = 0;
            std::string message;
            // Reading and converting the properties can throw again, hence a frame of its own.
            // What was read before that stays: with an errorID of 2000 and a message that throws,
            // the reply carries 2000 and an empty text.
            CatchFrame inner(core);
            try {
                code = core->valueToInt32(toplevel->getPublicProperty(error, core->internConstantString("errorID")));
                String* text =
                    core->valueToString(toplevel->getPublicProperty(error, core->internConstantString("message")));
                Utf8Text utf8(toplevel, text);
                // Copied, since utf8 ends with this block and the reply is sent after it.
                message.assign(reinterpret_cast<const char*>(utf8.bytes()), utf8.length());
            } catch (ScriptThrow& again) {
                inner.beginCatch(again);
            }
            session_->replyError(request, code, message.c_str());
        } else {
            session_->replyError(request, -1, "Unknown error");
        }
    }
    // A handler that threw counts as handled too; false is left for a name without an entry or an
    // entry without a toplevel.
    return true;
}

void PlayerTelemetry::registerScriptHandler(const std::string& name, ScriptObject* function, SecurityContext* context,
                                            PlayerTopScope* toplevel) {
    // Made on first use, so a player whose script registers nothing adds no root to the collector.
    // function must not be null, as add counts it at once.
    if (!handlers_)
        handlers_ = new HandlerRoot(player_->collector());
    handlers_->add(name, {function, context, toplevel});
    session_->registerCommandHandler(name, this);
}

void PlayerTelemetry::unregisterScriptHandler(const std::string& name) {
    // The first registration makes the root, so without one there is no script handler to remove.
    if (!handlers_)
        return;
    handlers_->remove(name);
    session_->unregisterCommandHandler(name);
}

// The caller gets a bare pointer with no count added. The table's own count ends with
// unregisterScriptHandler or with the reporter, so a caller that keeps the function longer must
// hold it itself.
ScriptObject* PlayerTelemetry::findScriptHandler(const std::string& name) const {
    const HandlerRoot::Entry* entry = handlers_ ? handlers_->find(name) : nullptr;
    return entry ? entry->function : nullptr;
}

// Null stands for an unknown name as well as for a handler registered without a context;
// findScriptHandler tells the two apart.
SecurityContext* PlayerTelemetry::scriptHandlerContext(const std::string& name) const {
    const HandlerRoot::Entry* entry = handlers_ ? handlers_->find(name) : nullptr;
    return entry ? entry->context : nullptr;
}

}  // namespace tuvo
