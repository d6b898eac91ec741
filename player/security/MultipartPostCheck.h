// The player's check of a posted multipart/form-data body: a body that
// uploads a file (a part whose Content-Disposition names a filename) is
// what only a user's action may start, so the URL check refuses it for
// content that is not privileged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

enum MultipartVerdict : int32_t {
    kMultipartAllowed = 0,
    kMultipartUploadsFile = 1,
};

// contentType as sent (UTF-8); another type than multipart/form-data, or an
// empty body, is allowed.
int32_t checkMultipartPost(const char* contentType, const uint8_t* body, size_t length);

}  // namespace tuvo
