/*
 * Stores what script sets on a URLRequest and turns it into the URL, body and login that go out.
 * create copies the default switches and records once whether the creating code holds "httpAll";
 * setMethod, requestBody and the switch accessors later test that stored flag. A load's URL passes
 * from effectiveURL, which picks the text and adds GET data, to resolvedURL, which resolves it for
 * the asking content. useRedirectedURL needs a source request whose response URL is already set,
 * and what it stores replaces url in later effectiveURL calls. The raise calls are relied on to
 * throw, as the code after them runs on without a return.
 */
#include "player/net/url/URLRequestObject.h"

#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/base/CStringHelpers.h"
#include "player/base/PlatformFileSystem.h"
#include "player/base/PlatformText.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/UserAgentString.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/net/url/URLRequestDefaultsClass.h"
#include "player/security/ApplicationSecurityHost.h"
#include "player/security/MultipartBodyGuard.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorApplicationOnly = 3205;
constexpr int32_t kErrorInvalidDigest = 2034;
constexpr int32_t kErrorIncorrectSequence = 2037;

// argv[0] is the receiver. The cast is unchecked, so a native using this must be bound to
// URLRequest instances only.
URLRequestObject* self(ScriptValue* argv) { return static_cast<URLRequestObject*>(valuePointer(argv[0])); }

PlayerVMCore* playerCoreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

// Makes no conversion: a number or an object counts as null here, just as a missing text does.
String* stringArgument(ScriptValue v) { return isStringValue(v) ? stringOf(v) : nullptr; }

ScriptValue stringResult(String* s) { return s ? stringToValue(s) : kNullObject; }

// The security context of the code now running, or none.
SecurityContext* runningContext(ExecCore* core) {
    auto* c = PlayerCodeContext::fromCodeContext(core->currentCodeContext());
    return c ? c->securityContext() : nullptr;
}

// Whether the running code holds a permission of the application host.
bool callerHoldsPermission(PlayerVMCore* core, const char* permission) {
    // Without a running context or an application host the answer is no, so the permission has to
    // be granted explicitly.
    SecurityContext* context = runningContext(core);
    ApplicationSecurityHost* host = core->hostObject();
    return context && host && host->permits(permission, context->exactRealm());
}

// Tests the flag recorded when the request was created, not the permission of the code that calls
// now.
void requireApplicationContent(MethodEnv* env, URLRequestObject* request) {
    if (!request->httpAllPermitted())
        playerCoreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError),
                                            kErrorApplicationOnly);
}

// Matches the all-lower and the all-upper spelling only: "get" and "GET" pass, "Get" does not.
bool isMethod(String* method, const char* lower, const char* upper) {
    return method && (method->equalsLatin1(lower) || method->equalsLatin1(upper));
}

// A URL text resolved against the content of context (the player's rule:
// app: content below its root, other content by the URL record's rules).
ParsedURL resolveForContent(const char* text, SecurityContext* context, CorePlayer* player) {
    // With nothing to resolve against, the text is parsed as it stands, so a relative URL stays
    // relative.
    if (!context || !player)
        return ParsedURL(text, nullptr, ParsedURL::Resolve::No);
    // The security state has already resolved the text, so the constructor is told only to parse
    // it and not to resolve a second time.
    return ParsedURL(player->security().resolveUrlForContext(text, context).c_str(), nullptr, ParsedURL::Resolve::No);
}

}  // namespace

std::string utf8Text(String* s) {
    if (!s)
        return {};
    // The length is passed along with the pointer, so a NUL inside the string does not cut the
    // result short.
    StringUtf8Copy text(s);
    return std::string(text.c_str(), size_t(text.length()));
}

std::string valueText(ExecCore* core, ScriptValue v) { return utf8Text(core->valueToString(v)); }

std::string requestText(Toplevel* toplevel, ScriptValue v) {
    return utf8Text(static_cast<PlayerTopScope*>(toplevel)->valueToDisplayString(v));
}

