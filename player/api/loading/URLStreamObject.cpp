/*
 * Loads the body of a URL for script, buffers what has not been read yet and reports progress by
 * events. URLStreamObject::load makes a URLStreamLoader, which receives the transport's callbacks
 * and passes them on to the object's transfer methods; these fill a URLStreamReader, from which
 * the read natives take bytes. The loader holds a counted reference to the object, while the
 * object points back without counting, so each side clears the other's pointer when it goes. Event
 * listeners can close the stream in the middle of a callback. The reader's held flag hides arrived
 * bytes until a cross-domain check has allowed them.
 */
#include "player/api/loading/URLStreamObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/media/TempFileDataSource.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/socket/ByteChainBuffer.h"
#include "player/net/socket/DataSourceReader.h"
#include "player/net/url/LoadRequest.h"
#include "player/net/url/StreamAccessCheck.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlStream.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// kErrorNoStream is thrown at the calling script as an IOError; the others travel in events:
// kErrorStreamError in "ioError", kErrorCertificate in "certificateError", and the remaining two
// through refuse in a security error event.
constexpr int32_t kErrorNoStream = 2029;
constexpr int32_t kErrorStreamError = 2032;
constexpr int32_t kErrorCannotLoadData = 2048;
constexpr int32_t kErrorCannotSendHeaders = 2170;
constexpr int32_t kErrorCertificate = 2128;

URLStreamObject* streamOf(ScriptValue* argv) { return static_cast<URLStreamObject*>(valuePointer(argv[0])); }

// The profiler sees the events of a transfer inside an "[io]" frame.
struct IoMark {
    // The entry lasts as long as the mark, so a mark has to be a named local that spans the
    // dispatch.
    explicit IoMark(PlayerVMCore* core) : entry(core, core->markName(PlayerMark::Io)) {}
    CallStackEntry entry;
};

// A query-less copy of a URL (redirects are told by their path).
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// The cross-domain check of a stream's final URL answered: a load that
// ended meanwhile hears nothing.
void finalURLAnswered(URLStreamCore* stream, const char*, bool allowed) {
    auto* loader = static_cast<URLStreamLoader*>(stream->loader());
    if (loader && loader->owner())
        loader->owner()->accessChecked(allowed);
}

}  // namespace

// ---- reader ----

namespace {

// Zero stands for "not set" and makes streamUnreadLimit answer the default. Relaxed access is
// enough, as the number stands alone and orders no other data.
std::atomic<size_t> gStreamUnreadLimit{0};

}  // namespace

size_t streamUnreadLimit() {
    size_t limit = gStreamUnreadLimit.load(std::memory_order_relaxed);
    return limit ? limit : kDefaultStreamUnreadLimit;
}

// Passing 0 brings the default back. The limit is looked up for each arriving piece of data, so a
// change also reaches streams that are already loading.
void setStreamUnreadLimit(size_t bytes) { gStreamUnreadLimit.store(bytes, std::memory_order_relaxed); }

// Starts out in memory. Without a file system the buffer has no disk to move to, which suits the
// short-lived probes of the endian and objectEncoding natives.
URLStreamReader::URLStreamReader(Toplevel* toplevel, PlatformFileSystem* files)
    : toplevel_(toplevel), files_(files), bytes_(std::make_unique<ByteChainBuffer>()) {}

URLStreamReader::~URLStreamReader() = default;

// Script sees nothing while held is set, although bytes_ goes on filling behind it.
uint32_t URLStreamReader::available() { return held ? 0 : bytes_->available(); }

// Leaves held out of account, so that the limits in append and transferData also cover bytes the
// script may not see yet. With 1000 bytes arrived and 300 consumed it answers 700.
size_t URLStreamReader::unread() const {
    return diskBacked_ ? size_t(bytes_->length() - bytes_->position()) : size_t(bytes_->available());
}

// The count that bytes_ returns is not looked at, so checkAvailable has to run first. Consumed
// bytes are gone; there is no way back to them.
void URLStreamReader::read(void* destination, uint32_t n) {
    checkAvailable(n);
    bytes_->read(static_cast<uint8_t*>(destination), n, ByteQueue::Read::Consume);
}

