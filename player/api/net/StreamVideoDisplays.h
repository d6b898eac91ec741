// The Video displays a NetStream shows its pictures on. The stream decodes
// in its decoding pipeline and hands the displays the decoded pictures
// (presentFrame with a VideoFrameRecord): every node shows the record
// through a StreamFramePicture of its own, and the displays keep the record
// shown (currentFrame) until the next one replaces it, when the one before
// goes back to its decoder. A display attached meanwhile shows it at once.
// The engine calls detachFromFrames before that decoder or its video output
// goes. The nodes are collected objects: the stream's object marks them
// while they are attached.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/display/VideoDecoder.h"
#include "player/display/VideoDisplaySource.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {

class DisplayNode;
class GC;
class NetStreamCore;
class StageVideoObject;
class StreamFramePicture;
class VideoFrameSink;

class StreamVideoDisplays final : public VideoDisplaySource {
public:
    StreamVideoDisplays() = default;
    ~StreamVideoDisplays() override;
    StreamVideoDisplays(const StreamVideoDisplays&) = delete;
    StreamVideoDisplays& operator=(const StreamVideoDisplays&) = delete;

    void attachDisplay(DisplayNode* node) override;
    void detachDisplay(DisplayNode* node) override;
    int32_t decodedWidth() override { return width_; }
    int32_t decodedHeight() override { return height_; }
    void dropFrame() override;
    void refreshVideoSize() override;
    // The engine whose update decodes the pictures (null: none).
    void setStream(NetStreamCore* stream) {
        stream_ = stream;
        syncTextureTarget();
    }
    // Texture mode follows the displays: the stream's decoders write the
    // pictures into the frames of the first Stage3D video texture among
    // them, and into images as well while a display that is no texture
    // shows the stream too.
    void syncTextureTarget();

    // The first attached display: the stream's Video (null: none).
    DisplayNode* attachedVideo() const { return nodes_.empty() ? nullptr : nodes_.front(); }
    // The attached Video is a StageVideo: its frames go to a platform plane.
    bool acceleratedOutput() const { return acceleratedOutput_; }
    // The display shows nothing of the stream any more (its picture goes, a
    // StageVideo's stage is drawn again).
    void clearDisplay(DisplayNode* node);
    // Every display lets go of the stream and shows nothing of it.
    void detachAll() {
        while (!nodes_.empty())
            detachDisplay(nodes_.back());
    }
    // The first StageVideo among the displays (null: none).
    StageVideoObject* stageVideo() const;
    // The hidden node of that StageVideo, on which the native video road
    // shows (null: none).
    DisplayNode* nativeVideoNode() const;
    // The first Stage3D video texture's sink among the displays (null:
    // none).
    VideoFrameSink* videoTexture() const;
    // A decoded picture whose time has come, from the decoder's getFrame:
    // shown on every display, kept as the current frame, and the record
    // shown before given back to its decoder (null: to the stage that made
    // it). The record is taken (it comes back empty; one without a picture
    // goes straight back). True when a display showed it.
    bool presentFrame(StreamDecoder* decoder, VideoFrameRecord& record);
    // The record shown, if any, goes back to its decoder; the displays
    // that still read its picture keep a copy of it (a stream keeps its
    // last picture until cleared).
    void detachFromFrames();
    const VideoFrameRecord& currentFrame() const { return currentFrame_; }
    // The same as the engine's client answers them.
    std::pair<int32_t, int32_t> streamPresentFrame(StreamDecoder* decoder, VideoFrameRecord& record) {
        if (!presentFrame(decoder, record))
            return {0, 0};
        return {decodedWidth(), decodedHeight()};
    }
    // The deblocking setting of the attached Video, for the stream's
    // decoder: its level (Video.deblocking) in bits 1 to 3, as its
    // definition's flags hold it; 0 without one.
    int32_t deblocking() const;
    // Whether scripts may read the pictures (BitmapData.draw): each
    // display's picture is marked.
    void setReadable(bool readable);
    // The displays that showed a picture since the last call and have a
    // render state to tell (their first picture, a new size) dispatch
    // "renderState" on their Video; a listener may detach any of them.
    void announceRenderStates();
    // The stream stops: the displays keep their last picture (the record
    // goes back to its decoder).
    void reset();
    void trace(GC* gc) const;
    // The object goes: the nodes may have gone before it (the record
    // shown goes back to its decoder without them; a picture still shown
    // keeps a copy of it).
    void forget();
    // A picture these displays made goes (its node dropped it or went).
    void pictureGone(StreamFramePicture* picture);

private:
    // The node shows its decoder's new picture, the record's (a texture
    // display shows the record's texture frame when it is its own).
    void noteShown(DisplayNode* node, VideoDecoder* decoder, const VideoFrameRecord& record);
    // The picture the node shows the records on; a node without one gets
    // one (Make) or answers null (Skip).
    enum class MissingPicture : uint8_t { Skip, Make };
    StreamFramePicture* framePicture(DisplayNode* node, MissingPicture missing);

    NetStreamCore* stream_ = nullptr;
    std::vector<DisplayNode*> nodes_;
    // The displays that decoded a picture since announceRenderStates.
    std::vector<DisplayNode*> shown_;
    bool readable_ = true;
    bool acceleratedOutput_ = false;
    // The kind of display the stream's decoders serve: the attached Video
    // when it was attached last (a StageVideo's plane, a Stage3D video
    // texture's hidden node, else the stage).
    bool builtAccelerated_ = false;
    bool builtForTexture_ = false;
    int32_t width_ = 0, height_ = 0;
    // The decoded picture shown, and the decoder it goes back to (a
    // reference of the displays' own while a record is held).
    VideoFrameRecord currentFrame_;
    StreamDecoder* frameDecoder_ = nullptr;
    std::string frameDescription_;
    // Each node's picture of the records, by the picture's serial (a node
    // whose media source is another has none).
    struct FramePictureOf {
        DisplayNode* node;
        uint64_t serial;
    };
    std::vector<FramePictureOf> framePictures_;
    // Every picture made here that still lives, whoever shows it: the
    // ones that read the current record keep a copy before it goes back,
    // without asking their nodes, which may have been collected.
    std::vector<StreamFramePicture*> livePictures_;
};

}  // namespace tuvo
