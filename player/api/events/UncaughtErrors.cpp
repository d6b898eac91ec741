/*
 * Offers an error that no script caught to the uncaughtError listeners of the failing content and
 * of the contents that loaded it. The entry points find a security context and a root display
 * object, offer() builds the event, and propagate() sends it through capture, target and bubble
 * phases. They answer true when the error is still unhandled, which includes every case where
 * nothing could be dispatched. A per-thread depth counter keeps a report from starting another
 * inside itself.
 */
#include "player/api/events/UncaughtErrors.h"

#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/dispatch/EventObject.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContext.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// Null selects loadedContentErrorSources() instead. The pointer is borrowed: nothing here frees
// it, so the installed object must outlive its use.
UncaughtErrorSources* installedSources = nullptr;

// While listeners of one report run, an error they throw is not offered
// again: it would start the same report over.
thread_local int32_t reportDepth = 0;

// The destructor lowers the depth on every way out, including a throw; a copy would lower it
// twice, hence no copying.
struct ReportScope {
    ReportScope() { ++reportDepth; }
    ~ReportScope() { --reportDepth; }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;
};

// One step of the chain: a content's LoaderInfo and the Loader that loaded
// it, each kept only when it may see the failing content.
struct Link {
    EventDispatcherObject* loaderInfo;
    DisplayObject* loader;
};

DisplayObject* rootDisplayObjectOf(SwfMovie* movie) {
    DisplayNode* n = movie ? static_cast<DisplayNode*>(movie->node) : nullptr;
    return n ? DisplayObject::ofNode(n) : nullptr;
}

// The root display object of the content a loader's node lies in: the
// first ancestor that is a movie's own root.
DisplayObject* enclosingContentRoot(DisplayObject* loader) {
    for (DisplayNode* n = loader ? loader->node() : nullptr; n; n = n->parent) {
        Timeline* t = n->timeline;
        // A nested clip also has a timeline on its own node; only a movie's main timeline is its
        // own root, so nested clips are passed over.
        if (t && t->node == n && static_cast<Timeline*>(t->root) == t)
            return DisplayObject::ofNode(n);
    }
    return nullptr;
}

bool mayAccess(SecurityContext* from, SecurityContext* failing) {
    // A null context is refused. The same context passes without asking canAccess, which is called
    // in its reporting mode.
    return from && (from == failing || SecurityContext::canAccess(from, failing, ViolationReport::Report));
}

// The uncaughtError listeners of one dispatcher in the event's phase; a
// listener's error is dropped.
void fireOn(EventDispatcherObject* holder, EventObject* event) {
    UncaughtErrorSources* sources = uncaughtErrorSources();
    EventDispatcherObject* q = holder && sources ? sources->uncaughtErrorEventsOf(holder) : nullptr;
    if (!q)
        return;
    // Listeners are stored on a separate dispatcher, yet script sees the Loader or LoaderInfo
    // itself as the current target.
    event->setCurrentTarget(holder);
    PlayerVMCore* core = q->playerCore();
    CorePlayer* player = core->player();
    TelemetrySpan span(".as.eventdispatcheruncaughterror", player ? player->telemetry().session() : nullptr);
    q->fireListeners(event, OwnerCheck::Off, ListenerErrors::Drop);
}

// If content A was loaded by a Loader in B, and B is the outermost content, the chain is {none,
// A's Loader}, {B's LoaderInfo, none}. Capture walks it from the last link to the first, bubbling
// from the first to the last, with A's LoaderInfo as the target between them. A root without a
// LoaderInfo gives an empty chain and a null target, so no listener runs.
void propagate(SecurityContext* failing, EventObject* event, DisplayObject* root) {
    UncaughtErrorSources* sources = uncaughtErrorSources();
    if (!failing || !event || !sources || !root)
        return;
    std::vector<Link> chain;
    EventDispatcherObject* first = sources->loaderInfoOf(root);
    EventDispatcherObject* info = first;
    DisplayObject* content = root;
    while (info) {
        DisplayObject* loader = sources->loaderOf(info);
        Link link{nullptr, nullptr};
        // A holder refused here stays null and fireOn skips it, but the walk continues, so a
        // content further out that has access still hears of the error.
        if (loader && mayAccess(loader->securityContext(), failing))
            link.loader = loader;
        // The failing content's own LoaderInfo is the target, not a link.
        if (info != first && mayAccess(content->securityContext(), failing))
            link.loaderInfo = info;
        chain.push_back(link);
        content = enclosingContentRoot(loader);
        // The walk ends at a content that has no Loader, or whose Loader lies in no movie root.
        info = content ? sources->loaderInfoOf(content) : nullptr;
    }
    event->setTarget(first);
    event->phase = EventPhase::Capturing;
    // The test comes before the decrement, so the unsigned index runs from size - 1 to 0 and an
    // empty chain is skipped.
    for (size_t i = chain.size(); i-- > 0;) {
        fireOn(chain[i].loaderInfo, event);
        // Within a link, stopImmediatePropagation alone keeps the Loader from being reached;
        // stopped() is asked once both halves have had the event.
        if (event->stopImmediatePropagation)
            return;
        fireOn(chain[i].loader, event);
        if (event->stopped())
            return;
    }
    event->phase = EventPhase::AtTarget;
    fireOn(first, event);
    if (event->stopped())
        return;
    event->phase = EventPhase::Bubbling;
    for (const Link& link : chain) {
        fireOn(link.loaderInfo, event);
        if (event->stopImmediatePropagation)
            return;
        fireOn(link.loader, event);
        if (event->stopped())
            return;
    }
}

