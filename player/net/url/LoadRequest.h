// Handing a script URLRequest to a loader: the header text, body, absolute
// URL, switches and login of the request are built and stored on the
// loader's stream. Whether the load is allowed is the caller's to decide
// first.
#pragma once

#include <cstdint>

namespace tuvo {

class SecurityContext;
class Toplevel;
class URLLoaderCore;
class URLRequestObject;

// What the caller loads (the request kind of the stream's security context;
// 0 makes none).
enum LoadRequestKind : int32_t {
    kLoadRequestUnchecked = 0,
    kLoadRequestStream = 1,
    kLoadRequestSound = 2,
    kLoadRequestSendWithHeaders = 6,
};

// Fills loader's stream from request for the calling content's context.
// Script errors (2145 and 2096 of the headers, 2007 for a null url) are
// raised in toplevel before anything is stored.
void loadRequest(Toplevel* toplevel, URLLoaderCore* loader, URLRequestObject* request, int32_t requestKind,
                 SecurityContext* securityContext);

}  // namespace tuvo
