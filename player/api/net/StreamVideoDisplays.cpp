#include "player/api/net/StreamVideoDisplays.h"

#include <algorithm>

#include "player/api/media/StageVideoObject.h"
#include "player/api/net/StreamFramePicture.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/display/VideoFrameSink.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/decoder/StreamVideoDecoder.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

// A record back to its decoder; without one, to the stage that made it
// (the record holds a reference on it).
void giveBack(StreamDecoder* decoder, VideoFrameRecord& record) {
    if (decoder) {
        decoder->releaseFrame(record);
    } else if (StreamVideoDecoder* stage = record.stage) {
        stage->releaseFrame(record);
        stage->release();
    }
    record = VideoFrameRecord{};
}

}  // namespace

StreamVideoDisplays::~StreamVideoDisplays() { forget(); }

void StreamVideoDisplays::attachDisplay(DisplayNode* node) {
    if (!node || std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end())
        return;
    nodes_.push_back(node);
    acceleratedOutput_ = stageVideoOfPlaceholder(attachedVideo()) != nullptr;
    if (currentFrame_.holdsFrame()) {
        // The picture the stream shows now is shown on the new display at
        // once.
        if (StreamFramePicture* picture = framePicture(node, MissingPicture::Make);
            picture && picture->show(node, currentFrame_, frameDescription_))
            noteShown(node, picture, currentFrame_);
    }
    syncTextureTarget();
    // On the native road the platform's player shows its picture on the
    // new display at once.
    if (stream_)
        if (NativeStreamPlayer* native = stream_->nativePlayer())
            native->presentOn(node);
    // A stream shown on another kind of display than the one its decoders
    // were built for (a platform plane, a Stage3D texture, the stage) has
    // them built again, from the next key frame; the new display shows
    // the picture above until then.
    bool texture = videoFrameSinkOf(attachedVideo()) != nullptr;
    if (node == attachedVideo() && (acceleratedOutput_ != builtAccelerated_ || texture != builtForTexture_)) {
        builtAccelerated_ = acceleratedOutput_;
        builtForTexture_ = texture;
        if (stream_)
            stream_->restartAtKeyFrame();
    }
}

void StreamVideoDisplays::clearDisplay(DisplayNode* node) {
    framePictures_.erase(std::remove_if(framePictures_.begin(), framePictures_.end(),
                                        [&](const FramePictureOf& p) { return p.node == node; }),
                         framePictures_.end());
    node->setMediaSource(nullptr);
    node->markDirty(DisplayNode::kDirty);
    if (StageVideoObject* v = stageVideoOfPlaceholder(node))
        v->invalidateStage();
}

void StreamVideoDisplays::setReadable(bool readable) {
    readable_ = readable;
    for (DisplayNode* node : nodes_)
        if (VideoDecoder* decoder = node->mediaSource())
            decoder->setPicturesSealed(!readable);
}

void StreamVideoDisplays::detachDisplay(DisplayNode* node) {
    auto it = std::find(nodes_.begin(), nodes_.end(), node);
    if (it == nodes_.end())
        return;
    nodes_.erase(it);
    shown_.erase(std::remove(shown_.begin(), shown_.end(), node), shown_.end());
    acceleratedOutput_ = stageVideoOfPlaceholder(attachedVideo()) != nullptr;
    clearDisplay(node);
    syncTextureTarget();
}

void StreamVideoDisplays::syncTextureTarget() {
    if (!stream_)
        return;
    std::weak_ptr<VideoTextureProvider> provider;
    bool imagesToo = false;
    for (DisplayNode* node : nodes_) {
        VideoFrameSink* sink = videoFrameSinkOf(node);
        if (!sink)
            imagesToo = true;
        else if (provider.expired())
            provider = sink->textureProvider();
    }
    stream_->textureTarget()->set(provider, imagesToo);
}

StageVideoObject* StreamVideoDisplays::stageVideo() const {
    for (DisplayNode* node : nodes_)
        if (StageVideoObject* v = stageVideoOfPlaceholder(node))
            return v;
    return nullptr;
}

DisplayNode* StreamVideoDisplays::nativeVideoNode() const {
    for (DisplayNode* node : nodes_)
        if (stageVideoOfPlaceholder(node))
            return node;
    return nullptr;
}

VideoFrameSink* StreamVideoDisplays::videoTexture() const {
    for (DisplayNode* node : nodes_)
        if (VideoFrameSink* sink = videoFrameSinkOf(node))
            return sink;
    return nullptr;
}

void StreamVideoDisplays::announceRenderStates() {
    std::vector<DisplayNode*> shown;
    shown.swap(shown_);
    for (DisplayNode* node : shown) {
        // Still attached: a listener before may have detached it.
        if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end())
            continue;
        if (VideoDecoder* decoder = node->mediaSource())
            decoder->announceRenderState(node);
        // A hidden node's receiver hears of the shown picture after its
        // render state; the listener of either may have detached it.
        if (VideoFrameSink* sink = videoFrameSinkOf(node))
            if (std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end())
                sink->notifyFrameReady(VideoFrameOrigin::Stream);
    }
}

