// A player's side of the remote debugger: it connects to a debugger (or
// waits for one on a loopback port), announces the movie, turns the
// debugger's messages into actions, sends traces and faults, and halts
// the frame loop after every frame in which it talked to the debugger
// until the debugger acknowledges (type 23).
//
// Debugging is an explicit choice of the user (tuvo-player --debugger):
// the agent never connects on a movie's say-so alone, never sends the
// movie's debugging password, and a listening port binds to loopback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/DebuggerAgent.h"
#include "player/debugger/DebugFocusObject.h"
#include "player/debugger/DebugInQueue.h"
#include "player/debugger/DebugMessageBuffer.h"
#include "player/debugger/LegacyObjectReports.h"

namespace tuvo {

class CorePlayer;
class DebugSession;
class PlayerDebugger;

// Message types, player to debugger.
enum DebugOutType : uint32_t {
    kOutFocusProperty = 1,
    kOutPlayerClosing = 2,
    kOutTrace = 5,
    kOutTargetNotFound = 6,
    kOutRecursionLimit = 7,
    kOutPrototypeLimit = 9,
    kOutParameter = 12,
    kOutScriptListEnd = 15,
    kOutBreak = 16,
    kOutResumed = 17,
    kOutDebugInfoComplete = 23,
    kOutHalted = 25,
    kOutVersion = 26,
    kOutCallStack = 27,
    kOutSquelch = 29,
    kOutOption = 32,
    kOutException = 36,
    kOutBreakReason = 40,
    kOutMovieInfo = 42,
    kOutSwfBytes = 34,
    kOutDebugFileBytes = 35,
    kOutConstantPool = 43,
    kOutAgents = 60,
    kOutSelected = 61,
};

// Message types, debugger to player.
enum DebugInType : uint32_t {
    kInZoomIn = 0,
    kInZoomOut = 1,
    kInZoom100 = 2,
    kInShowAll = 3,
    kInQuality = 4,
    kInTogglePlay = 5,
    kInToggleLoop = 6,
    kInRewind = 7,
    kInForward = 8,
    kInBack = 9,
    kInSetFocusProperty = 12,
    kInDisconnect = 13,
    kInSetFocus = 14,
    kInContinue = 15,
    kInBreakRequest = 16,
    kInStepOver = 20,
    kInStepInto = 21,
    kInStepOut = 22,
    kInAcknowledge = 23,
    kInSquelch = 24,
    kInGetOption = 27,
    kInSetOption = 28,
    kInStepContinue = 31,
    kInGetSwf = 32,
    kInGetDebugFile = 33,
    kInGetConstantPool = 39,
    kInBreakReason = 35,
    kInMovieInfo = 38,
    kInListAgents = 53,
    kInSelectAgent = 54,
};

class PlayerDebuggerAgent final : public DebuggerAgent {
public:
    static constexpr uint16_t kDefaultPort = 7935;
    static constexpr uint8_t kProtocolByte = 8;
    // How long the player holds for an acknowledgement before new code
    // runs at most.
    static constexpr int kHoldLimitMs = 60000;

    PlayerDebuggerAgent(CorePlayer* player, DebugSession* session, bool root = true);
    ~PlayerDebuggerAgent() override;
    PlayerDebuggerAgent(const PlayerDebuggerAgent&) = delete;
    PlayerDebuggerAgent& operator=(const PlayerDebuggerAgent&) = delete;

    // Connects out and waits for the result (the connect's own limit);
    // whether the debugger is there.
    bool connectToHost(const std::string& host, uint16_t port);
    // Listens on the address (loopback when empty) and port; the port
    // bound, 0 when it could not listen. waitForDebugger then waits at
    // most that long for the debugger to come.
    uint16_t listen(const std::string& address, uint16_t port);
    bool waitForDebugger(int timeoutMs);

    // The player's per-tick step: handles what arrived; true while the
    // player must not process a frame (halted until acknowledged).
    bool tick();
    // After each processed frame: halts when the frame talked.
    void endOfFrame() override;
    // Handles every queued entry; whether there was one.
    bool pump();
    void flush();
    void disconnect();
    // The player closes: tells the debugger and lets the connection go.
    void close();

    bool isActive() const;
    bool halted() const { return halted_; }
    uint32_t id() const { return id_; }
    DebugInQueue& queue() { return queue_; }
    // The debugger's messages handled so far.
    uint32_t messagesHandled() const { return messagesHandled_; }
    // The movie announced to the debugger and its SWF version.
    void setMovie(const std::string& url, uint32_t swfVersion);

