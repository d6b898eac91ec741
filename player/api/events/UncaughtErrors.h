// Uncaught errors of a content reach the "uncaughtError" listeners of the
// uncaughtErrorEvents dispatchers of the loader infos and loaders between
// the main movie and that content: capture from the main movie's side, the
// content's own LoaderInfo as target, then bubbling back.
//
// The loading classes own LoaderInfo and Loader; they tell the chain what
// it needs through UncaughtErrorSources.
#pragma once

#include "vm/core/ScriptValue.h"

namespace tuvo {

class DisplayObject;
class EventDispatcherObject;
class EventObject;
class PlayerVMCore;
class SecurityContext;
class Toplevel;

class UncaughtErrorSources {
public:
    virtual ~UncaughtErrorSources() = default;
    // The LoaderInfo of the content whose root display object this is
    // (made on first request), or null.
    virtual EventDispatcherObject* loaderInfoOf(DisplayObject* root) = 0;
    // The Loader that loaded a LoaderInfo's content, or null for content no
    // Loader loaded (the main movie).
    virtual DisplayObject* loaderOf(EventDispatcherObject* loaderInfo) = 0;
    // The uncaughtErrorEvents of a LoaderInfo or a Loader, or null when it
    // was not made yet.
    virtual EventDispatcherObject* uncaughtErrorEventsOf(EventDispatcherObject* loaderInfoOrLoader) = 0;
};

// The sources the chain asks: the loading classes' own
// (loadedContentErrorSources, player/api/loading) unless others were
// installed (tests install their own; null goes back to the loading
// classes').
void setUncaughtErrorSources(UncaughtErrorSources* sources);
UncaughtErrorSources* uncaughtErrorSources();
UncaughtErrorSources* loadedContentErrorSources();

// Offers an error event no listener handled to the uncaughtError listeners
// of the content that made the dispatcher. True when it is still unhandled
// (nobody prevented the default of the UncaughtErrorEvent, or nobody
// listens): the caller then writes its report.
bool reportUncaughtError(EventDispatcherObject* dispatcher, EventObject* event);

// The same for a thrown value no script caught, in the content of a
// security context whose root display object is `root` (null: the
// context's own root).
bool reportUncaughtException(PlayerVMCore* core, Toplevel* toplevel, SecurityContext* context, ScriptValue thrown,
                             DisplayObject* root);

}  // namespace tuvo
