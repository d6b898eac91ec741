// The Sorenson Spark decoder of video in FLV streams and SWF timelines
// (codec 2): one codec handle, made anew when the pictures change size.
//
// When memory runs out (the page heap's status becomes MemoryAbort) the
// decoder gives back its references on the codec's shared tables (the
// dequantization table and the code tables, freed once every decoder and
// encoder has let go); its next picture takes them again, rebuilding them.
// The notice may come on any thread: the references are guarded by the
// decoder's table lock, which is held only around the codec's own calls, and
// a notice that finds it taken is carried out by the decode holding it.
#pragma once

#include <atomic>
#include <mutex>

#include "player/display/VideoDecoder.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

class SorensonVideoDecoder final : public VideoDecoder, public MemoryStatusObserver {
public:
    SorensonVideoDecoder();
    ~SorensonVideoDecoder() override;

    int32_t codecId(int32_t variant) const override { return variant == 0 ? kVideoCodecSorenson : -1; }
    // The tag byte's frame type must not be 0; the picture follows it.
    bool decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use, VideoOutput output) override;
    bool decodeData(DisplayNode* node, const uint8_t* data, uint32_t length) override;
    // A picture of type 0 (intra); true while no handle exists.
    bool isKeyFrame(const uint8_t* data, uint32_t length) override;
    VideoCodecHandle* codecHandle() override { return handle_; }
    bool codecDescription(std::string* out) const override;
    // The handle went with a picture of a size no handle takes.
    bool cannotContinue() const override { return handle_ == nullptr; }
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) override;
    // The shown picture's buffer, kept out of the decoder's reuse until the
    // reference goes: a stream's frame reads it in place.
    std::unique_ptr<HeldPicture> holdPicture() override;

private:
    bool decode(DisplayNode* node, const uint8_t* data, uint32_t length, VideoSurfaceUse use, VideoOutput output);
    // The codec's calls for one picture, under the table lock: the tables
    // taken again when given back, the filter set, the header read, the
    // picture decoded (a handle of the new size when it changes size).
    // Answers false on failure; width and height are the picture's.
    bool decodePicture(const uint8_t* data, uint32_t length, int32_t mode, int32_t* width, int32_t* height);
    // Both under the table lock.
    void releaseTables();
    bool retainTables();

    VideoCodecHandle* handle_ = nullptr;
    std::mutex tableLock_;
    bool holdsClipTable_ = false;  // the dequantization table's reference
    std::atomic<bool> releaseAsked_{false};
    bool observing_ = false;
};

}  // namespace tuvo
