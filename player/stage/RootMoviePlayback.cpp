/*
 * Loads a root movie from its bytes and, once the load has succeeded, gives the player a content
 * object for its frame loop to drive. The loading functions prepare the display list and the
 * stage's script object, push the bytes through the movie with a temporary listener attached, and
 * check the outcome before the playback object exists. After that the frame methods work on the
 * player's display list and script core, and skip their work when the one they need is absent.
 * Drawing fills one picture, which capture and change requests read.
 */
#include "player/api/display/TimelineObjects.h"
#include "player/stage/RootMoviePlayback.h"
#include "player/core/PlatformFactory.h"
#include "player/legacy/Raz1PlayerState.h"

#include <string>
#include <vector>

#include "player/api/display/FrameLabelObject.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"
#include "player/base/FloorHook.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/MovieStatistics.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/PreloadedMovies.h"
#include "player/movie/StreamSound.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/stage/ScriptInputEvents.h"
#include "player/stage/StageHost.h"
#include "player/stage/StagePicture.h"
#include "player/stage/StageRender.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

RootMoviePlayback::RootMoviePlayback(CorePlayer* player, SwfMovie* movie)
    : RootRegion(player->collector()), player_(player), movie_(movie) {
    // Without a display list no host is made and stage_ stays null, so the other methods test it
    // before use. The player learns of the host twice, as its input and as its main stage host,
    // and the destructor has to undo both.
    if (DisplayList* list = player->displayList()) {
        stage_.reset(new StageHost(player, list));
        stage_->setWindow(player->platform().createStageWindow());
        stage_->setEventSink(scriptInputEvents());
        player->setInput(stage_.get());
        setMainStageHost(player, stage_.get());
    }
}

RootMoviePlayback::~RootMoviePlayback() {
    // Each registration is cleared only while it still names this host. playRootMovieBytes builds
    // a new playback before the player adopts it, so when an older one is destroyed afterwards the
    // player already points to the newer host, which must keep its input.
    if (stage_ && player_->input() == stage_.get())
        player_->setInput(nullptr);
    if (stage_ && player_->mainStageHost() == stage_.get())
        setMainStageHost(player_, nullptr);
}

void RootMoviePlayback::trackButtons() {
    if (stage_)
        stage_->trackPointer();
}

void RootMoviePlayback::advanceTimelines() {
    DisplayList* list = player_->displayList();
    if (!list)
        return;
    // A copy: a timeline may register or leave others while it advances.
    std::vector<Timeline*> timelines = list->timelines();
    // The test reads i before lowering it, so three timelines are visited as 2, 1, 0 and an empty
    // list is not entered. A timeline that the stream sound holds back is passed over in this
    // call.
    for (size_t i = timelines.size(); i-- > 0;)
        if (!heldByStreamSound(*timelines[i], syncTimeline_))
            advanceFrame(*timelines[i], 1);
}

// The address of syncTimeline_ goes in so that the pacing can record the timeline it follows;
// advanceTimelines then hands that record to heldByStreamSound.
bool RootMoviePlayback::paceByStreamSound(StreamSoundPace& pace) {
    return streamSoundPace(player_, pace, &syncTimeline_);
}

void RootMoviePlayback::broadcastFrame(FrameBroadcast kind) {
    FrameBroadcastLists* lists = FrameBroadcastLists::of(player_->displayList());
    if (!lists)
        return;
    // A label hears "frameLabel" only while its clip stands on its frame.
    if (kind == FrameBroadcast::FrameLabel)
        lists->broadcast(kind, &FrameLabelObject::acceptsBroadcast, nullptr);
    else
        lists->broadcast(kind);
}

// Works through the Construct queue alone. Frame scripts sit in a queue of their own, which
// runFrameScripts takes.
void RootMoviePlayback::constructPlacedObjects() {
    if (PlayerVMCore* core = player_->vmCore())
        processFrameQueue(core, FrameQueue::Construct);
}

void RootMoviePlayback::dispatchThrottle(PlayerStringIndex state, double frameRate) {
    if (FrameBroadcastLists* lists = FrameBroadcastLists::of(player_->displayList()))
        lists->broadcastThrottle(state, frameRate);
}

void RootMoviePlayback::dispatchActivate(bool active) {
    if (FrameBroadcastLists* lists = FrameBroadcastLists::of(player_->displayList()))
        lists->broadcast(active ? FrameBroadcast::Activate : FrameBroadcast::Deactivate);
}

void RootMoviePlayback::runFrameScripts() {
    if (PlayerVMCore* core = player_->vmCore())
        processFrameQueue(core, FrameQueue::FrameScripts);
}

void RootMoviePlayback::announceRootLoad() { announceRootMovieLoad(player_, movie_, loadNotices_); }

ScriptObject* RootMoviePlayback::documentObject() const {
    DisplayNode* root = movie_->node;
    return root ? static_cast<ScriptObject*>(root->scriptObject.get()) : nullptr;
}

void RootMoviePlayback::drawAllStages() {
    // The window's size once the shell gave one, else the movie's.
    int32_t w = stage_ ? stage_->windowWidth() : 0, h = stage_ ? stage_->windowHeight() : 0;
    // One unusable dimension discards both: a window of 800 by 0 gives the movie's own width and
    // height, not a mix of the two.
    if (w <= 0 || h <= 0) {
        w = movie_->stageWidth;
        h = movie_->stageHeight;
    }
    // The last resort for a movie without a positive stage size, so that the drawing still gets an
    // area.
    if (w <= 0 || h <= 0) {
        w = 550;
        h = 400;
    }
    DisplayList* list = player_->displayList();
    PlayerVMCore* core = player_->vmCore();
    // The render event goes out before the painting, so that what its listeners change can still
    // appear in this picture.
    if (core && stage_)
        broadcastRender(core, stage_.get());
    if (list)
        picture_.draw(list, movie_->frameRect, w, h, stage_.get());
    // The layout gave the stage the size scripts see.
    if (core && stage_ && list && stage_->takeStageSizeChange(list->stageWidth, list->stageHeight)) {
        // Reached only after a draw, when the host reports that the list's stage size has changed.
        // Handlers thus run after the painting, and what they rearrange needs a later draw to
        // show.
        broadcastResize(core, stage_.get());
        broadcastLegacyEvent(player_, "Stage", "onResize");
    }
}