// Builds the UncaughtErrorEvent of a value and offers it along the chain;
// true when nobody prevented its default.
bool offer(PlayerVMCore* core, EventDispatcherObject* builder, SecurityContext* failing, ScriptValue error,
           DisplayObject* root) {
    ReportScope scope;
    // Stays true if the event cannot be built or something throws, so a failed report never counts
    // as handled.
    bool unhandled = true;
    CatchFrame frame(core);
    try {
        // The first element is the receiver's place and is not counted in the 4 arguments: type,
        // bubbles, cancelable and the error.
        ScriptValue args[5] = {kUndefinedValue, stringToValue(playerString(core, kPlayerStrUncaughtError)), kTrueValue,
                               kTrueValue, error};
        EventObject* event = constructPlayerEvent(builder, kPlayerUncaughtErrorEvent, args, 4);
        if (event) {
            propagate(failing, event, root);
            unhandled = !event->defaultPrevented;
        }
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);  // a report never throws
    }
    return unhandled;
}

}  // namespace

void setUncaughtErrorSources(UncaughtErrorSources* sources) { installedSources = sources; }

UncaughtErrorSources* uncaughtErrorSources() {
    return installedSources ? installedSources : loadedContentErrorSources();
}

bool reportUncaughtError(EventDispatcherObject* dispatcher, EventObject* event) {
    if (!dispatcher || !event || reportDepth > 0)
        return true;
    PlayerVMCore* core = dispatcher->playerCore();
    // Without a registered listener the report ends here, before any root is looked up or event
    // built.
    if (!core || !dispatcher->toplevel() || !core->hasUncaughtErrorListeners())
        return true;
    SecurityContext* failing = dispatcher->securityContext();
    DisplayObject* root = failing ? rootDisplayObjectOf(failing->rootObject()) : nullptr;
    // With no root from the dispatcher's own context, the root of the calling code is used;
    // looking it up may throw, which leaves root null.
    if (!root) {
        auto* scope = static_cast<PlayerTopScope*>(dispatcher->toplevel());
        CatchFrame frame(core);
        try {
            root = rootDisplayObjectOf(scope->callerRootObject());
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);  // no calling code: no root
        }
    }
    // The event itself travels as the error value, so listeners can read its details from there.
    return offer(core, dispatcher, failing, objectToValue(event), root);
}

bool reportUncaughtException(PlayerVMCore* core, Toplevel* toplevel, SecurityContext* context, ScriptValue thrown,
                             DisplayObject* root) {
    if (!core || !toplevel || !context || !core->hasUncaughtErrorListeners() || reportDepth > 0)
        return true;
    if (!root)
        root = rootDisplayObjectOf(context->rootObject());
    if (!root)
        return true;
    // There is no dispatcher here, so the root object serves to construct the event. A thrown
    // undefined is passed on as null.
    return offer(core, root, context, thrown == kUndefinedValue ? kNullObject : thrown, root);
}

namespace {

bool offerToContent(PlayerVMCore* core, ScriptValue thrown, SecurityContext* origin) {
    // The context is chosen in order: the given origin, the code now running, then the host's root
    // movie. With an origin, cc stays null so that context and movie are not taken from different
    // contents.
    PlayerCodeContext* cc = origin ? nullptr : PlayerCodeContext::fromCodeContext(core->currentCodeContext());
    SecurityContext* context = origin ? origin : cc ? cc->securityContext() : nullptr;
    SwfMovie* movie = origin ? origin->rootObject() : cc ? cc->movie() : nullptr;
    if (!context) {
        CorePlayer* player = core->player();
        AppRuntime* host = player ? player->host() : nullptr;
        movie = host ? host->rootMovie() : nullptr;
        context = movie ? movie->securityContext() : nullptr;
    }
    if (!context)
        return true;
    return reportUncaughtException(core, core->toplevelForContext(context, movie), context, thrown, nullptr);
}

const FloorHookProvider provideOfferUncaughtException(offerUncaughtException, &offerToContent);

}  // namespace

}  // namespace tuvo