// The move to disk is decided by what would be unread with the new bytes, not by the total
// received, so a script that keeps up with the transfer can stay in memory throughout. If no
// temporary file opens, writing goes on in memory.
bool URLStreamReader::append(const uint8_t* bytes, size_t n) {
    if (!diskBacked_ && unread() + n > kStreamMemoryBytes)
        moveToDisk();
    while (n > 0) {
        // write takes a 32-bit count, so larger input goes in pieces of at most 1073741824 bytes:
        // 2684354560 bytes make two full pieces and one of 536870912. When a piece fails, the
        // earlier ones are already in; transferData then discards everything.
        uint32_t piece = uint32_t(std::min<size_t>(n, 1u << 30));
        if (!bytes_->write(bytes, piece))
            return false;
        bytes += piece;
        n -= piece;
    }
    return true;
}

bool URLStreamReader::moveToDisk() {
    auto disk = std::make_unique<DataSourceReader>(std::make_unique<TempFileDataSource>(files_));
    // Tested before anything is consumed from the memory buffer, so giving up here leaves it as it
    // was.
    if (!files_ || !disk->opened())
        return false;
    uint8_t chunk[0x10000];
    // Moves the unread bytes in their order, 65536 at a time: 150000 bytes go as 65536, 65536 and
    // 18928. What the script has already read was dropped on reading and is not written.
    while (uint32_t n = bytes_->read(chunk, sizeof chunk, ByteQueue::Read::Consume))
        if (!disk->write(chunk, n))
            return false;
    // Swapped in only after the last chunk, so that bytes appended later follow the moved ones.
    bytes_ = std::move(disk);
    diskBacked_ = true;
    return true;
}

// Drops the unread bytes wherever they are and starts again in memory, where the threshold of
// append applies anew. The held flag stays as it is.
void URLStreamReader::discard() {
    bytes_ = std::make_unique<ByteChainBuffer>();
    diskBacked_ = false;
}

// ---- loader ----

URLStreamLoader::URLStreamLoader(CorePlayer* player, URLStreamObject* owner) : URLLoaderCore(player), owner_(owner) {
    // Keeps the stream object alive for as long as the transfer may call it, even if script has
    // dropped its last reference. dropOwner gives the count back.
    owner_->incrementRef();
}

URLStreamLoader::~URLStreamLoader() { dropOwner(); }

// owner_ is cleared first, which makes a nested or second call do nothing. loaderGone has to come
// before decrementRef, since giving up the count may be the end of the object.
void URLStreamLoader::dropOwner() {
    if (URLStreamObject* o = owner_) {
        owner_ = nullptr;
        o->loaderGone(this);
        o->decrementRef();
    }
}

// Ends the transfer from the object's side without telling script; closeStream relies on that for
// both close and a new load.
void URLStreamLoader::detach() {
    releaseStream();
    dropOwner();
}

void URLStreamLoader::onResponseHeaders(const HttpHeaderBlock&, int32_t status) {
    if (!released() && owner_)
        owner_->transferHeaders(status);
}

void URLStreamLoader::onOpen(int64_t expectedLength) {
    if (released() || !owner_)
        return;
    owner_->transferOpened();
    owner_->transferLength(expectedLength < 0 ? 0 : expectedLength);
}

// Runs once the final URL is known. The status and URL are stored before the response event is
// sent, because reportHttpResponse reads finalURL_ and listeners may ask for either.
bool URLStreamLoader::onFinalURL(const char* text) {
    if (!URLLoaderCore::onFinalURL(text))
        return false;
    if (released() || !owner_)
        return true;
    // The status is known by now (headers may not have come).
    owner_->transferHeaders(stream_->status());
    owner_->transferFinalURL(text);
    owner_->reportHttpResponse(stream_->status(), stream_->responseHeaders().text());
    // The event just sent runs script, which may have closed the stream; owner_ is null then and
    // must not be used below.
    if (released() || !owner_)
        return false;
    // Until the content may read what the final URL sends, nothing of it
    // reaches the script.
    const std::optional<RequestSecurityContext>& sc = stream_->securityContext();
    // Only data requests made on behalf of a security context are checked; others go on with the
    // reader open.
    if (sc && sc->kind == kStreamRequestData && sc->context && owner_->reader()) {
        // Set before asking: if the answer comes while ask is still running, accessChecked clears
        // the flag, and setting it afterwards would hide the data for good.
        owner_->reader()->held = true;
        UrlStream::Options options;
        options.realmKind = kStreamRealmExact;
        StreamAccessCheck::ask(stream_, sc->context, sc->context->effectiveUrl().text(), text, options,
                               finalURLAnswered);
    }
    return !released();
}

