// Frames of a timeline: ShowFrame, FrameLabel, DoAction, DoInitAction and
// the scene table; the per-frame advance; and goto, play and stop. Going
// forward reads more records; going backward reads the stream again from
// its first record while the display list rebuilds the children.

#include "player/movie/FrameNavigation.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/SceneTable.h"
#include "player/movie/StreamSound.h"
#include "player/movie/TimelineQueues.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

// Walks the subtree depth first. A null node is accepted, so gotoFrame can pass t.node even when
// its seek returned before a root node was placed.
void markSubtreeSkipAdvance(DisplayNode* n) {
    if (!n)
        return;
    // The timeline must point back at this node; a timeline that names another node is left
    // unmarked.
    if (n->timeline && n->timeline->node == n)
        n->timeline->flags |= Timeline::kSkipAdvance;
    for (DisplayNode* c = n->firstChild; c; c = c->nextSibling)
        markSubtreeSkipAdvance(c);
}

void showFrame(Timeline& t) {
    // Comes before the counter moves and before the VM core hears of the new frame, so this work
    // is done when the frame's script is queued.
    processAbcTags(t);
    // Frames count from 0: a rewind sets -1, and the first ShowFrame record read after it gives 0.
    t.currentFrame += 1;
    // A frame entered (not one passed on the way to a goto's target): a
    // frame script for it runs in the frame's queued work.
    if (!t.hasFlag(Timeline::kSeeking) && t.player)
        if (PlayerVMCore* core = t.player->vmCore())
            timelineEnteredFrame(core, &t);
}

// Queues the bytes from the reader's position to the record's end without running them. Frames
// passed during a seek queue nothing, so a goto runs only the actions of its target frame.
void doAction(Timeline& t) {
    SwfMovie* movie = t.root;
    if (t.hasFlag(Timeline::kSeeking) || !movie || movie->contextIsActionScript3())
        return;
    t.player->raz1()->queues[kQueueNormal].enqueue(&t, t.reader.data() + t.reader.position,
                                                   t.reader.end - t.reader.position, movie->securityContext(),
                                                   t.reader.position + t.fileOffset);
}

// Unlike doAction, this has no seeking test: a sprite's init actions are queued even when their
// frame is only passed over. The id is read first, so the queued bytes start just behind it.
void doInitAction(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    CharacterDef* sprite = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    if (!sprite || sprite->kind != kCharSprite || (sprite->payload.sprite.initActionsDone & 1) || !t.player)
        return;
    // A sprite's init actions run once per movie, however often the record
    // is read.
    t.player->raz1()->queues[kQueueInitialize].enqueue(&t, t.reader.data() + t.reader.position,
                                                       t.reader.end - t.reader.position, movie->securityContext(),
                                                       t.reader.position + t.fileOffset);
    sprite->payload.sprite.initActionsDone |= 1;
}

void readSceneData(Timeline& t) {
    if (abcBlocked(t))
        return;
    auto* table = new (t.player->collector(), AllocWithPointers) SceneTable();
    // An entry takes at least one byte, so a count larger than the bytes left in the record cannot
    // be true and fails before the loop starts.
    auto fits = [&](uint32_t count) { return count <= static_cast<uint32_t>(t.reader.end - t.reader.position); };
    uint32_t sceneCount = t.reader.readEncodedU32();
    bool failed = t.reader.error || !fits(sceneCount);
    for (uint32_t i = 0; i < sceneCount && !failed; ++i) {
        uint32_t offset = t.reader.readEncodedU32();
        const char* name = t.reader.readString();
        if (t.reader.error || !name) {
            failed = true;
            break;
        }
        // Offsets must increase and stay within the frames.
        if ((!table->scenes.empty() && offset <= table->scenes.back().frameOffset) ||
            (t.frameCount > 0 && offset >= static_cast<uint32_t>(t.frameCount))) {
            failed = true;
            break;
        }
        // A scene's length is known only once the next one starts. With offsets 0 and 10 in a
        // timeline of 25 frames, the first scene gets 10 frames here and the last gets 25 - 10 =
        // 15 after the loop.
        if (!table->scenes.empty())
            table->scenes.back().frameCount = offset - table->scenes.back().frameOffset;
        table->scenes.push_back({offset, name, 0});
    }
    if (!table->scenes.empty()) {
        uint32_t last = table->scenes.back().frameOffset;
        table->scenes.back().frameCount = t.frameCount > static_cast<int32_t>(last) ? t.frameCount - last : 0;
    }
    if (!failed) {
        uint32_t labelCount = t.reader.readEncodedU32();
        failed = t.reader.error || !fits(labelCount);
        for (uint32_t i = 0; i < labelCount && !failed; ++i) {
            uint32_t frame = t.reader.readEncodedU32();
            const char* name = t.reader.readString();
            if (t.reader.error || !name) {
                failed = true;
                break;
            }
            table->labels.push_back({frame, name});
        }
    }
    // The reader's error is cleared and the failure goes through failContent instead. Scenes read
    // before the bad entry are still stored below.
    if (failed) {
        t.reader.error = 0;
        t.failContent();
    }
    // Without a scene the timeline gets null, even if labels were read.
    t.scenes.set(&t, table->scenes.empty() ? nullptr : table);
}

