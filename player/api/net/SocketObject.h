// The native half of Socket (and the base of SecureSocket's): the checks of
// a connect, the connection (a ScriptSocketCore), the byte order and
// object encoding the reads and writes use, and the events the connection
// becomes ("connect", "socketData", "outputProgress", "close", "ioError").
#pragma once

#include <cstdint>
#include <string>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/net/socket/PlatformSocketCore.h"
#include "vm/builtins/DataReader.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class ScriptSocketCore;
class SecurityContext;
struct NativeClassEntry;

// The errors of the script sockets.
enum SocketErrorId : int32_t {
    kErrorInvalidSocket = 2002,
    kErrorInvalidSocketPort = 2003,
    kErrorLocalWithFileSockets = 2010,
    kErrorSocketError = 2031,
    kErrorSocketSandboxViolation = 2048,
};

class SocketObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    SocketObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) { captureCreationStack(); }
    ~SocketObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- the connect ----
    // The checks of a connect from script (host null or empty: the host of
    // the caller's domain), then startConnect.
    virtual void connect(MethodEnv* env, String* host, int32_t port);
    // A new connection to host:port; retry 1 asks the policy files again
    // after the realm's remembered address failed.
    virtual void startConnect(const std::string& host, int32_t port, int32_t retry);
    // The connection's connect ended (before the events): the TLS form
    // records its result.
    virtual void connectResultReported(ScriptSocketCore* core) { (void)core; }
    // A TLS connection met a self-signed certificate (SelfSignedAnswer).
    virtual int32_t askSelfSignedTrust() { return kSelfSignedNotAsked; }
    // Closes the connection without events.
    void disconnect();
    // The core is being deleted or let go of its owner.
    void coreGone(ScriptSocketCore* core);

    // ---- the connection's events ----
    void onConnect();
    void onSocketData(uint32_t count);
    void onClose();
    void onOutputProgress(uint32_t pending, uint32_t total);
    void onIOError();
    // The configuration disables sockets to the host: "securityError" 2048
    // at once.
    void refusedByConfiguration(const std::string& location);

    ScriptSocketCore* core() const { return core_; }
    // IOError 2002 without a connection.
    ScriptSocketCore* requireCore(MethodEnv* env);
    SecurityContext* connectContext() const { return context_.get(); }
    // Takes a connection a server socket accepted (connected already, no
    // policy check), for the content of the given context.
    void attachAccepted(SecurityContext* context, int descriptor);
    // Closes the connection without its "close" event.
    void closeQuietly();

    // The script's side of the time-out: the failure of the last
    // connection, and whether its connect was answered.
    bool didFailureOccur();
    bool connectAnswered() const { return answered_; }

    int32_t amfNesting = 0;
    uint32_t endian = kBigEndian;
    uint32_t objectEncoding = kObjectEncodingAmf3;
    bool keepNagle = true;
    std::string host;

protected:
    // Makes the connection for startConnect (plain here, TLS in the
    // secure form).
    virtual ScriptSocketCore* makeCore();

private:
    ScriptSocketCore* core_ = nullptr;
    GCMember<SecurityContext> context_;
    const void* requesterTag_ = nullptr;
    bool lastFailure_ = false;
    bool answered_ = false;
};

class SocketClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SocketClass(DispatchTable* vt);
};

void nativeClass_SocketClass(NativeClassEntry& e);

// The UTF-8 text of a string ("" for null).
std::string utf8TextOf(String* s);
// Raises the player error id as an instance of the builtin error class.
[[noreturn]] void raiseSocketError(MethodEnv* env, uint32_t errorClass, int32_t id);

// SecurityError 3205 unless the calling code is in the application or the
// runtime sandbox (server and datagram sockets, socket addresses).
void requireApplicationSandbox(MethodEnv* env);

}  // namespace tuvo
