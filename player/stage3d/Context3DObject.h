// The native half of Context3D: it owns the device a Stage3D made for it
// (the GL device, or the null device once disposed) and turns the device's
// failures into script errors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/stage3d/VideoTextureBinding.h"
#include "player/stage3d/gl/Context3DDevice.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

struct NativeClassEntry;

class Context3DObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    Context3DObject(DispatchTable* vt, ScriptObject* proto);
    ~Context3DObject() override;

    Context3DDevice& device() { return *device_; }
    bool disposed() const { return disposed_; }
    void setDevice(std::unique_ptr<Context3DDevice> device) { device_ = std::move(device); }
    // The device goes; the null device takes its place. The video
    // textures' sources are detached first.
    void dispose();
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- video textures ----
    // A new video texture's binding (its hidden node made here).
    VideoTextureBinding* bindVideoTexture(uint32_t id, EventDispatcherObject* texture);
    VideoTextureBinding* videoTexture(uint32_t id) const;
    // The texture's source is detached and its binding goes (freed later:
    // a listener of the binding's own events may be what disposes it).
    void releaseVideoTexture(uint32_t id);

private:
    void releaseVideoTextures();

    std::unique_ptr<Context3DDevice> device_;
    bool disposed_ = false;
    std::vector<std::unique_ptr<VideoTextureBinding>> videoTextures_;
    std::vector<std::unique_ptr<VideoTextureBinding>> retiredVideoTextures_;
};

class Context3DClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit Context3DClass(DispatchTable* vt);
};

void nativeClass_Context3DClass(NativeClassEntry& e);

}  // namespace tuvo