// A timeline already at or past the target dispatches nothing and returns kTagDone. Otherwise the
// first result other than kTagDone ends the loop and is handed to the caller.
int32_t parseToFrame(Timeline& t, int32_t target) {
    if (t.player->isClosing() || t.player->isShutDown())
        return kTagShuttingDown;
    int32_t result = kTagDone;
    while (t.currentFrame < target) {
        result = dispatchNextTag(t);
        if (result != kTagDone)
            break;
    }
    // Keeps the frame that was being sought when the stream stalled, since currentFrame shows only
    // how far the records reached.
    if (result == kTagWait && t.hasFlag(Timeline::kStalled))
        t.stalledFrame = target;
    return result;
}

// Returns true at once when a node exists, so a second call places nothing.
bool placeRootNode(Timeline& t) {
    SwfMovie* movie = t.root;
    if (t.node)
        return true;
    if (!movie || !t.player)
        return false;
    // The root node of a movie's own timeline.
    CharacterDef* placeholder = movie->newCharacter(kIdRootPlaceholder);
    if (placeholder)
        placeholder->kind = kCharRootPlaceholder;
    else
        placeholder = movie->findCharacter(kIdRootPlaceholder);
    // newCharacter may give nothing; a definition already held under the placeholder id is then
    // used, and only when both fail is there no root node.
    if (!placeholder)
        return false;
    PlaceInfo info;
    info.def = placeholder;
    info.depth = t.level;
    info.flags = PlaceInfo::kHasCharacter;
    if (movie->isActionScript3) {
        info.hasName = true;
        // The counter is raised before use and shared by the player's movies, so from 0 the first
        // name is "root1" and the next "root2".
        info.name = "root" + std::to_string(++movieStateOf(t.player).rootCounter);
    }
    DisplayList* list = t.displayList;
    DisplayNode* made = tuvo::placeObject(t.player, list ? static_cast<DisplayNode*>(list->root) : nullptr, info);
    if (!made)
        return false;
    t.setDisplayNode(made);
    t.flags |= Timeline::kOwnsRootNode;
    if (movie->isActionScript3)
        made->flags |= DisplayNode::kGeneratedName;
    // Together with setDisplayNode above this links node and timeline in both directions, which
    // markSubtreeSkipAdvance relies on.
    made->setTimeline(&t);
    registerTimeline(t.player, &t);
    queueScriptObject(t, made);
    // A sprite's timeline also has a root movie, so the test is for the movie's own timeline.
    if (&t == movie)
        movie->setPendingStartVariables();
    return true;
}

// Advance reads on from the current record with seeking off, so each frame it crosses counts as
// entered. Goto reads up to the frame before the target with kSeeking set, then the target frame
// without it.
int32_t seekFrame(Timeline& t, int32_t target, SeekKind kind) {
    if (t.status != 0)
        return t.status;
    SwfMovie* movie = t.root;
    if (!movie || !t.player)
        return kTagNoMovie;
    if (!movie->headerRead)
        return kTagWait;
    // A frozen timeline reports success without moving, so callers do not treat it as an error.
    if (t.hasFlag(Timeline::kFrozen))
        return kTagDone;
    if (!t.node && !placeRootNode(t))
        return kTagNoRootNode;
    int32_t result;
    if (kind == SeekKind::Advance) {
        result = parseToFrame(t, target);
    } else if (target < t.currentFrame) {
        // Going from frame 7 to 3 starts over at -1, reads frames 0 to 2 as passed, then enters
        // frame 3. The error and end flag of the earlier pass are cleared with the position.
        t.reader.position = t.firstTagPosition;
        t.reader.error = 0;
        t.currentFrame = -1;
        t.frameLabel = nullptr;
        t.flags &= static_cast<uint16_t>(~Timeline::kEndReached);
        DisplayList* list = t.displayList ? static_cast<DisplayList*>(t.displayList) : t.player->displayList();
        // Must come before the first record is dispatched again and be matched by
        // finishTimelineRebuild on the same stack, whatever result the parsing gives.
        if (list)
            list->beginTimelineRebuild(t.node, DisplayList::RebuildStack::Main);
        t.flags |= Timeline::kSeeking | Timeline::kStreamRestart;
        parseToFrame(t, target - 1);
        t.flags &= static_cast<uint16_t>(~Timeline::kSeeking);
        result = parseToFrame(t, target);
        if (list)
            list->finishTimelineRebuild(DisplayList::RebuildStack::Main);
    } else {
        // Forward needs no rebuild, as the present children are still right. With the target equal
        // to the current frame both parses dispatch nothing.
        t.flags |= Timeline::kSeeking | Timeline::kStreamRestart;
        parseToFrame(t, target - 1);
        t.flags &= static_cast<uint16_t>(~Timeline::kSeeking);
        result = parseToFrame(t, target);
    }
    return result;
}