// ---- digests ----

std::string formatDigestHex(const uint8_t* digest) {
    std::string out;
    out.reserve(2 * URLRequestObject::kDigestBytes);
    // The high half of each byte comes first: 0x4F gives "4", then "F". parseDigestHex reads the
    // pairs in the same order.
    for (int32_t i = 0; i < URLRequestObject::kDigestBytes; ++i) {
        out += hexDigit(digest[i] >> 4);
        out += hexDigit(digest[i] & 15);
    }
    return out;
}

bool parseDigestHex(const char* text, size_t length, uint8_t* digest) {
    // The length is checked before the loop, which reads text by index up to character 63 and
    // looks for no terminator.
    if (length != 2 * size_t(URLRequestObject::kDigestBytes))
        return false;
    for (int32_t i = 0; i < URLRequestObject::kDigestBytes; ++i) {
        // Two characters make one byte: "4f" gives hi 4 and lo 15, and 4 << 4 | 15 is 79. A
        // character that is no hexadecimal digit gives a negative value and ends the parse, with
        // the bytes before it already written to digest; a caller must not use the buffer after
        // false.
        int32_t hi = hexValue(uint8_t(text[2 * i])), lo = hexValue(uint8_t(text[2 * i + 1]));
        if (hi < 0 || lo < 0)
            return false;
        digest[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}

// ---- the object ----

URLRequestObject::URLRequestObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {
    // Null is the "no data" state that effectiveURL, requestBody and isPostWithData test for.
    data_.set(this, kNullObject);
}

// The class closure calls this to make each instance. The memory comes from the collector, sized
// by the instance traits, and the object is built in place there, so it must not be deleted by
// hand.
void* URLRequestObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    auto* request = ::new (ScriptObject::allocate(gcOf(c), it->traits())) URLRequestObject(it, c->prototype());
    auto* core = static_cast<PlayerVMCore*>(request->core());
    request->method_.set(request, playerString(core, kPlayerStrGetUpperCase));
    // Fixed here for the life of the request, from the code running at this moment. No native
    // changes it afterwards.
    request->httpAllPermitted_ = callerHoldsPermission(core, "httpAll");
    auto* toplevel = static_cast<PlayerTopScope*>(c->toplevel());
    // The defaults are read by slot name at each creation, so a change to them reaches requests
    // made later but not those that already exist.
    auto* defaults = static_cast<URLRequestDefaultsClass*>(toplevel->playerClass(kPlayerURLRequestDefaults));
    request->userAgent_.set(request, defaults->userAgent());
    request->useCache_ = defaults->booleanSlot("_useCache");
    request->cacheResponse_ = defaults->booleanSlot("_cacheResponse");
    request->idleTimeout_ = defaults->numberSlot("_idleTimeout");
    request->manageCookies_ = defaults->booleanSlot("_manageCookies");
    request->followRedirects_ = defaults->booleanSlot("_followRedirects");
    request->authenticate_ = defaults->booleanSlot("_authenticate");
    return request;
}


// Every field that refers to a collected object has to be marked here; a new RCMember or
// ValueMember needs its own line, or the collector could free what it points to. data_ is marked
// as a value because it may hold a number as well as an object.
bool URLRequestObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(url_.get());
    gc->markValue(data_.word());
    gc->markObject(contentType_.get());
    gc->markObject(requestHeaders_.get());
    gc->markObject(method_.get());
    gc->markObject(userAgent_.get());
    gc->markObject(credentialUser_.get());
    gc->markObject(credentialPassword_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

ZarvelString URLRequestObject::effectiveURL(Toplevel* toplevel) {
    // A null url raises even when a redirected URL is set, since this test comes first.
    if (!url_.get())
        toplevel->raiseNullArgumentError("url");
    ZarvelString text;
    if (!redirectedURL_.isEmpty()) {
        text = redirectedURL_;
    } else {
        StringUtf8Copy utf8(url_.get());
        text.assign(utf8.c_str(), utf8.length());
    }
    if (!isNullOrUndefined(data_.word()) && isMethod(method_.get(), "get", "GET")) {
        std::string query = requestText(toplevel, data_.word());
        if (!findChar(text.c_str(), '?'))
            text.appendChar('?');
        text.appendBytes(query.data(), int32_t(query.size()));
    }
    return text;
}

ParsedURL URLRequestObject::resolvedURL(Toplevel* toplevel, SecurityContext* context) {
    ZarvelString text = effectiveURL(toplevel);
    auto* core = static_cast<PlayerVMCore*>(this->core());
    // An app:/ URL stays one, also when the bundle maps it to no file: were
    // it joined to the application directory as a file: URL instead, the
    // load would open that path unconfined, through any link below the
    // directory that leads out of it.
    return resolveForContent(text.c_str(), context, core->player());
}

bool URLRequestObject::requestBody(Toplevel* toplevel, std::vector<uint8_t>& body) {
    // Cleared first, so a false return leaves no bytes of an earlier body behind.
    body.clear();
    ScriptValue data = data_.word();
    if (isNullOrUndefined(data))
        return false;
    // Without "httpAll" only a POST carries a body. With it the method is not looked at, and any
    // data that is set becomes the body.
    if (!httpAllPermitted_ && !isMethod(method_.get(), "post", "POST"))
        return false;
    // A ByteArray goes out byte for byte, from its first byte to its length. It must be tested
    // before the text conversion below, which would turn it into a string.
    if (toplevel->builtinClass(kClassByteArray)->isInstance(data)) {
        ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(data))->bytes();
        body.assign(bytes.data(), bytes.data() + bytes.length());
        return true;
    }
    // Turning an object into text can run its toString in script, so this may throw;
    // isBlockedPostBody catches that for its own check.
    std::string text = requestText(toplevel, data);
    auto* core = static_cast<PlayerVMCore*>(this->core());
    if (core->player() && core->player()->contentContexts().useCodePage()) {
        // The converted text is copied into the string before its buffer is freed. When the
        // conversion yields null, the UTF-8 text is kept and sent. ByteArray data has returned
        // earlier and never gets here.
        if (char* native = convertUtf8ToNative(text.c_str())) {
            text = native;
            std::free(native);
        }
    }
    body.assign(text.begin(), text.end());
    return true;
}

// Only null and undefined count as no data; an empty string or an empty ByteArray set as data
// still makes this true.
bool URLRequestObject::isPostWithData() const {
    return !isNullOrUndefined(data_.word()) && isMethod(method_.get(), "post", "POST");
}

bool URLRequestObject::isBlockedPostBody(Toplevel* toplevel) {
    // Without a content type of its own the body goes as a form of
    // variables, never as multipart.
    if (!isPostWithData() || !contentType_.get())
        return false;
    std::vector<uint8_t> body;
    {
        // The frame has to be in place before requestBody runs, since converting the data may
        // throw a script exception. The handler first hands the exception to the frame, then goes
        // on with an empty body, so this check does not pass the error on to its caller. The inner
        // block closes the frame before the body is examined.
        CatchFrame frame(core());
        try {
            requestBody(toplevel, body);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            body.clear();
        }
    }
    // The scanner takes a 32-bit length. A larger body is refused outright, because the cast below
    // would shorten its size: 0x100000005 bytes would be scanned as 5.
    if (body.size() > 0xffffffffu)
        return true;
    return isBlockedMultipartBody(utf8Text(contentType_.get()).c_str(), body.data(), uint32_t(body.size()));
}

bool URLRequestObject::ownCredentials(LoginCredentials& out) const {
    // An empty user name counts as no login. out is then left untouched, so the caller must go by
    // the result.
    if (!credentialUser_.get() || credentialUser_->length() == 0)
        return false;
    out.user = utf8Text(credentialUser_.get());
    // A user without a password is still a login; the password is sent as an empty text.
    out.password = credentialPassword_.get() ? utf8Text(credentialPassword_.get()) : std::string();
    return true;
}

bool lookupLoginCredentials(CorePlayer* player, const ParsedURL& url, LoginCredentials& out) {
    ScriptObject* table = player ? player->security().existingLoginCredentials() : nullptr;
    if (!table)
        return false;
    Toplevel* toplevel = table->toplevel();
    ExecCore* core = table->core();
    // For host "h" and port 8080 the key is "h:8080".
    ZarvelString key(url.host());
    key.appendChar(':');
    key.appendInteger(url.port(), 10);
    auto entryOf = [&](const ZarvelString& name) {
        return toplevel->getPublicProperty(objectToValue(table), core->newStringFromUTF8CString(name.c_str()));
    };
    ScriptValue entry = entryOf(key);
    // The entry with the port wins. For port 80 the lookup tries "h:80", then "h"; for port 8080
    // it stops after "h:8080", so a login stored under the bare host is not used for unusual
    // ports.
    if (isNullOrUndefined(entry) && (url.port() == 80 || url.port() == 443))
        entry = entryOf(url.host());
    // The null test is needed beside the object test, so that an entry set to null counts as not
    // found.
    if (!isObjectValue(entry) || isNullOrUndefined(entry))
        return false;
    auto member = [&](const char* name, std::string& into) {
        ScriptValue v = toplevel->getPublicProperty(entry, core->internStringLatin1(name));
        if (!isNullOrUndefined(v))
            into = valueText(core, v);
    };
    // Reset first, so a member missing from the entry gives an empty text and not what the caller
    // had in out. An entry with neither member still returns true.
    out = LoginCredentials();
    member("user", out.user);
    member("pw", out.password);
    return true;
}

// ---- class ----

void* URLRequestClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) URLRequestClass(t);
}