    // ---- the script debugger's side ----
    // The VM debugger whose scripts, breakpoints, stops and frames the
    // debugger reaches (null: none).
    void attachScriptDebugger(PlayerDebugger* script) { script_ = script; }
    // Announces the scripts from that number on, then that all are there.
    void announceScripts(uint32_t from);
    void reportException(const char* text, bool caught);
    // One frame of a stopped script: its packed location and its function.
    struct BreakFrame {
        uint32_t location = 0;
        std::string function;
    };
    // The break (type 16: where the innermost frame stands) and its call
    // stack (type 27), innermost frame first, into out.
    static void reportBreak(DebugMessageBuffer& out, const std::vector<BreakFrame>& frames);
    // The script stopped: sends what says where (the break and the stack),
    // then handles the debugger's requests until it continues or steps,
    // or the connection ends.
    void suspend(const DebugMessageBuffer& whereStopped);
    bool notifyOnFailure() const { return notifyOnFailure_; }
    // Why the script stops next (reply 40): 2 a watch, 3 a fault under
    // break_on_fault, 4 the debugger asked; continue and the steps set it
    // back to 0.
    enum SuspendReason : uint16_t { kReasonNone = 0, kReasonWatch = 2, kReasonFault = 3, kReasonRequest = 4 };
    void setSuspendReason(SuspendReason reason) { suspendReason_ = reason; }
    uint16_t suspendReason() const { return suspendReason_; }
    // Whether the script should stop at its next line: the debugger asked
    // (type 16) or a watched legacy member was written; continue and the
    // steps clear it.
    bool breakRequested() const { return breakRequested_; }
    bool breakOnFault() const { return breakOnFault_; }
    // While the debugger runs script at a stop (a getter, a setter, a
    // call) faults do not ask for a stop.
    bool inEvaluation() const { return inEvaluation_; }
    void setInEvaluation(bool on) { inEvaluation_ = on; }
    // Stops the running script now (nothing when none runs or it is
    // stopped already).
    void breakNow();

    // DebuggerAgent
    bool isConnected() override { return connected_; }
    void reportFault(int32_t kind, int32_t code, const char* first, const char* second) override;
    void sendNotice(int32_t id, const char* text) override;
    void sendTrace(const char* text) override;
    void checkWatchOnWrite(uint16_t flags, uint16_t mask) override;
    void clearWatches() override;
    void legacyMemberSet(Raz1Object* object, const Raz1Property* property) override;
    void legacyMemberDeleted(Raz1Object* object, const char* name) override;

private:
    void handle(DebugInMessage& entry);
    void dispatchMessage(const uint8_t* bytes, size_t length);
    void announce();
    // No stop asked for and no reason kept (continue, a step, a new
    // debugger).
    void clearBreakState();
    void holdUntilAcknowledged();
    // Handles what arrives until the connect result came (or the time ran
    // out); whether the debugger is there.
    bool awaitConnectResult(int timeoutMs);
    void send(uint32_t type, const DebugMessageBuffer& payload);
    void send(uint32_t type) { send(type, DebugMessageBuffer()); }
    // Type 1 for each property of the focus object that changed.
    void reportFocusProperties();
    // The debugger's named options (names in any letter case): getOption
    // answers with reply 32; setOption remembers the value in the session,
    // applies it and answers with what the option now reads.
    void getOption(const std::string& name);
    void setOption(const std::string& name, const std::string& value);
    void applyOption(const std::string& name, const std::string& value);
    // The option's value as reply 32 carries it ("undefined" for an
    // unknown name).
    std::string optionText(const std::string& name);
    // The player commands of types 0 to 9 (zoom, quality, the root
    // timeline); nothing without a player or before the root movie.
    void handlePlayerCommand(uint32_t type, DebugMessageReader& in);
    // Reply 42: the root movie, the only movie of this player's list.
    void movieInfo(uint16_t index, DebugMessageBuffer& reply);
    // Types 15 and 23: the script list and the debug information are
    // complete.
    void reportEndOfList();
    void reportAllInfoPresent();
    // Reply 40: why and where the player is stopped.
    void breakReason(DebugMessageBuffer& reply);
    // Reply 34: the bytes of the movie of that index; reply 35: the
    // movie's companion debug file (none here).
    void getSwf(uint16_t index, DebugMessageBuffer& reply);
    // Reply 43: the constant pool of the movie's running legacy frame;
    // no legacy code runs, so there is never one (count 0).
    void getConstantPool(uint16_t index, DebugMessageBuffer& reply);
    void getDebugFile(uint16_t index, DebugMessageBuffer& reply);

    CorePlayer* player_;
    DebugSession* session_;
    PlayerDebugger* script_ = nullptr;
    bool resume_ = false;
    bool root_;
    uint32_t id_ = 0;
    DebugInQueue queue_;
    DebugMessageBuffer out_;
    bool connected_ = false;
    bool halted_ = false;
    bool sentSinceHalt_ = false;
    bool squelch_ = true;
    bool breakRequested_ = false;
    bool stopped_ = false;
    uint16_t suspendReason_ = kReasonNone;
    DebugFocusObject focus_;
    // What the debugger sees of a legacy root movie's objects.
    LegacyObjectReports legacy_;
    std::string movieUrl_;
    uint32_t swfVersion_ = 0;
    // Options the debugger set (names in lower case).
    bool breakOnFault_ = false;
    bool inEvaluation_ = false;
    bool enumerateOverride_ = false;
    bool swfLoadMessages_ = false;
    bool notifyOnFailure_ = false;
    bool invokeSetters_ = false;
    bool consoleErrors_ = false;
    bool wideLines_ = false;
    uint32_t messagesHandled_ = 0;
};

}  // namespace tuvo
