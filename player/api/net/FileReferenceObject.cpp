/*
 * Carries out script's calls on a file reference and turns the outcome into script events. The
 * natives at the end unpack argv and mostly hand over to a FileReferenceObject method, which
 * checks the caller, claims the reference's single operation and starts a dialog or transfer
 * through the core. The call then returns, and results arrive later through the owner callbacks
 * such as fileEvent, loadChunk and uploadAnswered. Both halves share the core, the claim and the
 * ByteArrays in loadData_ and saveData_. A refusal after the claim has to end the operation before
 * it raises, or the reference would stay busy.
 */
#include "player/api/net/FileReferenceObject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/base/PlatformFileSystem.h"
#include "player/base/UrlEncodedVariables.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/file/FileIoWorker.h"
#include "player/net/file/FileReferenceManager.h"
#include "player/net/url/RequestHeaders.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DateClass.h"
#include "vm/core/String.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

// Raised when content below SWF 10 calls load or save, or reads the loaded data.
constexpr int32_t kFileErrorUnavailable = 2014;
constexpr int32_t kFileErrorStream = 2038;
constexpr int32_t kFileErrorInvalidCall = 2037;
constexpr int32_t kFileErrorUnsupportedUrl = 2039;
constexpr int32_t kFileErrorDialogOpen = 2041;
// This id and the next go only into the security error events of fileEvent; they are not raised as
// exceptions here.
constexpr int32_t kFileErrorCannotLoad = 2048;
constexpr int32_t kFileErrorCannotUpload = 2049;
constexpr int32_t kFileErrorConfigRefuses = 2086;
constexpr int32_t kFileErrorBadName = 2087;
constexpr int32_t kFileErrorFilterFormat = 2097;
constexpr int32_t kFileErrorPostByteArray = 2127;
constexpr int32_t kFileErrorOneOperation = 2174;
// Filters a dialog accepts at most.
constexpr uint32_t kMaxFilters = 1048576;

