// The reporter that speaks for a player on its telemetry session. Made
// right after the session wrote its header, it sends the player's
// identity, version and platform, the states of the capture categories and
// registers the player's own commands; then, every frame, the memory and
// processor figures (each only when it changed); it starts the detailed
// metrics when the root movie's EnableTelemetry record passes the password
// check, and runs the command handlers scripts register through
// zarvel.profiler.Telemetry. The metric names, the category names and the
// order of the start-up messages are what profilers read: they are fixed.
//
// Everything here runs on the player's thread, inside the player.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "player/core/TelemetryReporter.h"
#include "player/telemetry/DisplayObjectCapture.h"
#include "player/telemetry/TelemetryCommands.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class AllocationTracer;
class TelemetrySampler;
class CorePlayer;
class PlayerTopScope;
class ScriptObject;
class SecurityContext;
class TelemetrySession;
struct TelemetrySettings;

// The memory figures of one frame, in KiB.
struct TelemetryMemoryFigures {
    uint64_t total = 0;
    uint64_t used = 0;
    uint64_t managed = 0;
    uint64_t managedUsed = 0;
    uint64_t byteArray = 0;
    uint64_t bitmap = 0;
    uint64_t bitmapSource = 0;
    uint64_t bitmapCache = 0;
    uint64_t bitmapFilter = 0;
    uint64_t bitmapImage = 0;
    uint64_t bitmapData = 0;
    uint64_t bitmapDisplay = 0;
    uint64_t network = 0;
    uint64_t networkShared = 0;
    uint64_t script = 0;
    uint64_t otherInstances = 0;
    uint64_t overhead = 0;
};

class PlayerTelemetry final : public TelemetryReporter, private TelemetryCommandHandler {
public:
    // The slots of the metrics sent only when they change.
    enum Slot : uint32_t {
        kSlotMemTotal = 0,
        kSlotMemUsed = 1,
        kSlotMemManaged = 2,
        kSlotMemManagedUsed = 3,
        kSlotMemByteArray = 4,
        kSlotMemBitmap = 5,
        kSlotMemNetwork = 6,
        kSlotMemNetworkShared = 7,
        kSlotMemScript = 8,
        kSlotMemBitmapCache = 9,
        kSlotMemBitmapFilter = 10,
        kSlotMemBitmapImage = 11,
        kSlotMemBitmapData = 12,
        kSlotMemBitmapSource = 13,
        kSlotMemBitmapDisplay = 14,
        kSlotMemOtherInstances = 16,
        kSlotMemOverhead = 18,
        kSlotCount = 39,
    };
    // The processor figure is measured at most this often (µs).
    static constexpr uint64_t kCpuInterval = 100000;

    // Sends the start-up messages (the session has written its header).
    PlayerTelemetry(CorePlayer* player, TelemetrySession* session, const TelemetrySettings& settings);
    ~PlayerTelemetry();
    PlayerTelemetry(const PlayerTelemetry&) = delete;
    PlayerTelemetry& operator=(const PlayerTelemetry&) = delete;

    // The frame's work, after the session's frame step.
    void update();
    // A uint64 metric, sent only when it differs from the slot's last one.
    void sendIfChanged(uint32_t slot, const char* name, uint64_t value) override;
    void startDetailedMetrics(const uint8_t* digest) override;
    bool detailedMetrics() const { return detailedMetrics_; }
    bool capturesStage3D() const override;
    void writeStage3DCapture(Stage3DCall call, const Stage3DCaptureValue* values, size_t count) override;
    void writeStage3DTextureUpload(Stage3DCall call, const Stage3DTextureUploadCapture& upload) override;

    // ---- display-object capture ----
    bool capturesDisplayObjects() const override;
    void recordUpdate(const char* label, DisplayNode* node, const SRECT& bounds, int32_t aaFactor,
                      uint64_t startTime) override;
    void pushOffset(int32_t x, int32_t y) override;
    void popOffset() override;
    void beginPass() override;
    void endPass() override;
    void sendRenderUpdate(const SRECT& pixels, uint64_t startTime) override;
    int32_t nextBitmapDataId() override { return ++nextBitmapDataId_; }
    void sendBitmapDataCreated(int32_t width, int32_t height, int32_t id) override;
    void sendBitmapDataSpan(const char* label, const SRECT& pixels, int32_t id, uint64_t startTime) override;
    DisplayObjectCapture& displayObjectCapture() { return capture_; }

    // ---- the script command registry ----
    // The caller checked that the name is free.
    void registerScriptHandler(const std::string& name, ScriptObject* function, SecurityContext* context,
                               PlayerTopScope* toplevel);
    void unregisterScriptHandler(const std::string& name);
    ScriptObject* findScriptHandler(const std::string& name) const;
    // The security context of the code that registered name (none when
    // nothing is registered under it).
    SecurityContext* scriptHandlerContext(const std::string& name) const;

    TelemetrySession* session() const { return session_; }
    // The allocation traces (made when the detailed metrics start with a
    // trace setting on; none otherwise).
    AllocationTracer* tracer() const { return tracer_; }
    // The call-stack sampler: the tracer, when there is one (the player
    // samples no call stacks of its own).
    TelemetrySampler* sampler() const { return telemetrySampler_.get(); }
    int32_t instanceNumber() const { return instanceNumber_; }
    // The figures update sends; other instances are the players of the
    // process with a reporter of their own, as each last measured itself.
    TelemetryMemoryFigures memoryFigures();

private:
    bool handleCommand(TelemetrySession& session, const TelemetryRequest& request) override;
    bool runScriptCommand(const TelemetryRequest& request);
    ScriptValue callScriptHandler(ScriptObject* function, ScriptValue argument);
    void sendMemoryMetrics();
    void sendCpu();
    void sendCategory(const char* name, bool enabled);
    void sendStartupMessages();

    class HandlerRoot;

    bool stage3D_ = false;
    bool stage3DStarted_ = false;
    bool displayObjects_ = false;
    bool displayObjectsStarted_ = false;
    bool detailedMetrics_ = false;
    bool cpu_ = false;
    bool allocTraces_ = false;
    bool allocTracesStarted_ = false;
    bool allAllocTraces_ = false;
    bool allAllocTracesStarted_ = false;
    uint32_t allocTracesThreshold_ = 0;
    CorePlayer* player_;
    TelemetrySession* session_;
    HandlerRoot* handlers_ = nullptr;
    std::unique_ptr<TelemetrySampler> telemetrySampler_;
    AllocationTracer* tracer_ = nullptr;
    std::array<uint8_t, 32> passwordDigest_{};
    bool passwordConfigured_ = false;
    std::array<uint64_t, kSlotCount> lastSent_{};
    uint64_t lastCpuTime_ = 0;
    double lastCpuSeconds_ = 0;
    double lastCpuValue_ = 0;
    int32_t instanceNumber_;
    DisplayObjectCapture capture_;
    int32_t nextBitmapDataId_ = 0;
};

}  // namespace tuvo