void advanceFrame(Timeline& t, int32_t frames) {
    // The mark is used up here and costs the clip one whole advance, its enter-frame event
    // included.
    if (t.hasFlag(Timeline::kSkipAdvance)) {
        t.flags &= static_cast<uint16_t>(~Timeline::kSkipAdvance);
        return;
    }
    if (t.hasFlag(Timeline::kFrozen))
        return;
    // Sent before the playing test, so a stopped clip gets the event too.
    dispatchClipEvent(t, kClipEnterFrame);
    if (!t.isPlaying())
        return;
    SwfMovie* movie = t.root;
    int32_t target = t.currentFrame + frames;
    // Only a movie's own timeline is held to the frames loaded so far. Standing on frame 4 with
    // framesLoaded 4, a target of 5 becomes 4 and nothing is read.
    if (movie == &t && movie && movie->framesLoaded != SwfMovie::kAllFramesLoaded && target > movie->framesLoaded)
        target = movie->framesLoaded;
    int32_t result = seekFrame(t, target, SeekKind::Advance);
    if (result == kTagEndOfStream) {
        stopStreamSound(t);
        // A stream that ends on frame 0 has nothing to go back to, so it stops even with kLoop
        // set.
        if (t.hasFlag(Timeline::kLoop) && t.currentFrame != 0) {
            // Uses seekFrame because gotoFrame would clear kPlaying and end the loop.
            seekFrame(t, 0, SeekKind::Goto);
        } else {
            t.flags &= static_cast<uint16_t>(~Timeline::kPlaying);
        }
    } else if (result < 0) {
        stopStreamSound(t);
        t.flags &= static_cast<uint16_t>(~Timeline::kPlaying);
    }
}

void gotoFrame(Timeline& t, int32_t frame) {
    // A goto leaves the timeline stopped; whoever wants it to go on must set kPlaying afterwards,
    // as play does.
    t.flags &= static_cast<uint16_t>(~Timeline::kPlaying);
    stopStreamSound(t);
    setEmbeddedMediaPlaying(t, false);
    seekFrame(t, frame < 0 ? 0 : frame, SeekKind::Goto);
    SwfMovie* movie = t.root;
    if (movie && movie->swfVersion() <= 9 && movie->isActionScript3)
        markSubtreeSkipAdvance(t.node);
}

void play(Timeline& t, Timeline::PlayFromEnd fromEnd) {
    t.flags |= Timeline::kStreamRestart;
    // With 10 frames the last is index 9, so the restart applies from currentFrame 9 on.
    if (fromEnd == Timeline::PlayFromEnd::Restart && !t.hasFlag(Timeline::kLoop) && t.currentFrame >= t.frameCount - 1)
        gotoFrame(t, 0);
    // Must follow gotoFrame, which clears this flag.
    t.flags |= Timeline::kPlaying;
    setEmbeddedMediaPlaying(t, true);
}

void stop(Timeline& t) {
    t.flags &= static_cast<uint16_t>(~Timeline::kPlaying);
    stopStreamSound(t);
    setEmbeddedMediaPlaying(t, false);
}

void setEmbeddedMediaPlaying(Timeline& t, bool playMedia) {
    // Video nodes pause and resume their media sources; this player has no
    // media sources on timelines yet.
    (void)playMedia;
}

void gotoRootFrame(CorePlayer* player, int32_t frame) {
    SwfMovie* root = player->mainMovie();
    if (!root)
        return;
    gotoFrame(*root, frame);
    PlayerVMCore* core = player->vmCore();
    // Script is already on the stack, so the queued actions are left in place instead of being run
    // inside it.
    if (core && core->isRunningScript())
        return;
    player->raz1()->processActionQueues(0);
    if (core && root->isActionScript3 && root->swfVersion() >= 10)
        core->executeQueuedActions();
}

}  // namespace tuvo