PlayerVMCore* fileVm(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
PlayerTopScope* fileScope(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
// argv[0] is the receiver and script's arguments start at argv[1]. The argc of a native leaves the
// receiver out, so argv[1] exists only when argc is at least 1.
FileReferenceObject* fileSelf(ScriptValue* argv) { return static_cast<FileReferenceObject*>(valuePointer(argv[0])); }

// Passes through a C string, so the text ends at its first zero byte.
String* fileText(PlayerVMCore* core, const std::string& text) { return core->newStringFromUTF8CString(text.c_str()); }

// Does not return, so callers write no return after it and must finish their cleanup, above all
// endOperation, beforehand. The strings fill the places in the error's message.
[[noreturn]] void fileRaise(MethodEnv* env, uint32_t errorClass, int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                        String* a3 = nullptr) {
    fileVm(env)->raisePlayerError(env->toplevel()->builtinClass(errorClass), id, a1, a2, a3);
}

// The claim of the one operation a reference runs (content of SWF 10 and
// later; older content may overlap them).
void claimFileOperation(MethodEnv* env, FileReferenceCore* core, FileOperation kind) {
    // Content of SWF 9 returns here without a claim, while SWF 10 goes on to make one. A call
    // without a security context counts as new content and claims too.
    SecurityContext* context = fileScope(env)->callerSecurityContext();
    if (context && context->swfVersion() < 10)
        return;
    if (!core->beginOperation(kind))
        fileRaise(env, kClassIllegalOperationError, kFileErrorOneOperation);
}

ScriptValue fileDate(MethodEnv* env, double ms) {
    auto* dates = static_cast<DateClass*>(env->toplevel()->builtinClass(kClassDate));
    return dates->createDate(ms)->toValue();
}

}  // namespace

bool fileOperationRefused(PlayerTopScope* scope, FileTransfer transfer) {
    return fileTransferRefused(scope->playerCore()->player(), scope->callerSecurityContext(), transfer);
}

// False comes back only for a background worker; the other refusals raise. True therefore means
// that every check passed. It runs before any claim is made, so a refusal here leaves nothing to
// undo.
bool checkFileBrowse(MethodEnv* env, const char* apiName) {
    PlayerTopScope* scope = fileScope(env);
    PlayerVMCore* core = fileVm(env);
    CorePlayer* player = core->player();
    SecurityContext* context = scope->callerSecurityContext();
    // A background worker's player has no dialogs: refused without an error.
    if (!player->isPrimaryPlayer())
        return false;
    if (player->contentContexts().networkingMode() == kNetworkingNone)
        fileRaise(env, kClassSecurityError, kErrorNetworkingNotAllowed,
                  fileText(core, context ? context->effectiveUrl().text() : ""), fileText(core, apiName),
                  fileText(core, player->security().allowNetworkingName()));
    if (fileOperationRefused(scope, FileTransfer::Upload))
        fileRaise(env, kClassIllegalOperationError, kFileErrorConfigRefuses);
    if (!player->isPrivilegedContent(context) && !player->userInteraction())
        fileRaise(env, kClassIllegalOperationError, kErrorNeedsUserInteraction);
    if (fileReferencesOf(player).dialogOpen())
        fileRaise(env, kClassIllegalOperationError, kFileErrorDialogOpen);
    return true;
}

// Null and an empty Array both give an empty table, which means no filters. Otherwise reading
// stops at the first unusable element and keeps what came before: a filter, null and another
// filter give one entry, while an Array starting with null raises 2097. The value must be null,
// undefined or an Array, as the cast relies on it.
std::vector<FileFilterEntry> parseFilterArray(MethodEnv* env, ScriptValue value) {
    std::vector<FileFilterEntry> out;
    if (isNullOrUndefined(value))
        return out;
    auto* array = static_cast<ArrayObject*>(valuePointer(value));
    uint32_t length = array->getLength();
    if (length == 0)
        return out;
    PlayerTopScope* scope = fileScope(env);
    PlayerVMCore* core = fileVm(env);
    // A property that is missing or not a string reads as empty text, so the emptiness test in the
    // loop covers wrong types as well.
    auto text = [&](ScriptValue o, const char* name) {
        ScriptValue v = scope->getPublicProperty(o, core->internStringLatin1(name));
        return isStringValue(v) ? utf8Text(stringOf(v)) : std::string();
    };
    bool macTypes = false;
    for (uint32_t i = 0; i < length && i < kMaxFilters; ++i) {
        ScriptValue element = array->get(i);
        if (isNullOrUndefined(element) || !isObjectValue(element) ||
            !isPlayerClassInstance(asObject(element), kPlayerFileFilter))
            break;
        FileFilterEntry entry{text(element, "description"), text(element, "extension"), text(element, "macType")};
        // Comes before the macType comparison, so an entry without a description or extension ends
        // the list quietly and cannot cause the format error below.
        if (entry.description.empty() || entry.extension.empty())
            break;
        // All entries name Macintosh types, or none: the first decides.
        if (i == 0)
            macTypes = !entry.macType.empty();
        else if (macTypes != !entry.macType.empty())
            fileRaise(env, kClassArgumentError, kFileErrorFilterFormat);
        out.push_back(std::move(entry));
    }
    // The Array had at least one element at this point, so an empty table means that the very
    // first one was unusable.
    if (out.empty())
        fileRaise(env, kClassArgumentError, kFileErrorFilterFormat);
    return out;
}

// ---- the object ----

void* FileReferenceObject::create(void* classObject) {
    // The object is built in place in collector memory. allocate gets the traits of the instance
    // table, whose native size nativeClass_FileReferenceClass registers.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) FileReferenceObject(it, c->prototype());
}

// core_ is the sole owner of the core, so the core ends together with this object.
FileReferenceObject::~FileReferenceObject() = default;

// Loads and saves go on after the native call has returned, when script may have dropped its own
// references to the ByteArrays; marking them here keeps them alive. The core is ordinary C++
// memory and needs no mark. Another collected member would need its own line.
bool FileReferenceObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(loadData_.get());
    gc->markObject(saveData_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// The core keeps a plain pointer to this object as its owner. Methods have to come through here
// instead of reading core_, which is null until the first call.
FileReferenceCore* FileReferenceObject::fileCore() {
    if (!core_)
        core_ = std::make_unique<FileReferenceCore>(playerCore()->player(), this);
    return core_.get();
}

// Path and flags are written even when the answer is false, so callers must test the result before
// using them. Code that needs the file asks this virtual method and not the core, which lets a
// derived class supply another path.
bool FileReferenceObject::namedFile(std::string& path, uint8_t& flags) {
    FileReferenceCore* core = fileCore();
    path = core->path();
    flags = core->fileFlags();
    return core->hasPath();
}

std::string FileReferenceObject::requirePath(MethodEnv* env) {
    std::string path;
    uint8_t flags = 0;
    if (!namedFile(path, flags))
        fileRaise(env, kClassIllegalOperationError, kFileErrorInvalidCall);
    return path;
}

bool FileReferenceObject::browse(MethodEnv* env, ScriptValue filters) {
    if (!checkFileBrowse(env, "FileReference.browse"))
        return false;
    FileReferenceCore* core = fileCore();
    claimFileOperation(env, core, FileOperation::BrowseOrUpload);
    std::vector<FileFilterEntry> table;
    // Reading the filters can run script getters and can raise. The claim was made before that, so
    // it is given back here and the error passed on; otherwise the next operation on this
    // reference would be refused with 2174.
    try {
        table = parseFilterArray(env, filters);
    } catch (...) {
        core->endOperation();
        throw;
    }
    CorePlayer* player = playerCore()->player();
    // The dialog answers after this call has returned, when the caller can no longer be found on
    // the stack. The requester is therefore recorded now, and fileEvent reads it back for its
    // security errors.
    core->captureRequester(fileScope(env)->callerSecurityContext());
    core->holdOwner();
    return fileReferencesOf(player).browseForOpen(core, std::move(table));
}

// Works in three stages: argument checks that raise with nothing claimed, then the claim and the
// checks of file and URL, which end the operation when they refuse, and last the request
// description handed to the core. Nothing is sent from here: startUploadCheck takes over, and the
// answer comes back through uploadAnswered or fileEvent.
void FileReferenceObject::upload(MethodEnv* env, URLRequestObject* request, ScriptValue fieldName, UploadBody kind) {
    bool unencoded = kind == UploadBody::Unencoded;
    PlayerTopScope* scope = fileScope(env);
    PlayerVMCore* core = fileVm(env);
    CorePlayer* player = core->player();
    if (fileOperationRefused(scope, FileTransfer::Upload))
        fileRaise(env, kClassIllegalOperationError, kFileErrorConfigRefuses);
    if (!request)
        env->toplevel()->raiseNullArgumentError("request");
    // A request without a method counts as GET. The comparisons below are exact, so "post" in
    // lower case is refused for a form upload.
    std::string method = request->method() ? utf8Text(request->method()) : std::string("GET");
    std::string field;
    // An unencoded upload sends the file as the body, which rules out GET but lets other methods
    // such as PUT through. A form upload needs a field name and accepts just POST and GET.
    if (unencoded) {
        if (method.empty() || method == "GET")
            env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    } else {
        if (isNullOrUndefined(fieldName))
            env->toplevel()->raiseNullArgumentError("uploadDataFieldName");
        field = utf8Text(core->valueToString(fieldName));
        if (field.empty())
            env->toplevel()->raiseArgumentErrorNamed(kErrorEmptyStringParameter, "uploadDataFieldName");
        if (method != "POST" && method != "GET")
            env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    }
    // The file supplies the bytes to send, so a ByteArray as the request's data is refused for
    // both kinds of upload.
    if (env->toplevel()->builtinClass(kClassByteArray)->isInstance(request->data()))
        fileRaise(env, kClassArgumentError, kFileErrorPostByteArray);
    FileReferenceCore* fileCore = this->fileCore();
    claimFileOperation(env, fileCore, FileOperation::BrowseOrUpload);
    std::string path;
    uint8_t flags = 0;
    // Naming a file is not enough: the reference must also carry the upload flag. Both failures
    // give the same error, 2037.
    if (!namedFile(path, flags) || !(flags & kFileMayUpload)) {
        fileCore->endOperation();
        fileRaise(env, kClassIllegalOperationError, kFileErrorInvalidCall);
    }
    SecurityContext* context = scope->callerSecurityContext();
    const char* callerUrl = context ? context->effectiveUrl().text() : "";
    std::string url = request->resolvedURL(scope, context).text();
    int32_t verdict = player->security().checkUrlNavigation(url.c_str(), context, 1, UserGesture::NotNeeded);
    if (verdict != kNavigationAllowed) {
        fileCore->endOperation();
        scope->throwSecurityViolation(verdict, "FileReference.upload", callerUrl, url.c_str());
    }
    ParsedURL parsed(url.c_str(), context ? &context->effectiveUrl() : nullptr, ParsedURL::Resolve::Yes);
    fileCore->setTransferURL(url);
    // Reported as an ioError event with id 2039, dispatched before upload returns, whereas
    // download raises the same id as an exception. The claim ends first, so a listener may start
    // another operation on this reference.
    if (parsed.kind() != ParsedURL::kHttp) {
        fileCore->endOperation();
        EventKind kind;
        kind.type = core->internStringLatin1("ioError");
        dispatchIOErrorEvent(this, kind, kFileErrorUnsupportedUrl, fileText(core, url));
        return;
    }
    FileUploadRequest out;
    out.url = parsed.text();
    out.unencoded = unencoded;
    // A form is posted whatever the request says. With GET, the script's own request object is
    // changed to POST as well, and buildRequestHeaders below already sees that. The local variable
    // method keeps "GET", which the test for the variables still depends on.
    out.method = unencoded ? method : "POST";
    if (!unencoded && method == "GET")
        scope->setPublicProperty(objectToValue(request), core->internStringLatin1("method"),
                                 stringToValue(core->internStringLatin1("POST")));
    // Data that is neither empty nor already in the query is split into name and value pairs. The
    // caller's SWF version steers the parsing, with 51 used when there is no caller context.
    std::vector<uint8_t> body;
    // GET data is in the URL's query already.
    if ((unencoded || method != "GET") && request->requestBody(scope, body) && !body.empty())
        out.variables = parseUrlEncodedVariables(reinterpret_cast<const char*>(body.data()), body.size(),
                                                 context ? context->swfVersion() : 51);
    out.cookies = request->manageCookies();
    if (request->userAgent())
        out.userAgent = utf8Text(request->userAgent());
    // The header block's first line is the content type; the others are
    // the script's headers.
    ZarvelString headers = buildRequestHeaders(scope, request, nullptr);
    std::string text = headers.c_str();
    // Splits the block by hand. For "T/x", "A: 1" and "B: 2" joined by CR LF, firstEnd is 3 and
    // the content type "T/x". The scan starts at 5, takes "A: 1" up to 9, goes on at 11, finds no
    // further line end, takes "B: 2" and stops.
    size_t firstEnd = text.find_first_of("\r\n");
    std::string contentType = text.substr(0, firstEnd);
    // Passed on only when script set a content type and the file is the whole body; for a form
    // upload the value is dropped.
    if (unencoded && request->contentType())
        out.contentType = contentType;
    // A block of one line without a line end puts the start at the text's size, and one with
    // nothing but line ends after the type gives npos. The loop's condition ends at once for both.
    size_t at = firstEnd == std::string::npos ? text.size() : text.find_first_not_of("\r\n", firstEnd);
    while (at != std::string::npos && at < text.size()) {
        size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find(':') != std::string::npos)
            out.headerLines.push_back(line);
        at = end == std::string::npos ? end : end + 2;
    }
    out.filePath = path;
    out.fileName = fileNameOfPath(path);
    out.fieldName = field;
    // Recorded before the check starts, since the core may need the requester from then on. The
    // request is moved, so out must not be read after the next line.
    fileCore->captureRequester(context);
    fileCore->startUploadCheck(callerUrl, std::move(out));
}

// Follows the pattern of upload, but ends in a save dialog. A background worker gets an exception
// here, while browse answers it with false. The checks up to the open dialog raise before the
// claim and need no cleanup; the later ones end the operation first.
void FileReferenceObject::download(MethodEnv* env, URLRequestObject* request, ScriptValue defaultName) {
    PlayerTopScope* scope = fileScope(env);
    PlayerVMCore* core = fileVm(env);
    CorePlayer* player = core->player();
    if (!player->isPrimaryPlayer())
        CorePlayer::throwUnavailableError(env->toplevel());
    if (fileOperationRefused(scope, FileTransfer::Download))
        fileRaise(env, kClassIllegalOperationError, kFileErrorConfigRefuses);
    if (!request)
        env->toplevel()->raiseNullArgumentError("request");
    SecurityContext* context = scope->callerSecurityContext();
    if (!player->isPrivilegedContent(context) && !player->userInteraction())
        fileRaise(env, kClassIllegalOperationError, kErrorNeedsUserInteraction);
    if (env->toplevel()->builtinClass(kClassByteArray)->isInstance(request->data()))
        fileRaise(env, kClassArgumentError, kFileErrorPostByteArray);
    if (fileReferencesOf(player).dialogOpen())
        fileRaise(env, kClassIllegalOperationError, kFileErrorDialogOpen);
    FileReferenceCore* fileCore = this->fileCore();
    claimFileOperation(env, fileCore, FileOperation::Download);
    std::string url = request->resolvedURL(scope, context).text();
    std::string name = isNullOrUndefined(defaultName) ? std::string() : utf8Text(core->valueToString(defaultName));
    // A bad name from the caller is refused with 2087. A name derived from the URL is tested
    // further down and fails with 2039 instead.
    if (!isValidFileName(name)) {
        fileCore->endOperation();
        fileRaise(env, kClassIllegalOperationError, kFileErrorBadName);
    }
    const char* callerUrl = context ? context->effectiveUrl().text() : "";
    int32_t verdict = player->security().checkUrlNavigation(url.c_str(), context, 1, UserGesture::NotNeeded);
    if (verdict != kNavigationAllowed) {
        fileCore->endOperation();
        scope->throwSecurityViolation(verdict, "FileReference.download", callerUrl, url.c_str());
    }
    ParsedURL parsed(url.c_str(), context ? &context->effectiveUrl() : nullptr, ParsedURL::Resolve::Yes);
    // The name proposed: the given one, else the URL's last component
    // without its query.
    if (name.empty())
        name = downloadNameOfUrl(parsed.text());
    // One error covers three cases: a URL of another kind, a URL that yields no name, and one
    // whose last component cannot be a file name.
    if (parsed.kind() != ParsedURL::kHttp || name.empty() || !isValidFileName(name)) {
        fileCore->endOperation();
        fileRaise(env, kClassIllegalOperationError, kFileErrorUnsupportedUrl);
    }
    std::string transferUrl = parsed.text();
    fileCore->captureRequester(context);
    fileCore->holdOwner();
    // The body is handed over only when the request is a POST with data; in other cases whatever
    // was read into it is dropped.
    std::vector<uint8_t> body;
    if (request->requestBody(scope, body) && request->isPostWithData())
        fileCore->setDownloadRequest(transferUrl, callerUrl, request->idleTimeout(), std::move(body));
    else
        fileCore->setDownloadRequest(transferUrl, callerUrl, request->idleTimeout());
    fileReferencesOf(player).download(fileCore, name);
}

// Starts reading the named file into the given ByteArray and returns. loadOpened, loadChunk and
// loadCompleted then fill the array as the core delivers the bytes.
void FileReferenceObject::load(MethodEnv* env, ScriptObject* data) {
    PlayerTopScope* scope = fileScope(env);
    SecurityContext* context = scope->callerSecurityContext();
    if (context && context->swfVersion() < 10)
        fileRaise(env, kClassIllegalOperationError, kFileErrorUnavailable);
    FileReferenceCore* core = fileCore();
    if (fileOperationRefused(scope, FileTransfer::Upload))
        fileRaise(env, kClassIllegalOperationError, kFileErrorConfigRefuses);
    claimFileOperation(env, core, FileOperation::Load);
    std::string path;
    uint8_t flags = 0;
    // Three conditions share error 2037: no file named, a file without the load flag, and a load
    // still running in the core.
    if (!namedFile(path, flags) || !(flags & kFileMayLoad) || core->loading()) {
        core->endOperation();
        fileRaise(env, kClassIllegalOperationError, kFileErrorInvalidCall);
    }
    // A File names its path itself: the core reads that one.
    if (core->path() != path)
        core->setFile(path, flags);
    // Set before startLoad, because the callbacks write into this array. Clearing loadDone_ makes
    // the data getter answer null again until the new load has completed, even if an earlier one
    // had succeeded.
    loadData_ = data;
    loadDone_ = false;
    core->captureRequester(context);
    core->startLoad();
}

// Claims the operation, notes how much there is to write and opens the save dialog. data must be a
// ByteArray, as the cast below relies on it.
void FileReferenceObject::save(MethodEnv* env, ScriptObject* data, ScriptValue defaultName) {
    PlayerTopScope* scope = fileScope(env);
    PlayerVMCore* core = fileVm(env);
    CorePlayer* player = core->player();
    SecurityContext* context = scope->callerSecurityContext();
    if (context && context->swfVersion() < 10)
        fileRaise(env, kClassIllegalOperationError, kFileErrorUnavailable);
    if (fileOperationRefused(scope, FileTransfer::Download))
        fileRaise(env, kClassIllegalOperationError, kFileErrorConfigRefuses);
    if (!player->isPrivilegedContent(context) && !player->userInteraction())
        fileRaise(env, kClassIllegalOperationError, kErrorNeedsUserInteraction);
    FileReferenceCore* fileCore = this->fileCore();
    // Refused before anything waits for a dialog that cannot open.
    if (fileReferencesOf(player).dialogOpen())
        fileRaise(env, kClassIllegalOperationError, kFileErrorDialogOpen);
    claimFileOperation(env, fileCore, FileOperation::Save);
    std::string name = isNullOrUndefined(defaultName) ? std::string() : utf8Text(core->valueToString(defaultName));
    // An empty name is allowed and goes to the dialog as it is; only a name that was given and is
    // invalid raises.
    if (!name.empty() && !isValidFileName(name)) {
        fileCore->endOperation();
        fileRaise(env, kClassIllegalOperationError, kFileErrorBadName);
    }
    // The bytes from the data's position on, handed to the file a chunk at
    // a time once the dialog chose it.
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(data)->bytes();
    // Holds the array itself, not a copy, so the chunks are read from whatever it contains when
    // they are taken. The total is fixed on the next line: with length 100 and position 40 it is
    // 60, and with a position past the end it is 0.
    saveData_ = data;
    fileCore->setSaveTotal(bytes.length() - std::min(bytes.position(), bytes.length()));
    fileCore->captureRequester(context);
    fileCore->holdOwner();
    fileReferencesOf(player).saveData(fileCore, name);
}

// Hands the next piece of the array to the save and moves the array's position past it, so that
// repeated calls walk through the data. Zero means that nothing is left, that the limit was zero
// or that no array is set.
uint32_t FileReferenceObject::copyFromData(ChunkBuffer& buffer, uint64_t limit) {
    auto* data = static_cast<ByteArrayObject*>(saveData_.get());
    if (!data)
        return 0;
    ByteArrayCore& bytes = data->bytes();
    uint32_t from = std::min(bytes.position(), bytes.length());
    // The smallest of four bounds wins: the bytes left, the caller's limit, the chunk capacity and
    // the buffer's real size. With length 100, position 40 and a limit of 50, count is 50 if the
    // buffer has room, and the position becomes 90; the next call gets the last 10.
    uint64_t count = std::min<uint64_t>({bytes.length() - from, limit, ChunkBuffer::chunkCapacity, buffer.data.size()});
    if (count > 0)
        std::memcpy(buffer.data.data(), bytes.data() + from, size_t(count));
    bytes.setPosition(from + uint32_t(count));
    return uint32_t(count);
}

// Gives the array its full size at the start and rewinds it, so the chunks fill it from the first
// byte and older content is not kept in front of them.
void FileReferenceObject::loadOpened(uint64_t size) {
    auto* data = static_cast<ByteArrayObject*>(loadData_.get());
    if (!data)
        return;
    // Changing the array can raise a script error, but no script call is waiting here to receive
    // it. The wrapper reports the error instead of letting it run into the core.
    runReportingScriptErrors(playerCore(), [&] {
        data->bytes().setLength(uint32_t(size));
        data->bytes().setPosition(0);
    });
}

// The write continues at the array's current position, so the chunks line up only because
// loadOpened set it to 0 and nothing here moves it in between.
void FileReferenceObject::loadChunk(const std::vector<uint8_t>& chunk, uint64_t delivered, uint64_t total) {
    if (auto* data = static_cast<ByteArrayObject*>(loadData_.get()))
        runReportingScriptErrors(playerCore(), [&] { data->bytes().write(chunk.data(), uint32_t(chunk.size())); });
    // An empty file has a total of 0 and gets no progress event.
    if (total != 0)
        fileProgress(delivered, total);
}

// Rewinds the array so that script reads from its start, and opens it to the data getter. The core
// has to call this before it reports LoadSaveCompleted, or a listener of "complete" would still
// see null.
void FileReferenceObject::loadCompleted() {
    if (auto* data = static_cast<ByteArrayObject*>(loadData_.get()))
        data->bytes().setPosition(0);
    loadDone_ = true;
}

// Stops a transfer as well as a load or save without asking which one runs, so it can be called at
// any time, even on a reference that never did anything. The claim is released last, and this
// method dispatches no event itself.
void FileReferenceObject::cancel() {
    FileReferenceCore* core = fileCore();
    core->cancelTransfer();
    core->stopLoadSave();
    core->releaseScriptObject();
    core->endOperation();
}

// ---- events ----

void FileReferenceObject::fileEvent(FileEvent kind, int32_t detail) {
    PlayerVMCore* core = playerCore();
    auto simple = [&](const char* type) {
        dispatchSimpleEvent(core->internStringLatin1(type), EventBubbles::No, EventCancelable::No);
    };
    // The context recorded when the operation began; script may no longer be running when the
    // event arrives. Its URL is left empty when there is none.
    SecurityContext* requester = fileCore()->requesterContext();
    String* requesterUrl = fileText(core, requester ? requester->effectiveUrl().text() : "");
    switch (kind) {
    case FileEvent::Selected:
    case FileEvent::TargetSelected:
        simple("select");
        break;
    case FileEvent::Cancelled:
        simple("cancel");
        break;
    case FileEvent::DownloadOpened:
    case FileEvent::UploadOpened:
        simple("open");
        break;
    case FileEvent::DownloadCompleted:
        simple("complete");
        break;
    case FileEvent::DownloadFailed:
    case FileEvent::UploadFailed:
        // A refusal becomes a security error, 2049 for an upload and 2048 for a download, and a
        // broken transfer an ioError with 2038. Any other detail dispatches nothing.
        if (detail == kFileAccessRefused) {
            dispatchSecurityErrorEvent(this, kind == FileEvent::UploadFailed ? kFileErrorCannotUpload : kFileErrorCannotLoad,
                                       requesterUrl, fileText(core, fileCore()->transferURL()));
        } else if (detail == kFileTransferFailed) {
            EventKind error;
            error.type = core->internStringLatin1("ioError");
            dispatchIOErrorEvent(this, error, kFileErrorStream, fileText(core, fileCore()->transferURL()));
        }
        break;
    // Silent on purpose of order: uploadAnswered dispatches "complete" itself, together with the
    // status and the response data.
    case FileEvent::UploadCompleted:
        break;
    case FileEvent::LoadSaveOpened:
        simple("open");
        break;
    case FileEvent::LoadSaveCompleted:
        simple("complete");
        break;
    // Names the file's path instead of a URL, as a load or save has no address to report.
    case FileEvent::LoadSaveFailed: {
        EventKind error;
        error.type = core->internStringLatin1("ioError");
        dispatchIOErrorEvent(this, error, kFileErrorStream, fileText(core, fileCore()->path()), FailedResource::File);
        break;
    }
    }
}

// The counts reach script as Numbers, which are exact up to 2 to the power of 53.
void FileReferenceObject::fileProgress(uint64_t done, uint64_t total) {
    PlayerVMCore* core = playerCore();
    String* type = core->internStringLatin1("progress");
    dispatchProgressEvent(this, type, double(done), double(total));
}

// Success dispatches the response status, "complete" and then the body. Failure dispatches the
// status events if the server answered at all, perhaps the body, and last an ioError. With status
// 0 only the ioError is left.
void FileReferenceObject::uploadAnswered(const FileUploadState& state) {
    PlayerVMCore* core = playerCore();
    FileReferenceCore* fileCore = this->fileCore();
    // Falls back to the address the upload was sent to when the answer names none.
    String* url = fileText(core, state.responseURL.empty() ? fileCore->transferURL() : state.responseURL);
    // Differs from the response lambda below in more than letter case: this one dispatches the
    // type it is given and carries no headers.
    auto responseStatus = [&](const char* type) {
        EventKind kind;
        kind.type = core->internStringLatin1(type);
        dispatchHTTPStatusEvent(this, kind, state.status, false, url);
    };
    auto responseData = [&] {
        if (state.responseBody.empty())
            return;
        std::string text(state.responseBody.begin(), state.responseBody.end());
        String* body = fileText(core, text);
        String* type = core->internStringLatin1("uploadCompleteData");
        // The array has five slots for a count of 4: the first is the receiver's place and is not
        // counted, like argv[0] in the natives.
        deliverGuarded(this, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
            ScriptValue args[5] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue, stringToValue(body)};
            return constructPlayerEvent(this, kPlayerDataEvent, args, 4);
        });
    };
    // 200 and 299 succeed, 300 does not, and the failed flag overrules even a 200.
    bool ok = !state.failed && state.status >= 200 && state.status < 300;
    // The response as script sees it, with its headers.
    auto response = [&] {
        dispatchHttpStatusEvent(this, state.status, false, url, fileText(core, state.responseHeaders));
    };
    if (ok) {
        response();
        // Ended before "complete" goes out, so that its listener can start the next operation on
        // this reference without meeting error 2174.
        fileCore->endOperation();
        dispatchSimpleEvent(core->internStringLatin1("complete"), EventBubbles::No, EventCancelable::No);
        responseData();
        return;
    }
    // The body of a failed answer is dispatched only if script listens for "httpResponseStatus".
    if (state.status > 0) {
        response();
        responseStatus("httpStatus");
        if (hasListenerFor(core->internStringLatin1("httpResponseStatus"), OwnerCheck::Off))
            responseData();
    }
    // The claim goes first here too, and the shared failure path of fileEvent then builds the
    // ioError, which names the transfer URL rather than the response's.
    fileCore->endOperation();
    fileEvent(FileEvent::UploadFailed, kFileTransferFailed);
}