// transferData converts the length to an unsigned size, so empty and negative lengths have to be
// stopped here.
void URLStreamLoader::onData(const uint8_t* bytes, int64_t length) {
    if (released() || !owner_ || length <= 0 || player_->reset().isQuitting())
        return;
    owner_->transferData(bytes, length);
}

// The stream is released before the owner is told, so listeners of "complete" already find the
// transfer ended. The local copy of owner_ keeps the pointer at hand across the release.
void URLStreamLoader::onComplete() {
    if (released())
        return;
    URLStreamObject* owner = owner_;
    releaseStream();
    if (owner)
        owner->transferComplete();
    dropOwner();
}

// Guarded against being entered again, as releasing the stream or running listeners may lead back
// here. After a refusal no "ioError" follows, because the script has already been sent the
// security error; a closing player sends nothing either.
void URLStreamLoader::onError() {
    if (inErrorHandler_ || released())
        return;
    inErrorHandler_ = true;
    URLStreamObject* owner = owner_;
    releaseStream();
    if (owner && !refused_ && !player_->isClosing())
        owner->transferFailed();
    dropOwner();
    inErrorHandler_ = false;
}

// The query of the original request replaces that of the redirect: a request for "/a?x=1" sent on
// to "/b?y=2" goes to "/b?x=1". If the request had no query, the redirect keeps its own.
std::string URLStreamLoader::redirectTarget(const char* url) {
    std::string target = url;
    if (const char* query = std::strchr(stream_->requestURL().text(), '?'))
        target = target.substr(0, target.find('?')) + query;
    // An mhtml: location names its document up to the part name.
    if (const char* rest = skipSpaceAndPrefixNoCase(target.c_str(), "mhtml:")) {
        std::string inner = rest;
        target = inner.substr(0, inner.find('!'));
    }
    ParsedURL parsed(target.c_str(), nullptr, ParsedURL::Resolve::No);
    // A path that climbs above the root yields no target, and the debugger is told with the URL of
    // the requesting context, if there is one.
    if (climbsAboveRoot(parsed.path().c_str(), ClimbCheck::Strict)) {
        const std::optional<RequestSecurityContext>& sc = stream_->securityContext();
        player_->security().notifyDebuggerOfViolation(target.c_str(),
                                                      sc && sc->context ? sc->context->effectiveUrl().text() : "", 0);
        return {};
    }
    return target;
}

// For data requests with a security context the check comes before anything is sent, with the
// request's headers put before it too; requestAnswered then starts the stream or refuses. Other
// requests start at once.
void URLStreamLoader::startTransfer() {
    const std::optional<RequestSecurityContext>& sc = stream_->securityContext();
    if (released() || !sc || sc->kind != kStreamRequestData || !sc->context) {
        URLLoaderCore::startTransfer();
        return;
    }
    UrlStream::Options options;
    options.realmKind = kStreamRealmExact;
    StreamAccessCheck::ask(stream_, sc->context, sc->context->effectiveUrl().text(), stream_->requestURL().text(),
                           options, requestAnswered, &stream_->requestHeaders());
}

void URLStreamLoader::requestAnswered(URLStreamCore* stream, const char* url, bool allowed) {
    auto* loader = static_cast<URLStreamLoader*>(stream->loader());
    // The load may have ended by the time the answer comes, and then neither outcome matters.
    if (!loader || loader->released())
        return;
    if (allowed)
        stream->start();
    else
        loader->refuse(kErrorCannotLoadData, url);
}

// refused_ has to be set before cancel, since onError reads it to leave out the "ioError". The
// owner is told while it is still attached to the loader.
void URLStreamLoader::refuse(int32_t errorId, const char* url) {
    refused_ = true;
    if (owner_)
        owner_->transferRefused(errorId, url);
    cancel();
}

