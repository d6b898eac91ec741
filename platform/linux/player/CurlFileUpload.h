// The upload connection of FileReference over libcurl: a thread of its own
// runs one streamed POST (CurlHttpTransfer) whose body is read in pieces
// from the form's head, the file and the form's tail, and keeps what the
// main thread polls (sent bytes, the response) under its lock. Before the
// head is built the file is read once to make sure the random boundary
// occurs nowhere in it (or in a field's value); another is drawn when it
// does. Proxies come from the environment (http_proxy, https_proxy,
// no_proxy) as libcurl reads them.
#pragma once

#include <memory>

#include "player/net/file/FileUploadTransfer.h"

namespace tuvo {

std::unique_ptr<FileUploadTransfer> startCurlFileUpload(FileUploadRequest request);

}  // namespace tuvo