// ---- class ----

void* FileReferenceClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) FileReferenceClass(t);
}

// Registers create as the maker of instances. The prototype has to exist before the first of them,
// since create passes it to the constructor.
FileReferenceClass::FileReferenceClass(DispatchTable* vt) : ClassClosure(vt, &FileReferenceObject::create) {
    createPrototype();
}

void nativeClass_FileReferenceClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&FileReferenceClass::createClass);
    // Script slots begin right behind the C++ part, so size and slot offset are equal and follow
    // sizeof when a member is added. Both are stored in 16 bits, which limits the native part to
    // 65535 bytes.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(FileReferenceClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(FileReferenceObject));
}

// ---- natives ----

ScriptValue native_FileReference_get_name(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string path = fileSelf(argv)->requirePath(env);
    return stringToValue(fileText(fileVm(env), fileNameOfPath(path)));
}

// Asks the file system at each call, so the answer follows changes to the file. A file that can no
// longer be read raises an IOError with 2038, and a reference without a file has already raised
// 2037.
ScriptValue native_FileReference_get_size(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string path = fileSelf(argv)->requirePath(env);
    uint64_t size = 0;
    if (!fileSizeOf(path, &size))
        fileRaise(env, kClassIOError, kFileErrorStream);
    return env->core()->doubleToValue(double(size));
}

