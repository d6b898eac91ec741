// The header text of a URLRequest as it is sent: its custom headers as the
// script listed them, the request-id header of the application, all passed
// through filterCustomHeaders with the request's content type.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "player/base/ZarvelString.h"
#include "player/net/url/CustomHeaders.h"

namespace tuvo {

class HttpHeaderBlock;
class Toplevel;
class URLRequestObject;

// The name of the request-id header every request carries.
constexpr const char* kRequestIdHeader = "x-tuvo-appid";
// Header text of this length or more is refused (ArgumentError 2145).
constexpr int32_t kMaxRequestHeaderBytes = 8192;

// The request-id value: the Base64 text of the SHA-256 digest of the
// application's identity (UTF-8).
std::string requestIdHeaderValue(const std::string& applicationIdentity);

// The custom-header filter of application content: each header name is
// put to the request's own shouldFilterHTTPHeader, and anything but false
// drops it.
class ShouldFilterHeaderCallback : public HeaderNameFilter {
public:
    explicit ShouldFilterHeaderCallback(URLRequestObject* request) : request_(request) {}
    bool refusesName(const char* name) override;

private:
    URLRequestObject* request_;  // on the caller's stack for the call
};

// The content type (the request's, a Content-Type header, or the default)
// and the accepted header lines (see filterCustomHeaders). contentTypeGiven,
// when given, is cleared and then set when the script chose a content type
// (application content only). Errors are raised in toplevel: 2096 for a
// refused header or content type, 2145 for text of 8192 bytes or more.
ZarvelString buildRequestHeaders(Toplevel* toplevel, URLRequestObject* request, bool* contentTypeGiven);

// The names of the headers a script added to a request's header block: all
// but the request-id header and the content type of the body, which the
// runtime sends itself and no target site must consent to. None when the
// block has a line that is no header.
std::optional<std::vector<std::string>> scriptHeaderNames(const HttpHeaderBlock& headers);
// Whether the block holds headers a script added (a block that does not
// parse is taken to).
bool hasScriptHeaders(const HttpHeaderBlock& headers);

}  // namespace tuvo