void URLStreamLoader::onHeadersDenied(const char* url) {
    if (!released())
        refuse(kErrorCannotSendHeaders, url);
}

// ---- object ----

void* URLStreamObject::create(void* classObject) {
    // The size comes from the traits, which nativeClass_URLStreamClass has given room for the C++
    // fields; constructing in smaller memory would overrun it.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) URLStreamObject(it, c->prototype());
}

// The loader must learn that its owner is gone, or its dropOwner would later touch a destroyed
// object.
URLStreamObject::~URLStreamObject() {
    if (URLStreamLoader* l = loader_) {
        loader_ = nullptr;
        l->ownerDestroyed();
    }
}

bool URLStreamObject::gcTrace(GC* gc, size_t cursor) {
    // request_ is the only field added here that is marked for the collector; the base class
    // traces the rest.
    gc->markObject(request_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void URLStreamObject::loaderGone(URLStreamLoader* loader) {
    // Compared because a loader may report late, when a new load has already put another one in
    // its place; that one must stay.
    if (loader_ == loader)
        loader_ = nullptr;
}

// Raises an IOError when there is no reader, so callers use the result without a null test. The
// reader lasts from a successful load until closeStream, which means that bytes can still be read
// after the transfer has completed or failed.
URLStreamReader* URLStreamObject::requireReader(MethodEnv* env) {
    if (!reader_)
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassIOError), kErrorNoStream);
    return reader_.get();
}

// Harmless on an idle stream. loader_ is cleared before detach, so the loader's loaderGone finds
// nothing to do. The byte counts, status and URLs keep their last values until the next load.
void URLStreamObject::closeStream() {
    if (URLStreamLoader* l = loader_) {
        loader_ = nullptr;
        l->detach();
    }
    reader_.reset();
    request_.set(this, nullptr);
    completePending_ = false;
}

void URLStreamObject::load(MethodEnv* env, URLRequestObject* request) {
    // The previous stream ends first, whatever becomes of the new request: a null request or a
    // forbidden URL also leaves the object closed.
    closeStream();
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    if (!request)
        scope->raiseNullArgumentError("request");
    SecurityContext* context = scope->callerSecurityContext();
    CorePlayer* player = playerCore()->player();
    ParsedURL url = request->resolvedURL(scope, context);
    UserGesture gesture = request->isBlockedPostBody(scope) ? UserGesture::Needed : UserGesture::NotNeeded;
    int32_t verdict = player->security().checkUrlNavigation(url.text(), context, 1, gesture);
    // Refused before a loader exists, so there is nothing to undo when this throws.
    if (verdict != kNavigationAllowed)
        scope->throwSecurityViolation(verdict, "URLStream.load", context->effectiveUrl().text(), url.text());
    bytesLoaded_ = bytesTotal_ = 0;
    status_ = 0;
    auto* loader = new URLStreamLoader(player, this);
    loader_ = loader;
    {
        ExecCore* core = env->core();
        CatchFrame frame(core);
        try {
            loadRequest(scope, loader, request, kLoadRequestStream, context);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            // loader_ is already set at this point, so the half-prepared load has to be taken down
            // before the exception goes on to the caller.
            closeStream();
            core->throwException(frame.exception());
        }
    }
    // loadRequest can also fail without throwing: the loader's onError then drops its owner, and
    // loaderGone clears loader_. The member is tested for that reason, not the local.
    if (!loader_)
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(scope->builtinClass(kClassIOError), kErrorNoStream);
    request_.set(this, request);
    // Taken from the stream, which holds the URL as it is really requested. finalURL_ starts out
    // equal, so a load that is never redirected reports "redirected" as false.
    requestURL_ = loader->stream()->requestURL().text();
    finalURL_ = requestURL_;
    reader_ = std::make_unique<URLStreamReader>(scope, player ? player->fileSystem() : nullptr);
    // Byte order and encoding belong to the object and outlive its readers; settings made before
    // the load take effect here.
    reader_->setByteOrder(endian_);
    reader_->setObjectEncoding(objectEncoding_);
    // Starting comes last, because transferData drops whatever arrives while there is no reader.
    if (request->startImmediately())
        loader->startTransfer();
    else
        queueLoader(player, loader);
}

