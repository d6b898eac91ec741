// Frames of a timeline: ShowFrame, FrameLabel, DoAction, DoInitAction and
// the scene table; the per-frame advance; and goto, play and stop. Going
// forward reads more records; going backward reads the stream again from
// its first record while the display list rebuilds the children.

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/SceneTable.h"
#include "player/movie/StreamSound.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

void Timeline::showFrame() {
    processAbcTags();
    currentFrame += 1;
    // A frame entered (not one passed on the way to a goto's target): a
    // frame script for it runs in the frame's queued work.
    if (!hasFlag(kSeeking) && player)
        if (PlayerVMCore* core = player->vmCore())
            core->timelineEnteredFrame(this);
}

void Timeline::doAction() {
    SwfMovie* movie = root;
    if (hasFlag(kSeeking) || !movie || movie->contextIsActionScript3())
        return;
    player->raz1()->queues[kQueueNormal].enqueue(this, reader.data() + reader.position, reader.end - reader.position,
                                                 movie->securityContext(), reader.position + fileOffset);
}

void Timeline::doInitAction() {
    SwfMovie* movie = root;
    uint16_t id = static_cast<uint16_t>(reader.readU16());
    CharacterDef* sprite = movie && !reader.error ? movie->findCharacter(id) : nullptr;
    if (!sprite || sprite->kind != kCharSprite || (sprite->payload.sprite.initActionsDone & 1) || !player)
        return;
    // A sprite's init actions run once per movie, however often the record
    // is read.
    player->raz1()->queues[kQueueInitialize].enqueue(this, reader.data() + reader.position,
                                                     reader.end - reader.position, movie->securityContext(),
                                                     reader.position + fileOffset);
    sprite->payload.sprite.initActionsDone |= 1;
}

void Timeline::readSceneData() {
    if (abcBlocked())
        return;
    auto* table = new (player->collector(), AllocWithPointers) SceneTable();
    auto fits = [&](uint32_t count) { return count <= static_cast<uint32_t>(reader.end - reader.position); };
    uint32_t sceneCount = reader.readEncodedU32();
    bool failed = reader.error || !fits(sceneCount);
    for (uint32_t i = 0; i < sceneCount && !failed; ++i) {
        uint32_t offset = reader.readEncodedU32();
        const char* name = reader.readString();
        if (reader.error || !name) {
            failed = true;
            break;
        }
        // Offsets must increase and stay within the frames.
        if ((!table->scenes.empty() && offset <= table->scenes.back().frameOffset) ||
            (frameCount > 0 && offset >= static_cast<uint32_t>(frameCount))) {
            failed = true;
            break;
        }
        if (!table->scenes.empty())
            table->scenes.back().frameCount = offset - table->scenes.back().frameOffset;
        table->scenes.push_back({offset, name, 0});
    }
    if (!table->scenes.empty()) {
        uint32_t last = table->scenes.back().frameOffset;
        table->scenes.back().frameCount = frameCount > static_cast<int32_t>(last) ? frameCount - last : 0;
    }
    if (!failed) {
        uint32_t labelCount = reader.readEncodedU32();
        failed = reader.error || !fits(labelCount);
        for (uint32_t i = 0; i < labelCount && !failed; ++i) {
            uint32_t frame = reader.readEncodedU32();
            const char* name = reader.readString();
            if (reader.error || !name) {
                failed = true;
                break;
            }
            table->labels.push_back({frame, name});
        }
    }
    if (failed) {
        reader.error = 0;
        failContent();
    }
    scenes.set(this, table->scenes.empty() ? nullptr : table);
}

int32_t Timeline::parseToFrame(int32_t target) {
    if (player->isClosing() || player->isShutDown())
        return kTagShuttingDown;
    int32_t result = kTagDone;
    while (currentFrame < target) {
        result = dispatchNextTag();
        if (result != kTagDone)
            break;
    }
    if (result == kTagWait && hasFlag(kStalled))
        stalledFrame = target;
    return result;
}

bool Timeline::placeRootNode() {
    SwfMovie* movie = root;
    if (node)
        return true;
    if (!movie || !player)
        return false;
    // The root node of a movie's own timeline.
    CharacterDef* placeholder = movie->newCharacter(kIdRootPlaceholder);
    if (placeholder)
        placeholder->kind = kCharRootPlaceholder;
    else
        placeholder = movie->findCharacter(kIdRootPlaceholder);
    if (!placeholder)
        return false;
    PlaceInfo info;
    info.def = placeholder;
    info.depth = level;
    info.flags = PlaceInfo::kHasCharacter;
    if (movie->isActionScript3) {
        info.hasName = true;
        info.name = "root" + std::to_string(++movieStateOf(player).rootCounter);
    }
    DisplayList* list = displayList;
    DisplayNode* made = tuvo::placeObject(player, list ? static_cast<DisplayNode*>(list->root) : nullptr, info);
    if (!made)
        return false;
    setDisplayNode(made);
    flags |= kOwnsRootNode;
    if (movie->isActionScript3)
        made->flags |= DisplayNode::kGeneratedName;
    made->setTimeline(this);
    registerTimeline(player, this);
    queueScriptObject(*this, made);
    if (this == movie)
        movie->setPendingStartVariables();
    return true;
}

