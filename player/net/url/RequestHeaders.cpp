/*
 * Builds the header text of a script request and tells which of its headers script added. The
 * script's header objects become a flat list of alternating names and values, the player's request
 * id pair joins at the end, and filterCustomHeaders turns the list and the content type into the
 * final text. When the request permits all HTTP headers, a script method is asked about names
 * during that filtering. The name helpers later leave out what the player adds itself, so that
 * only script's own headers count.
 */
#include "player/net/url/RequestHeaders.h"

#include <cstdint>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/base/CStringHelpers.h"
#include "player/core/AppRuntime.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "platform/linux/port/Sha256.h"
#include "player/net/url/HttpHeaderBlock.h"
#include "player/net/url/URLRequestObject.h"
#include "vm/builtins/ByteTextCodecs.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorHeadersTooLong = 2145;

}  // namespace

// The 32 digest bytes become 44 characters of padded base64; the string gets that size first
// because the encoder writes straight into it.
std::string requestIdHeaderValue(const std::string& applicationIdentity) {
    Sha256 digest = sha256Digest(applicationIdentity.data(), applicationIdentity.size());
    std::string text(base64EncodedLength(digest.size(), Base64Padding::Padded), '\0');
    base64Encode(digest.data(), digest.size(), Base64Padding::Padded, text.data());
    return text;
}

bool ShouldFilterHeaderCallback::refusesName(const char* name) {
    ExecCore* core = request_->core();
    Multiname method(core->publicNamespaces(), core->internStringLatin1("shouldFilterHTTPHeader"));
    // argv[0] is the receiver and isn't counted, hence the argument count of 1 in the call.
    ScriptValue argv[2] = {objectToValue(request_), stringToValue(core->newStringFromUTF8CString(name))};
    ScriptValue answer = callProperty(request_->toplevel(), argv[0], method, 1, argv);
    // Only an exact false lets the name through; undefined, null or 0 refuses it just as true
    // does.
    return answer != kFalseValue;
}

ZarvelString buildRequestHeaders(Toplevel* toplevel, URLRequestObject* request, bool* contentTypeGiven) {
    if (contentTypeGiven)
        *contentTypeGiven = false;
    ExecCore* core = toplevel->core();
    auto* scope = static_cast<PlayerTopScope*>(toplevel);
    ClassClosure* headerClass = scope->playerClass(kPlayerURLRequestHeader);
    CustomHeaderList pairs;
    ScriptObject* list = request->requestHeaders();
    // Without a list the count stays 0, and the request id and content type still go through the
    // filter. The length is read once, so entries that a getter appends during the loop are not
    // seen.
    uint32_t count = 0;
    if (list)
        count = uint32_t(core->valueToNumber(toplevel->getPublicProperty(objectToValue(list),
                                                                           core->internStringLatin1("length"))));
    String* nameKey = core->internStringLatin1("name");
    String* valueKey = core->internStringLatin1("value");
    for (uint32_t i = 0; i < count; ++i) {
        core->pollInterruptInLoop(toplevel, i);
        ScriptValue element = toplevel->getPublicProperty(objectToValue(list), core->internString(
                                                              core->newStringLatin1(std::to_string(i).c_str())));
        // Entries that aren't URLRequestHeader objects, null among them, are skipped without an
        // error.
        if (!headerClass->isInstance(element))
            continue;
        std::string name = requestText(toplevel, toplevel->getPublicProperty(element, nameKey));
        std::string value = requestText(toplevel, toplevel->getPublicProperty(element, valueKey));
        // An empty value would drop the header; two quotes send it empty.
        if (value.empty() && !name.empty())
            value = "\"\"";
        // Name and value must be added together: the filter reads the list in pairs, and one
        // missing entry would shift all that follow.
        pairs.emplace_back(std::move(name));
        pairs.emplace_back(std::move(value));
    }
    AppRuntime* host = AppRuntime::launched() ? AppRuntime::instance() : nullptr;
    pairs.emplace_back(std::string(kRequestIdHeader));
    pairs.emplace_back(requestIdHeaderValue(host ? host->applicationIdentity() : std::string()));

    std::string contentType = utf8Text(request->contentType());
    ShouldFilterHeaderCallback filter(request);
    bool permitted = request->httpAllPermitted();
    // A request without a content type passes null, which keeps it apart from an empty one. The
    // script filter and the contentTypeGiven result take part only when all headers are permitted;
    // otherwise the flag stays false.
    ZarvelString text = filterCustomHeaders(request->contentType() ? contentType.c_str() : nullptr, pairs, toplevel,
                                            permitted ? &filter : nullptr, permitted ? contentTypeGiven : nullptr);
    // The limit itself is already too long: the longest text accepted is kMaxRequestHeaderBytes
    // less one.
    if (text.length() >= kMaxRequestHeaderBytes)
        static_cast<PlayerVMCore*>(core)->raisePlayerError(toplevel->builtinClass(kClassArgumentError),
                                                           kErrorHeadersTooLong);
    return text;
}

// No value means that the block gave no list of names, which differs from an empty list, where
// script added nothing. Names are compared without regard to case, so "content-type" is left out
// too.
std::optional<std::vector<std::string>> scriptHeaderNames(const HttpHeaderBlock& headers) {
    std::optional<std::vector<std::string>> names = headers.headerNames();
    if (!names)
        return names;
    std::vector<std::string> added;
    for (const std::string& name : *names)
        if (!equalsNoCaseAscii(name.c_str(), kRequestIdHeader) && !equalsNoCaseAscii(name.c_str(), "Content-Type"))
            added.push_back(name);
    return added;
}

bool hasScriptHeaders(const HttpHeaderBlock& headers) {
    std::optional<std::vector<std::string>> names = scriptHeaderNames(headers);
    // When the names can't be had, any header at all counts as script's, which errs towards asking
    // the target site.
    return names ? !names->empty() : headers.hasHeaders();
}

}  // namespace tuvo
