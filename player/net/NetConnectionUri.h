// The URIs of connections to media servers and remoting gateways: a
// relative one completed against the URL of the content that connects
// (resolveNetURI), and the connection part of a remote shared object's
// path (extractRtmpUri).
#pragma once

#include <string>

namespace tuvo {

// Completes uri against baseUrl (the content's URL), in place; false when
// it cannot be completed. A URI of the schemes http:, https:, rtmp:,
// rtmpt:, rtmps: and rtmfp: (case ignored, white space before it skipped)
// that names its server ("rtmp://host/app") stays as it is; a rest that
// starts with "/" (after an optional ":port") takes the content's host
// ("localhost" for content from the disk: a file: or app: URL); any other
// rest of an rtmp-family URI, an empty rest, or a relative one of content
// from the disk, cannot be completed. A text of none of these schemes is an http: one: its rest
// goes behind the content's folder ("clip" beside content at
// http://h/a/m.swf is http://h/a/clip).
bool resolveNetURI(std::string& uri, const std::string& baseUrl);

// The connection part of a remote path: from the last "rtmp://",
// "rtmps://" or "rtmpt://" (case ignored) up to the first "?" after it;
// the whole text when it holds none of them.
std::string extractRtmpUri(const std::string& path);

}  // namespace tuvo