bool RootMoviePlayback::captureStage(PixelFrame& out) {
    // A width of zero means nothing has been painted yet. Later calls return the picture last
    // painted without drawing again. The drawing done here can run script, because it sends the
    // render and resize events.
    if (picture_.picture().width <= 0)
        drawAllStages();
    // Without a stage the shell shows its own blank picture.
    if (picture_.picture().width <= 0)
        return false;
    out = picture_.picture();
    return true;
}

const PixelFrame* RootMoviePlayback::takeStageChanges(SRECT* changed) {
    if (picture_.picture().width <= 0)
        drawAllStages();
    // The result points at the picture held by picture_, not at a frame the caller owns, and is
    // null when even the draw above produced nothing.
    const PixelFrame& picture = picture_.takeChanges(changed);
    return picture.width > 0 ? &picture : nullptr;
}

namespace {

// What a load reported.
class LoadOutcome final : public MovieLoadListener {
public:
    void loadError(int32_t errorId, const char* text) override {
        // Each report starts the text anew, so the last error wins. Number 12 with the text "bad"
        // gives "the movie could not be loaded: Error #12: bad"; null or empty text leaves out the
        // last part.
        error = "the movie could not be loaded: Error #" + std::to_string(errorId);
        if (text && *text)
            error += std::string(": ") + text;
    }
    std::string error;
};

}  // namespace

void RootMoviePlayback::describeMovie(MovieFacts& facts) {
    int32_t w = 0, h = 0;
    // When the movie cannot give its frame size, the width and height already in facts stay as
    // they were.
    if (movie_->frameSizeInPixels(&w, &h)) {
        facts.width = w;
        facts.height = h;
    }
    facts.script3 = movie_->isActionScript3;
    facts.gpu = false;  // the stage is drawn in software
}

void RootMoviePlayback::resetGpuRenderer() {
    if (DisplaySurface* display = picture_.surface())
        display->resetGpuRenderer();
}

bool playRootMovieBytes(CorePlayer* player, const uint8_t* bytes, size_t length, const char* url, std::string* error) {
    AppRuntime* host = player->host();
    SwfMovie* movie = host ? host->rootMovie() : nullptr;
    if (!movie) {
        *error = "the player has no root movie";
        return false;
    }
    // The configuration's preloaded movies come first.
    preloadSwfs(player);
    // The URL and the security context must be in place before the call below, which expects both.
    // A context the movie already has is kept.
    movie->setUrl(url);
    if (!movie->securityContext())
        movie->setSecurityContext(host->createMovieSecurityContext(url));
    return playRootMovieBytes(player, movie, bytes, length, url, error);
}

bool playRootMovieBytes(CorePlayer* player, SwfMovie* movie, const uint8_t* bytes, size_t length, const char* url,
                        std::string* error) {
    // A list already on the player is reused with its layout untouched.
    if (!player->displayList()) {
        auto* stage = new (player->collector(), AllocWithPointers) DisplayNode();
        auto* list = new (player->collector(), AllocWithPointers) DisplayList(player, stage);
        setSoftwareStageLayout(list);
        player->setDisplayList(list);
    }
    // The stage's own object, owned by the content that made it.
    if (PlayerVMCore* core = player->vmCore())
        createStageObject(core, player->displayList()->root, movie);
    // The list has to be attached before any bytes arrive, because the first frame can place
    // objects while the movie is still loading.
    movie->setDisplayList(player->displayList());
    LoadOutcome outcome;
    movie->setListener(&outcome);
    movie->dataReceived(bytes, int64_t(length));
    movie->endOfData();
    movie->loadComplete(true);
    // The listener is a local object, so it is detached here, ahead of every return that follows;
    // otherwise the movie would keep a dangling pointer.
    movie->setListener(nullptr);
    // A load fails through the listener or through the player's content error. The listener's text
    // takes precedence, and the general message with its reason is built only when that text is
    // empty. No playback object is made in either case.
    if (!outcome.error.empty() || player->contentError().isRaised()) {
        *error = outcome.error;
        if (error->empty()) {
            *error = "the movie's content is not valid";
            if (!player->contentError().reason().empty())
                *error += ": " + player->contentError().reason();
        }
        return false;
    }
    // Text and other data that no movie wraps cannot be played.
    if (movie->contentKind == kContentUndecided || movie->contentKind == kContentDocument) {
        *error = std::string(url) + " is not a movie";
        return false;
    }
    // What the movie's first frame placed while it loaded shows that frame
    // in the first frame the player processes.
    if (DisplayNode* root = movie->node)
        markSubtreeSkipAdvance(root);
    // Rate first, content second, playing last: once playing is on, the loop has both its speed
    // and something to run. The player takes ownership of the new object.
    player->frameSettings().setRate(movie->frameRate);
    player->adoptFrameContent(std::unique_ptr<FrameContent>(new RootMoviePlayback(player, movie)));
    player->frameSettings().setPlaying(true);
    return true;
}

namespace {

// The hook's type selects the overload without a movie argument, the one that finds the host's
// root movie itself.
const FloorHookProvider provideRootMovieBytes(loadRootMovieBytes, &playRootMovieBytes);

}  // namespace

}  // namespace tuvo