void StreamVideoDisplays::refreshVideoSize() {
    if (stream_)
        stream_->refreshVideoSize();
}

void StreamVideoDisplays::dropFrame() {
    for (DisplayNode* node : nodes_) {
        if (framePicture(node, MissingPicture::Skip)) {
            // The next record shows on a new picture.
            clearDisplay(node);
            continue;
        }
        node->setMediaSource(nullptr);
    }
}

StreamFramePicture* StreamVideoDisplays::framePicture(DisplayNode* node, MissingPicture missing) {
    for (const FramePictureOf& p : framePictures_) {
        if (p.node != node)
            continue;
        VideoDecoder* source = node->mediaSource();
        if (source && source->serial() == p.serial)
            return static_cast<StreamFramePicture*>(source);
        break;
    }
    framePictures_.erase(std::remove_if(framePictures_.begin(), framePictures_.end(),
                                        [&](const FramePictureOf& p) { return p.node == node; }),
                         framePictures_.end());
    if (missing == MissingPicture::Skip)
        return nullptr;
    auto* picture = new StreamFramePicture(this);
    livePictures_.push_back(picture);
    picture->setPicturesSealed(!readable_);
    node->setMediaSource(picture);
    framePictures_.push_back({node, picture->serial()});
    return picture;
}

bool StreamVideoDisplays::presentFrame(StreamDecoder* decoder, VideoFrameRecord& record) {
    if (!record.holdsFrame()) {
        giveBack(decoder, record);
        return false;
    }
    std::string description;
    if (record.stage)
        record.stage->codecDescription(description);
    bool shown = false;
    for (DisplayNode* node : nodes_) {
        StreamFramePicture* picture = framePicture(node, MissingPicture::Make);
        if (picture && picture->show(node, record, description)) {
            shown = true;
            noteShown(node, picture, record);
        }
    }
    // A texture display made again (after a graphics loss) takes the
    // pictures decoded from now on.
    syncTextureTarget();
    // The displays read the new record now: the one before goes back.
    detachFromFrames();
    currentFrame_ = record;
    record = VideoFrameRecord{};
    frameDescription_ = std::move(description);
    frameDecoder_ = decoder;
    if (frameDecoder_)
        frameDecoder_->addRef();
    return shown;
}

void StreamVideoDisplays::detachFromFrames() {
    // A picture that did not take the newer record still reads this one's
    // planes: it keeps a copy of them. That holds for every picture alive,
    // attached or not: a node outlives its stream's displays.
    for (StreamFramePicture* picture : livePictures_)
        if (picture->reads(currentFrame_.image))
            picture->keepCopy();
    StreamDecoder* decoder = frameDecoder_;
    frameDecoder_ = nullptr;
    giveBack(decoder, currentFrame_);
    if (decoder)
        decoder->release();
}

int32_t StreamVideoDisplays::deblocking() const {
    DisplayNode* video = attachedVideo();
    const CharacterDef* def = video ? video->def : nullptr;
    return def && def->kind == kCharVideo ? def->payload.video.videoFlags & 0x0e : 0;
}

void StreamVideoDisplays::forget() {
    nodes_.clear();
    shown_.clear();
    framePictures_.clear();
    stream_ = nullptr;
    detachFromFrames();
    // The pictures stay their nodes' (each with its own copy now).
    for (StreamFramePicture* picture : livePictures_)
        picture->forgetOwner();
    livePictures_.clear();
}

void StreamVideoDisplays::pictureGone(StreamFramePicture* picture) {
    livePictures_.erase(std::remove(livePictures_.begin(), livePictures_.end(), picture), livePictures_.end());
}

void StreamVideoDisplays::noteShown(DisplayNode* node, VideoDecoder* decoder, const VideoFrameRecord& record) {
    // A new size is a new render state (the first picture has one of its
    // own).
    if (width_ > 0 && (decoder->videoWidth() != width_ || decoder->videoHeight() != height_))
        decoder->noteRenderStateChanged();
    if (std::find(shown_.begin(), shown_.end(), node) == shown_.end())
        shown_.push_back(node);
    width_ = decoder->videoWidth();
    height_ = decoder->videoHeight();
    // A picture that tells what it changed repaints only that, where the
    // node stays as it was, on a stage drawn in software (the GPU renderer
    // uploads and draws the picture whole).
    DisplayList* list = node->getDisplayList();
    bool partial = record.image && record.image->changes() && list && !list->gpuDisplay;
    node->markDirty(partial ? DisplayNode::kBitmapPixelsChanged : DisplayNode::kDirty);
    if (VideoFrameSink* sink = videoFrameSinkOf(node))
        if (!record.texture || !sink->textureDecoded(node, decoder, record.textureProvider.get(), record.texture))
            sink->pictureDecoded(node, decoder);
}

void StreamVideoDisplays::reset() {
    detachFromFrames();
}

void StreamVideoDisplays::trace(GC* gc) const {
    for (DisplayNode* node : nodes_)
        gc->markObject(node);
}

}  // namespace tuvo