ScriptValue native_FileReference_get_type(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string type = fileTypeOfName(fileNameOfPath(fileSelf(argv)->requirePath(env)));
    if (type.empty())
        return kNullObject;
    return stringToValue(fileText(fileVm(env), type));
}

// The path is fetched only for its check: a reference without a file raises 2037 here as in the
// other getters, and one with a file gets null.
ScriptValue native_FileReference_get_creator(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Files carry no creator codes here.
    fileSelf(argv)->requirePath(env);
    return kNullObject;
}

// fileTimesOf fills both times, the modified one first. This getter uses the second and the one
// below the first.
ScriptValue native_FileReference_get_creationDate(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string path = fileSelf(argv)->requirePath(env);
    double modified = 0, created = 0;
    if (!fileTimesOf(path, &modified, &created))
        fileRaise(env, kClassIOError, kFileErrorStream);
    return fileDate(env, created);
}

ScriptValue native_FileReference_get_modificationDate(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string path = fileSelf(argv)->requirePath(env);
    double modified = 0, created = 0;
    if (!fileTimesOf(path, &modified, &created))
        fileRaise(env, kClassIOError, kFileErrorStream);
    return fileDate(env, modified);
}

// Unlike the getters above, it does not ask for a path: without a completed load the answer is
// null and not an error.
ScriptValue native_FileReference_get_data(MethodEnv* env, int32_t, ScriptValue* argv) {
    SecurityContext* context = fileScope(env)->callerSecurityContext();
    if (context && context->swfVersion() < 10)
        fileRaise(env, kClassIllegalOperationError, kFileErrorUnavailable);
    ScriptObject* data = fileSelf(argv)->loadedData();
    return data ? objectToValue(data) : kNullObject;
}

