// The guard of a multipart request body that content sends itself: such a
// body could carry a file no user chose, so before the request leaves the
// player the body must be a well-formed form whose parts carry neither a
// file (a Content-Disposition naming a filename) nor a nested multipart
// body. A pure function: no state, no lock, no compiled pattern kept.
#pragma once

#include <cstdint>

namespace tuvo {

// True when the request must be refused. contentType may be null (refused
// unless the body is empty), body may be null; an empty body always passes,
// a content type that does not mention "multipart" passes.
bool isBlockedMultipartBody(const char* contentType, const uint8_t* body, uint32_t length);

}  // namespace tuvo
