// Device-font text on the GPU path: a run of text drawn by the device text
// renderer once, in white, into a scratch surface; its coverage copied into
// an 8-bit texture kept with the run's font and text; and the texture drawn
// as a quad tinted by the run's colour. The same run drawn again (same
// font at the same device size, same text, same sub-pixel phase of its
// pen) reuses the texture, in any colour. The textures held never exceed
// the scratch surface's area in total: the least recently drawn runs are
// dropped first to make room.
//
// A cache belongs to one text renderer (a text field) and one GPU renderer,
// as a texture holder of the latter: when the GPU renderer drops its GL
// objects the cache forgets every run, and when the renderer goes the cache
// no longer refers to it. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class GpuRenderer;
class GpuTexture;
struct SCXFORM;

// The font a run is set in as its renderer draws it: two runs of equal
// records and equal text draw equal pixels. The whole name is compared.
struct DeviceFontRecord {
    std::u16string name;
    uint32_t style = 0;       // bold 1, italic 2
    int32_t size = 0;         // device pixels per em, 16.16
    int32_t spacing = 0;      // letter spacing, device pixels 16.16
    bool kerning = false;
    int32_t ascent = 0;       // whole device pixels above the baseline
    int32_t descent = 0;      // below it
    bool operator==(const DeviceFontRecord&) const = default;
};

// What the cache asks of the renderer of device-font runs; everything in
// device pixels.
class DeviceTextRunRenderer {
public:
    virtual ~DeviceTextRunRenderer() = default;
    // The font of the runs that follow.
    virtual DeviceFontRecord currentFont() = 0;
    // The run's advance width.
    virtual double measureRun(const char16_t* text, int32_t length) = 0;
    // Draws the run in colour (0xAARRGGBB) with its pen at (x, baseline)
    // into premultiplied 0xAARRGGBB pixels of width x height, rows of
    // stride words, top row first.
    virtual void renderRun(const char16_t* text, int32_t length, uint32_t color, double x, int32_t baseline,
                           uint32_t* pixels, int32_t width, int32_t height, int32_t stride) = 0;
};

class DeviceTextCache {
public:
    explicit DeviceTextCache(GpuRenderer* renderer);
    ~DeviceTextCache();
    DeviceTextCache(const DeviceTextCache&) = delete;
    DeviceTextCache& operator=(const DeviceTextCache&) = delete;

    // The GPU renderer it draws through; null once that renderer is gone.
    GpuRenderer* renderer() const { return renderer_; }

    // Draws a run of the renderer's current font, its pen at x (device
    // pixels, fractions kept) on the baseline row y, in colour (0xAARRGGBB,
    // straight) under the colour transform, where it lies inside bounds
    // (the text's visible area) and clip (what this draw may touch). The
    // scratch surface is scratchWidth x scratchHeight pixels. False when
    // nothing was drawn.
    bool draw(DeviceTextRunRenderer& runs, int32_t scratchWidth, int32_t scratchHeight, double x, int32_t y,
              const char16_t* text, int32_t length, uint32_t color, const SCXFORM& colorTransform, const SRECT& clip,
              const SRECT& bounds);

    // Forgets every run (the GL objects go; renderer null: it is being
    // destroyed).
    void releaseTexture(GpuRenderer* renderer);

    // What the cache holds and did (tests read them).
    int32_t entryCount() const { return int32_t(entries_.size()); }
    int64_t totalArea() const { return totalArea_; }
    int32_t rendered() const { return rendered_; }
    size_t fontCount() const { return fonts_.size(); }

private:
    class Entry;
    // The cache as a texture holder of the renderer.
    class Holder;
    using EntryList = std::list<std::unique_ptr<Entry>>;

    const DeviceFontRecord* fontRecord(const DeviceFontRecord& font);
    void releaseEntry(EntryList::iterator entry);
    void drawEntry(Entry& entry, const SRECT& destination, uint32_t color, const SRECT& clip);

    GpuRenderer* renderer_;
    std::unique_ptr<Holder> holder_;
    // Font records by first use; entries refer to them.
    std::vector<std::unique_ptr<DeviceFontRecord>> fonts_;
    EntryList entries_;  // most recently drawn first
    int64_t totalArea_ = 0;
    int32_t rendered_ = 0;
    std::vector<uint32_t> scratch_;
    std::vector<uint8_t> coverage_;
};

}  // namespace tuvo