ScriptValue native_FileReference__load(MethodEnv* env, int32_t, ScriptValue* argv) {
    fileSelf(argv)->load(env, asObject(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_FileReference__save(MethodEnv* env, int32_t, ScriptValue* argv) {
    fileSelf(argv)->save(env, asObject(argv[1]), argv[2]);
    return kUndefinedValue;
}

// The filters are optional, so argv[1] is read only when argc says it is there; without it null
// stands for no filters.
ScriptValue native_FileReference_browse(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return boolToValue(fileSelf(argv)->browse(env, argc >= 1 ? argv[1] : kNullObject));
}

ScriptValue native_FileReference_upload(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A missing request becomes a null pointer, which upload turns into the null argument error
    // after its configuration check.
    auto* request = isNullOrUndefined(argv[1]) ? nullptr : static_cast<URLRequestObject*>(valuePointer(argv[1]));
    fileSelf(argv)->upload(env, request, argv[2], FileReferenceObject::UploadBody::Form);
    return kUndefinedValue;
}

// Shares upload with the form variant. The null field name is never looked at for this kind.
ScriptValue native_FileReference_uploadUnencoded(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* request = isNullOrUndefined(argv[1]) ? nullptr : static_cast<URLRequestObject*>(valuePointer(argv[1]));
    fileSelf(argv)->upload(env, request, kNullObject, FileReferenceObject::UploadBody::Unencoded);
    return kUndefinedValue;
}

ScriptValue native_FileReference_download(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    auto* request = isNullOrUndefined(argv[1]) ? nullptr : static_cast<URLRequestObject*>(valuePointer(argv[1]));
    fileSelf(argv)->download(env, request, argc >= 2 ? argv[2] : kNullObject);
    return kUndefinedValue;
}

ScriptValue native_FileReference_cancel(MethodEnv*, int32_t, ScriptValue* argv) {
    fileSelf(argv)->cancel();
    return kUndefinedValue;
}

ScriptValue native_FileReference_requestPermission(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Files need no permission here: the answer is "granted" at once.
    FileReferenceObject* self = fileSelf(argv);
    PlayerVMCore* core = fileVm(env);
    String* type = core->internStringLatin1("permissionStatus");
    String* granted = core->internStringLatin1("granted");
    // Listeners run inside this call, so script sees the event before requestPermission returns.
    deliverGuarded(self, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        ScriptValue args[5] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue, stringToValue(granted)};
        return constructPlayerEvent(self, kPlayerPermissionEvent, args, 4);
    });
    return kUndefinedValue;
}

// Raises in a background worker and does nothing otherwise.
ScriptValue native_FileReference__ensureIsRootPlayer(MethodEnv* env, int32_t, ScriptValue*) {
    if (!fileVm(env)->player()->isPrimaryPlayer())
        CorePlayer::throwUnavailableError(env->toplevel());
    return kUndefinedValue;
}

ScriptValue native_FileReference_get_permissionStatus(MethodEnv* env, int32_t, ScriptValue*) {
    return stringToValue(fileVm(env)->internStringLatin1("granted"));
}

}  // namespace tuvo