int32_t URLStreamLoader::askCertificateTrust(const char* message) {
    if (released() || !owner_)
        return kCertificateTrustDefault;
    return owner_->askCertificateTrust(message);
}

int32_t URLStreamObject::askCertificateTrust(const char* message) {
    PlayerVMCore* core = playerCore();
    String* type = core->internStringLatin1("certificateError");
    // Without a listener the default handling decides; script is only asked if it listens.
    if (!hasListenerFor(type, OwnerCheck::Off))
        return kCertificateTrustDefault;
    IoMark io(core);
    const char* text = message ? message : "";
    bool prevented = deliverGuarded(this, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        // Slot 0 is the receiver's and is not counted in the 5. The event is cancelable, since
        // cancelling is how script answers.
        ScriptValue args[6] = {kNullObject,
                               stringToValue(t),
                               kFalseValue,
                               kTrueValue,
                               stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text),
                                                                  int32_t(std::strlen(text)))),
                               intToValue(kErrorCertificate)};
        return constructPlayerEvent(this, kPlayerSecurityErrorEvent, args, 5);
    });
    // A listener accepts the certificate by preventing the default. One that merely listens
    // rejects it.
    return prevented ? kCertificateTrustAccepted : kCertificateTrustRejected;
}

void URLStreamObject::transferOpened() {
    IoMark io(playerCore());
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrOpen), EventBubbles::No, EventCancelable::No);
}

void URLStreamObject::transferHeaders(int32_t status) { status_ = status; }

void URLStreamObject::transferFinalURL(const char* text) { finalURL_ = text ? text : ""; }

void URLStreamObject::transferData(const uint8_t* bytes, int64_t length) {
    if (!reader_)
        return;
    // Counts only what is still unread: with a limit of 100 and 70 unread, 40 more bytes fail the
    // load, but had the script read 30 of them first, 80 would fit.
    if (reader_->unread() + size_t(length) > streamUnreadLimit()) {
        // More than a stream holds unread: the load fails ("ioError"), the
        // transfer stops, and what it held goes (a URLLoader's data is
        // then empty, not a part of the body).
        reader_->discard();
        if (loader_)
            loader_->cancel();
        return;
    }
    if (!reader_->append(bytes, size_t(length))) {
        // The temporary file took no more: the load ends in "ioError"
        // without a URL, its transfer stopped.
        reader_->discard();
        if (loader_)
            loader_->cancel();
        return;
    }
    // Held bytes are counted too; only their progress event is kept back, so the first one after
    // the check shows the full amount.
    bytesLoaded_ += uint32_t(length);
    if (!reader_->held)
        dispatchProgress();
}

void URLStreamObject::transferLength(int64_t length) {
    // Totals beyond 32 bits are cut to the largest value: 5000000000 is reported as 4294967295. A
    // negative expected length has been turned into 0 by onOpen.
    bytesTotal_ = uint32_t(std::min<int64_t>(length, UINT32_MAX));
    // Data may have come before the length; script then hears the new total at once instead of
    // with the next piece.
    if (reader_ && !reader_->held && bytesLoaded_ != 0)
        dispatchProgress();
}

void URLStreamObject::transferComplete() {
    IoMark io(playerCore());
    completePending_ = true;
    if (!reader_ || reader_->held)
        return;
    // "httpStatus" goes ahead of "complete", so that a listener of the latter already knows the
    // status.
    dispatchHttpStatus();
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrComplete), EventBubbles::No, EventCancelable::No);
}

void URLStreamObject::transferFailed() {
    IoMark io(playerCore());
    // The status is told on failure as well; it is 0 if no response set it.
    dispatchHttpStatus();
    EventKind kind;
    kind.type = playerCore()->constantString(kPlayerStrIoError);
    dispatchIOErrorEvent(this, kind, kErrorStreamError, playerCore()->newStringFromUTF8CString(requestURL_.c_str()));
}

void URLStreamObject::transferRefused(int32_t errorId, const char* url) {
    IoMark io(playerCore());
    dispatchHttpStatus();
    PlayerVMCore* core = playerCore();
    SecurityContext* context = securityContext();
    const char* contentUrl = context ? context->effectiveUrl().text() : "";
    dispatchSecurityErrorEvent(this, errorId, core->newStringFromUTF8CString(contentUrl),
                               core->newStringFromUTF8CString(url ? url : ""));
}