int32_t Timeline::seekFrame(int32_t target, SeekKind kind) {
    if (status != 0)
        return status;
    SwfMovie* movie = root;
    if (!movie || !player)
        return kTagNoMovie;
    if (!movie->headerRead)
        return kTagWait;
    if (hasFlag(kFrozen))
        return kTagDone;
    if (!node && !placeRootNode())
        return kTagNoRootNode;
    int32_t result;
    if (kind == SeekKind::Advance) {
        result = parseToFrame(target);
    } else if (target < currentFrame) {
        reader.position = firstTagPosition;
        reader.error = 0;
        currentFrame = -1;
        frameLabel = nullptr;
        flags &= static_cast<uint16_t>(~kEndReached);
        DisplayList* list = displayList ? static_cast<DisplayList*>(displayList) : player->displayList();
        if (list)
            list->beginTimelineRebuild(node, DisplayList::RebuildStack::Main);
        flags |= kSeeking | kStreamRestart;
        parseToFrame(target - 1);
        flags &= static_cast<uint16_t>(~kSeeking);
        result = parseToFrame(target);
        if (list)
            list->finishTimelineRebuild(DisplayList::RebuildStack::Main);
    } else {
        flags |= kSeeking | kStreamRestart;
        parseToFrame(target - 1);
        flags &= static_cast<uint16_t>(~kSeeking);
        result = parseToFrame(target);
    }
    return result;
}

void Timeline::advanceFrame(int32_t frames) {
    if (hasFlag(kSkipAdvance)) {
        flags &= static_cast<uint16_t>(~kSkipAdvance);
        return;
    }
    if (hasFlag(kFrozen))
        return;
    dispatchClipEvent(kClipEnterFrame);
    if (!isPlaying())
        return;
    SwfMovie* movie = root;
    int32_t target = currentFrame + frames;
    if (movie == this && movie && movie->framesLoaded != SwfMovie::kAllFramesLoaded && target > movie->framesLoaded)
        target = movie->framesLoaded;
    int32_t result = seekFrame(target, SeekKind::Advance);
    if (result == kTagEndOfStream) {
        stopStreamSound();
        if (hasFlag(kLoop) && currentFrame != 0) {
            seekFrame(0, SeekKind::Goto);
        } else {
            flags &= static_cast<uint16_t>(~kPlaying);
        }
    } else if (result < 0) {
        stopStreamSound();
        flags &= static_cast<uint16_t>(~kPlaying);
    }
}

void Timeline::gotoFrame(int32_t frame) {
    flags &= static_cast<uint16_t>(~kPlaying);
    stopStreamSound();
    setEmbeddedMediaPlaying(false);
    seekFrame(frame < 0 ? 0 : frame, SeekKind::Goto);
    SwfMovie* movie = root;
    if (movie && movie->swfVersion() <= 9 && movie->isActionScript3)
        markSubtreeSkipAdvance(node);
}

void Timeline::play(PlayFromEnd fromEnd) {
    flags |= kStreamRestart;
    if (fromEnd == PlayFromEnd::Restart && !hasFlag(kLoop) && currentFrame >= frameCount - 1)
        gotoFrame(0);
    flags |= kPlaying;
    setEmbeddedMediaPlaying(true);
}

void Timeline::stop() {
    flags &= static_cast<uint16_t>(~kPlaying);
    stopStreamSound();
    setEmbeddedMediaPlaying(false);
}

void Timeline::setEmbeddedMediaPlaying(bool playMedia) {
    // Video nodes pause and resume their media sources; this player has no
    // media sources on timelines yet.
    (void)playMedia;
}

void Timeline::markSubtreeSkipAdvance(DisplayNode* n) {
    if (!n)
        return;
    if (n->timeline && n->timeline->node == n)
        n->timeline->flags |= kSkipAdvance;
    for (DisplayNode* c = n->firstChild; c; c = c->nextSibling)
        markSubtreeSkipAdvance(c);
}

void gotoRootFrame(CorePlayer* player, int32_t frame) {
    SwfMovie* root = player->mainMovie();
    if (!root)
        return;
    root->gotoFrame(frame);
    PlayerVMCore* core = player->vmCore();
    if (core && core->isRunningScript())
        return;
    player->raz1()->processActionQueues(0);
    if (core && root->isActionScript3 && root->swfVersion() >= 10)
        core->executeQueuedActions();
}

}  // namespace tuvo