// Hands create to the base class as the maker of instances. The prototype is built here because
// create passes it to each new request.
URLRequestClass::URLRequestClass(DispatchTable* vt) : ClassClosure(vt, &URLRequestObject::create) {
    createPrototype();
}

void nativeClass_URLRequestClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&URLRequestClass::createClass);
    // The script slots begin directly behind the C++ object, so the offset equals the size. Taking
    // both from sizeof keeps them right when fields are added, as long as the size fits 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(URLRequestClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(URLRequestObject));
}

// ---- natives ----

ScriptValue native_URLRequest_get_url(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringResult(self(argv)->url());
}

ScriptValue native_URLRequest_set_url(MethodEnv*, int32_t, ScriptValue* argv) {
    // The text is not parsed or checked here. A value that is no string stores null, which shows
    // up as an error only when effectiveURL is called.
    self(argv)->url_.set(self(argv), stringArgument(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_URLRequest_get_data(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->data(); }

ScriptValue native_URLRequest_set_data(MethodEnv*, int32_t, ScriptValue* argv) {
    // The value is kept as given and turned into text or bytes only when a URL or body is built,
    // so changes made to the object in between are sent.
    self(argv)->data_.set(self(argv), argv[1]);
    return kUndefinedValue;
}

ScriptValue native_URLRequest_get_contentType(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringResult(self(argv)->contentType());
}

ScriptValue native_URLRequest_set_contentType(MethodEnv*, int32_t, ScriptValue* argv) {
    self(argv)->contentType_.set(self(argv), stringArgument(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_URLRequest_get_method(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringResult(self(argv)->method());
}

// Content without the "httpAll" permission may only GET and POST.
ScriptValue native_URLRequest_setMethod(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLRequestObject* request = self(argv);
    String* method = stringArgument(argv[1]);
    if (!method)
        env->toplevel()->raiseNullArgumentError("method");
    method = env->core()->internString(method);
    // Without the permission "PUT" raises, and so does "Get", because only the two spellings of
    // each name are accepted. The test comes before the store, so a refused method leaves the old
    // one in place.
    if (!request->httpAllPermitted() && !isMethod(method, "get", "GET") && !isMethod(method, "post", "POST"))
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "method");
    request->method_.set(request, method);
    return kUndefinedValue;
}

ScriptValue native_URLRequest_get_requestHeaders(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptObject* headers = self(argv)->requestHeaders();
    return headers ? objectToValue(headers) : kNullObject;
}

ScriptValue native_URLRequest_setRequestHeaders(MethodEnv*, int32_t, ScriptValue* argv) {
    // Anything that is no object clears the headers. The elements are not looked at here.
    self(argv)->requestHeaders_.set(self(argv),
                                    isObjectValue(argv[1]) ? static_cast<ScriptObject*>(valuePointer(argv[1])) : nullptr);
    return kUndefinedValue;
}

ScriptValue native_URLRequest_get_digest(MethodEnv* env, int32_t, ScriptValue* argv) {
    const uint8_t* digest = self(argv)->digest();
    if (!digest)
        return kNullObject;
    return stringToValue(env->core()->newStringLatin1(formatDigestHex(digest).c_str()));
}

ScriptValue native_URLRequest_set_digest(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLRequestObject* request = self(argv);
    String* text = stringArgument(argv[1]);
    if (!text) {
        // Only the flag is cleared. The old bytes stay in digest_, but digest() hides them while
        // the flag is false.
        request->hasDigest_ = false;
        return kUndefinedValue;
    }
    StringUtf8Copy utf8(text);
    // Parsed into a local buffer because the parse can fail halfway; a malformed text then raises
    // with the request's previous digest and flag unchanged.
    uint8_t digest[URLRequestObject::kDigestBytes];
    if (!parseDigestHex(utf8.c_str(), size_t(utf8.length()), digest))
        playerCoreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kErrorInvalidDigest);
    std::memcpy(request->digest_, digest, sizeof digest);
    request->hasDigest_ = true;
    return kUndefinedValue;
}

// Defines the getter and setter of one switch. The name is pasted into both function names and,
// with an underscore added, into the field name, so it must match the field and the declarations
// in the header. Reading is guarded as well as writing, and the guard runs before the field is
// touched.
#define URL_REQUEST_SWITCH(name)                                                        \
    ScriptValue native_URLRequest_get_##name(MethodEnv* env, int32_t, ScriptValue* argv) { \
        requireApplicationContent(env, self(argv));                                     \
        return boolToValue(self(argv)->name##_);                                         \
    }                                                                                    \
    ScriptValue native_URLRequest_set_##name(MethodEnv* env, int32_t, ScriptValue* argv) { \
        requireApplicationContent(env, self(argv));                                     \
        self(argv)->name##_ = env->core()->valueToBoolean(argv[1]);                     \
        return kUndefinedValue;                                                          \
    }

URL_REQUEST_SWITCH(followRedirects)
URL_REQUEST_SWITCH(manageCookies)
URL_REQUEST_SWITCH(useCache)
URL_REQUEST_SWITCH(cacheResponse)
URL_REQUEST_SWITCH(authenticate)
#undef URL_REQUEST_SWITCH

ScriptValue native_URLRequest_get_userAgent(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireApplicationContent(env, self(argv));
    return stringResult(self(argv)->userAgent());
}

ScriptValue native_URLRequest_set_userAgent(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLRequestObject* request = self(argv);
    requireApplicationContent(env, request);
    String* value = stringArgument(argv[1]);
    // Null does not clear the field: it puts the player's own user agent back, so the getter
    // returns a text afterwards.
    if (!value)
        value = env->core()->newStringFromUTF8CString(buildUserAgentString(playerCoreOf(env)->player()).c_str());
    request->userAgent_.set(request, value);
    return kUndefinedValue;
}

ScriptValue native_URLRequest_get_idleTimeout(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireApplicationContent(env, self(argv));
    return env->core()->doubleToValue(self(argv)->idleTimeout());
}

ScriptValue native_URLRequest__SetIdleTimeout(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireApplicationContent(env, self(argv));
    self(argv)->idleTimeout_ = env->core()->valueToNumber(argv[1]);
    return kUndefinedValue;
}

// The URL this request loads from after a redirect of sourceRequest: the
// host the source ended on, with this request's path (or, for wholeURL,
// this request's last segment in the source's final folder).
ScriptValue native_URLRequest_useRedirectedURL(MethodEnv* env, int32_t, ScriptValue* argv) {
    URLRequestObject* request = self(argv);
    Toplevel* toplevel = env->toplevel();
    ExecCore* core = env->core();
    if (!request->url())
        toplevel->raiseNullArgumentError("url");
    // A null source withdraws an earlier redirect, and the request loads from url again.
    if (!isObjectValue(argv[1]) || isNullOrUndefined(argv[1])) {
        request->redirectedURL_.clear();
        return kUndefinedValue;
    }
    auto* source = static_cast<URLRequestObject*>(valuePointer(argv[1]));
    // An empty response URL means the source has no final URL recorded yet, so there is no
    // redirect to copy.
    if (source->responseURL().isEmpty())
        playerCoreOf(env)->raisePlayerError(toplevel->builtinClass(kClassError), kErrorIncorrectSequence);
    SecurityContext* context = runningContext(core);
    ParsedURL redirect = resolveForContent(source->responseURL().c_str(), context, playerCoreOf(env)->player());
    ParsedURL own = request->resolvedURL(toplevel, context);
    ZarvelString result;
    if (core->valueToBoolean(argv[2])) {
        const char* r = redirect.text();
        const char* end = r + std::strcspn(r, "?#");
        const char* cut = end;
        while (cut > r && cut[-1] != '/')
            --cut;
        // The slash is dropped because the segment appended below brings its own.
        if (cut > r)
            --cut;
        result.assign(r, int32_t(cut - r));
        const char* lastSlash = findLastChar(own.text(), '/');
        result.append(lastSlash ? lastSlash : own.text());
    } else {
        ParsedURL origin;
        if (redirect.originWithSlash(origin)) {
            bool ownHttp = skipPrefixNoCase(own.text(), "http://") != nullptr;
            bool redirectHttp = skipPrefixNoCase(origin.text(), "http://") != nullptr;
            if (ownHttp != redirectHttp) {
                result.assign(ownHttp ? "http://" : "https://", -1);
                result.append(std::strstr(origin.text(), "://") + 3);
            } else {
                result = origin.fullURL();
            }
        }
        // The origin ends in a slash, which would double the one that starts the path. When the
        // redirect has no origin, result is empty here and consists of the path alone.
        if (!result.isEmpty() && result[result.length() - 1] == '/')
            result.truncate(result.length() - 1);
        result.append(own.path());
    }
    // Both a pattern and a string replacement are needed, or this step is skipped. It calls
    // script's own replace on the text, so the pattern may be a string or a RegExp. args[0] is the
    // receiver, and the count of 2 covers the two arguments after it.
    if (!isNullOrUndefined(argv[3]) && isStringValue(argv[4])) {
        Multiname replace(core->publicNamespaces(), core->internStringLatin1("replace"));
        ScriptValue args[3] = {stringToValue(core->newStringFromUTF8CString(result.c_str())), argv[3], argv[4]};
        ScriptValue replaced = callProperty(toplevel, args[0], replace, 2, args);
        result.assign(valueText(core, replaced).c_str(), -1);
    }
    // Stored last: an exception raised above, also one from replace, leaves the previous
    // redirected URL in force.
    request->redirectedURL_ = result;
    return kUndefinedValue;
}

}  // namespace tuvo