void URLStreamObject::reportHttpResponse(int32_t status, const std::string& headerText) {
    // Without a positive status there is no HTTP response to describe, and no event is sent.
    if (status <= 0)
        return;
    IoMark io(playerCore());
    callDispatchHttpStatusEvent(this, status, requestURL_.c_str(), finalURL_.c_str(), headerText.c_str());
}

void URLStreamObject::accessChecked(bool allowed) {
    if (!loader_)
        return;
    if (!allowed) {
        loader_->refuse(kErrorCannotLoadData, finalURL_.c_str());
        return;
    }
    // Lifted before available is asked, which would answer 0 otherwise. One progress event then
    // stands for all those kept back.
    if (reader_)
        reader_->held = false;
    if (reader_ && reader_->available())
        dispatchProgress();
    if (completePending_)
        transferComplete();
}

void URLStreamObject::dispatchProgress() {
    IoMark io(playerCore());
    PlayerVMCore* core = playerCore();
    String* type = core->constantString(kPlayerStrProgress);
    dispatchProgressEvent(this, type, bytesLoaded_, bytesTotal_);
}

// The request records where the load ended; "redirected" compares the two
// URLs without their queries.
void URLStreamObject::dispatchHttpStatus() {
    PlayerVMCore* core = playerCore();
    // There is no request yet when events arrive during loadRequest, and none after closeStream.
    if (URLRequestObject* request = request_.get())
        request->setResponseURL(finalURL_.c_str());
    String* type = core->constantString(kPlayerStrHttpStatus);
    // "/a?x=1" ending at "/a?y=2" does not count as redirected, while "/a" ending at "/b" does.
    bool redirected = withoutQuery(requestURL_) != withoutQuery(finalURL_);
    deliverGuarded(this, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        ScriptValue args[6] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue, intToValue(status_),
                               boolToValue(redirected)};
        return constructPlayerEvent(this, kPlayerHTTPStatusEvent, args, 5);
    });
}

// ---- class ----

void* URLStreamClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) URLStreamClass(t);
}

URLStreamClass::URLStreamClass(DispatchTable* vt) : ClassClosure(vt, &URLStreamObject::create) { createPrototype(); }

void nativeClass_URLStreamClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&URLStreamClass::createClass);
    // Script slots begin where the C++ part ends. Both figures follow sizeof, so new fields are
    // taken in by themselves, but the sizes must fit in 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(URLStreamClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(URLStreamObject));
}

// ---- natives ----

ScriptValue native_URLStream_load(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Undefined is treated like null, for which load raises the argument error.
    auto* request = isNullOrUndefined(argv[1]) ? nullptr : static_cast<URLRequestObject*>(valuePointer(argv[1]));
    streamOf(argv)->load(env, request);
    return kUndefinedValue;
}

ScriptValue native_URLStream_close(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLStreamObject* stream = streamOf(argv);
    stream->requireReader(env);
    // A stream cannot be closed from code that runs inside its own readObject, because closeStream
    // would destroy the reader the decoder is still using.
    if (stream->readObjectDepth != 0)
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassIOError), kErrorNoStream);
    stream->closeStream();
    return kUndefinedValue;
}

ScriptValue native_URLStream_get_connected(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(streamOf(argv)->connected());
}

ScriptValue native_URLStream_get_bytesAvailable(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Answers 0 during an access check, even if bytes have arrived.
    return env->core()->doubleToValue(streamOf(argv)->requireReader(env)->available());
}

ScriptValue native_URLStream_readBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLStreamReader* reader = streamOf(argv)->requireReader(env);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    ExecCore* core = env->core();
    auto* bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]));
    reader->readBytes(bytes->bytes(), uint32_t(core->valueToNumber(argv[2])), uint32_t(core->valueToNumber(argv[3])));
    return kUndefinedValue;
}

ScriptValue native_URLStream_readBoolean(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(streamOf(argv)->requireReader(env)->readBoolean());
}

