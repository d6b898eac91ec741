// The native half of NetStream: the stream engine (NetStreamCore) of a
// stream on the local connection, its client (whose methods the stream's
// data messages call: onMetaData, onCuePoint, onTextData, onPlayStatus...),
// its sound transform, and the status events it dispatches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/net/StreamVideoDisplays.h"
#include "player/net/netstream/NetStreamCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class NetStreamObject final : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    NetStreamObject(DispatchTable* vt, ScriptObject* proto);
    ~NetStreamObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    void bind(MethodEnv* env, bool local);
    VideoDisplaySource* videoDisplaySource() override { return &displays_; }
    NetStreamCore* core() const { return core_.get(); }
    // The object the data messages call: the client, else the stream.
    ScriptValue clientTarget() { return client_.get() ? client_.get()->toValue() : toValue(); }
    ScriptObject* client() const { return client_.get(); }
    void setClient(ScriptObject* c) { client_.set(this, c); }
    ScriptObject* soundTransform() const { return transform_.get(); }
    void setSoundTransform(ScriptObject* t) { transform_.set(this, t); }

    void play(MethodEnv* env, int32_t argc, ScriptValue* args);
    ScriptValue invoke(MethodEnv* env, uint32_t command, int32_t argc, ScriptValue* args);

    // ---- what the engine reports ----
    bool streamStatus(const char* code, const char* level, const std::string& description,
                      const std::string& details);
    void streamData(const MediaMessage& message);
    void streamVideo(const MediaMessage& message);
    void streamComplete();
    void streamSeekPoint(double seconds, double position);

private:
    // Calls the client's handler of that name, if it has one; an error it
    // throws is reported and goes no further.
    void callClient(String* name, int32_t argc, ScriptValue* args);
    void needCore(MethodEnv* env);

    // The engine's view of the object.
    class Events final : public NetStreamCoreClient {
    public:
        explicit Events(NetStreamObject* owner) : owner_(owner) {}
        bool streamStatus(const char* code, const char* level, const std::string& description,
                          const std::string& details) override {
            return owner_->streamStatus(code, level, description, details);
        }
        void streamData(const MediaMessage& message) override { owner_->streamData(message); }
        void streamVideo(const MediaMessage& message) override { owner_->streamVideo(message); }
        void streamComplete() override { owner_->streamComplete(); }
        void streamSeekPoint(double seconds, double position) override { owner_->streamSeekPoint(seconds, position); }

    private:
        NetStreamObject* owner_;
    };

    Events events_;
    StreamVideoDisplays displays_;
    std::unique_ptr<NetStreamCore> core_;
    RCMember<ScriptObject> client_;
    RCMember<ScriptObject> transform_;
    bool local_ = false;
};

class NetStreamClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetStreamClass(DispatchTable* vt);
};

void nativeClass_NetStreamClass(NativeClassEntry& e);

}  // namespace tuvo
