// The native half of URLRequest: the fields every loader reads (URL,
// method, data, content type, headers, digest, transfer switches, login)
// and the operations that turn them into what is sent: the effective and
// the resolved URL, the body, the multipart check and the credentials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/base/ParsedURL.h"
#include "player/base/ZarvelString.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CorePlayer;
class ExecCore;
class MethodEnv;
class SecurityContext;
class String;
class Toplevel;
struct NativeClassEntry;

// A request's own login or one found for its host.
struct LoginCredentials {
    std::string user;
    std::string password;
};

class URLRequestObject : public ScriptObject {
public:
    static constexpr int32_t kDigestBytes = 32;

    static void* create(void* classObject);
    URLRequestObject(DispatchTable* vt, ScriptObject* proto);
    bool gcTrace(GC* gc, size_t cursor) override;

    // The URL every loader starts from: the redirected URL when one is set,
    // else url, with GET data appended after a "?" (or directly when the URL
    // has a query already). TypeError 2007 naming "url" when url is null.
    ZarvelString effectiveURL(Toplevel* toplevel);
    // effectiveURL resolved against the content of context; an app:/ URL of
    // a file the application does not hold becomes the path below the
    // application directory (never above it).
    ParsedURL resolvedURL(Toplevel* toplevel, SecurityContext* context);
    // The bytes to send; false when there is no body (no data, or GET data
    // of content without the "httpAll" permission, which travels in the URL).
    bool requestBody(Toplevel* toplevel, std::vector<uint8_t>& body);
    // Data to send with the method POST (upper or lower case).
    bool isPostWithData() const;
    // Whether a posted multipart body is one the player refuses to send
    // without a user's action (a file part, a nested multipart body, a
    // malformed form); a body that cannot be built counts as empty.
    bool isBlockedPostBody(Toplevel* toplevel);
    // The request's own login, when it names a user.
    bool ownCredentials(LoginCredentials& out) const;

    // ---- fields ----
    String* url() const { return url_.get(); }
    ScriptValue data() const { return data_.word(); }
    String* contentType() const { return contentType_.get(); }
    ScriptObject* requestHeaders() const { return requestHeaders_.get(); }
    String* method() const { return method_.get(); }
    String* userAgent() const { return userAgent_.get(); }
    const uint8_t* digest() const { return hasDigest_ ? digest_ : nullptr; }
    double idleTimeout() const { return idleTimeout_; }
    bool httpAllPermitted() const { return httpAllPermitted_; }
    bool followRedirects() const { return followRedirects_; }
    bool manageCookies() const { return manageCookies_; }
    bool useCache() const { return useCache_; }
    bool cacheResponse() const { return cacheResponse_; }
    bool authenticate() const { return authenticate_; }
    bool startImmediately() const { return startImmediately_; }
    void setStartImmediately(bool on) { startImmediately_ = on; }
    // The final URL of the last URLStream load of this request.
    const ZarvelString& responseURL() const { return responseURL_; }
    void setResponseURL(const char* text) { responseURL_.assign(text, -1); }
    const ZarvelString& redirectedURL() const { return redirectedURL_; }

    // The fields themselves, for the natives (the accessors above are
    // what the loaders read).
    RCMember<String> url_;
    ValueMember data_;
    RCMember<String> contentType_;
    RCMember<ScriptObject> requestHeaders_;
    RCMember<String> method_;
    uint8_t digest_[kDigestBytes] = {};
    bool hasDigest_ = false;
    ZarvelString responseURL_;
    ZarvelString redirectedURL_;
    RCMember<String> userAgent_;
    double idleTimeout_ = 0;  // milliseconds; 0: the loader's default
    RCMember<String> credentialUser_;
    RCMember<String> credentialPassword_;
    bool followRedirects_ = false;
    bool useCache_ = false;
    bool cacheResponse_ = false;
    bool manageCookies_ = false;
    bool startImmediately_ = false;
    bool authenticate_ = false;
    bool httpAllPermitted_ = false;
};

class URLRequestClass : public ClassClosure {
public:
    static constexpr int32_t kInvalidParamError = 2004;
    static void* createClass(void* classTable);
    explicit URLRequestClass(DispatchTable* vt);
};

// Texts as a request sends them: a String's UTF-8 (empty for null), and a
// value's text (a URLVariables gives its toString).
std::string utf8Text(String* s);
std::string valueText(ExecCore* core, ScriptValue v);
// A value of a request (its data, a header's name or value) as the text that
// goes out: an XML or XMLList value is its XML text, any other value its
// string.
std::string requestText(Toplevel* toplevel, ScriptValue v);

// The login stored for a URL's host: under "host:port" first, and for the
// ports 80 and 443 under the bare host too.
bool lookupLoginCredentials(CorePlayer* player, const ParsedURL& url, LoginCredentials& out);

// The 32 digest bytes as 64 hexadecimal digits (upper case), and back
// (exactly 64 digits of either case; false otherwise).
std::string formatDigestHex(const uint8_t* digest);
bool parseDigestHex(const char* text, size_t length, uint8_t* digest);

void nativeClass_URLRequestClass(NativeClassEntry& e);

ScriptValue native_URLRequest_get_url(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_url(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_data(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_data(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_contentType(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_contentType(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_method(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_setMethod(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_requestHeaders(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_setRequestHeaders(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_digest(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_digest(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_followRedirects(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_followRedirects(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_manageCookies(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_manageCookies(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_useCache(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_useCache(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_cacheResponse(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_cacheResponse(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_authenticate(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_authenticate(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_userAgent(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_set_userAgent(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_get_idleTimeout(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest__SetIdleTimeout(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_URLRequest_useRedirectedURL(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