ScriptValue native_URLStream_readByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The narrowing cast gives the sign: byte 0xFF reads as -1 here and as 255 through
    // readUnsignedByte.
    return intToValue(int8_t(streamOf(argv)->requireReader(env)->readUnsignedByte()));
}

ScriptValue native_URLStream_readUnsignedByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(streamOf(argv)->requireReader(env)->readUnsignedByte());
}

ScriptValue native_URLStream_readShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    // 0xFFFE becomes -2, where readUnsignedShort answers 65534.
    return intToValue(int16_t(streamOf(argv)->requireReader(env)->readUnsignedShort()));
}

ScriptValue native_URLStream_readUnsignedShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(streamOf(argv)->requireReader(env)->readUnsignedShort());
}

ScriptValue native_URLStream_readInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(int32_t(streamOf(argv)->requireReader(env)->readUnsignedInt()));
}

ScriptValue native_URLStream_readUnsignedInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Goes through a double, as values above 2147483647 do not fit a signed 32-bit integer:
    // 0xFFFFFFFF is 4294967295 here and -1 from readInt.
    return env->core()->doubleToValue(streamOf(argv)->requireReader(env)->readUnsignedInt());
}

ScriptValue native_URLStream_readFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(streamOf(argv)->requireReader(env)->readFloat());
}

ScriptValue native_URLStream_readDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(streamOf(argv)->requireReader(env)->readDouble());
}

ScriptValue native_URLStream_readMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLStreamReader* reader = streamOf(argv)->requireReader(env);
    // Checked before any byte is consumed, so a missing character set leaves the read position
    // where it was.
    if (!isStringValue(argv[2]))
        env->toplevel()->raiseNullArgumentError("charSet");
    return stringToValue(reader->readMultiByte(uint32_t(env->core()->valueToNumber(argv[1])), stringOf(argv[2])));
}

ScriptValue native_URLStream_readUTF(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(streamOf(argv)->requireReader(env)->readUTF());
}

ScriptValue native_URLStream_readUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLStreamReader* reader = streamOf(argv)->requireReader(env);
    return stringToValue(reader->readUTFBytes(uint32_t(env->core()->valueToNumber(argv[1]))));
}

ScriptValue native_URLStream_readObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLStreamObject* stream = streamOf(argv);
    URLStreamReader* reader = stream->requireReader(env);
    // Counts up for the length of the read and down again on leaving, also when a ScriptThrow
    // unwinds it. A counter rather than a flag, since reads can nest and the inner one must not
    // clear the mark of the outer.
    struct Depth {
        int32_t& depth;
        explicit Depth(int32_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(stream->readObjectDepth);
    return readObjectValue(env->toplevel(), *reader);
}

ScriptValue native_URLStream_get_objectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(int32_t(streamOf(argv)->objectEncoding_));
}

ScriptValue native_URLStream_set_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLStreamObject* stream = streamOf(argv);
    // The value is tried on a throwaway reader, so the setter works with no stream open, and a
    // value that raises an error leaves the object's setting alone.
    URLStreamReader probe(env->toplevel());
    setObjectEncodingChecked(env->toplevel(), probe, uint32_t(env->core()->valueToNumber(argv[1])));
    stream->objectEncoding_ = probe.objectEncoding();
    // A stream that is already open follows at once, from its next read.
    if (stream->reader_)
        stream->reader_->setObjectEncoding(stream->objectEncoding_);
    return kUndefinedValue;
}

ScriptValue native_URLStream_get_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The probe only serves to turn the stored byte order into its name, which works without an
    // open stream.
    URLStreamReader probe(env->toplevel());
    probe.setByteOrder(streamOf(argv)->endian_);
    return stringToValue(endianName(env->toplevel(), probe));
}

ScriptValue native_URLStream_set_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLStreamObject* stream = streamOf(argv);
    URLStreamReader probe(env->toplevel());
    // A value that is not a string is passed on as a null name. endian_ is assigned only after the
    // call returns, so an error raised in it changes nothing.
    setEndianByName(env->toplevel(), probe, isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr);
    stream->endian_ = probe.byteOrder();
    if (stream->reader_)
        stream->reader_->setByteOrder(stream->endian_);
    return kUndefinedValue;
}

}  // namespace tuvo
