// The HTTP connection of a file upload, as the platform makes it: one
// streamed POST of head, file and tail to a URL, run off the main thread,
// polled once per frame by the FileReference that started it. The core
// never blocks on it; the platform's object does the I/O and keeps its
// own state under its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/base/UrlEncodedVariables.h"

namespace tuvo {

struct FileUploadRequest {
    std::string url;
    std::string method = "POST";
    // Multipart: the body is built around the file (boundary, fields);
    // unencoded: the file's bytes alone, with contentType as given.
    bool unencoded = false;
    std::string contentType;
    std::vector<std::string> headerLines;  // "Name: value"
    std::string userAgent;
    bool cookies = true;
    std::string filePath;
    std::string fileName;
    std::string fieldName;
    std::vector<UrlVariable> variables;
};

// What the main thread sees of a running upload.
struct FileUploadState {
    bool started = false;   // the connection is up and the body goes out
    uint64_t bytesSent = 0;  // of the file's bytes
    uint64_t bytesTotal = 0;
    bool done = false;      // a response arrived, or the transfer failed
    bool failed = false;    // no response: the connection or the file failed
    int32_t status = 0;
    std::string responseHeaders;
    std::string responseURL;
    std::vector<uint8_t> responseBody;
};

class FileUploadTransfer {
public:
    virtual ~FileUploadTransfer() = default;
    // Any thread but the transfer's own.
    virtual FileUploadState poll() = 0;
    // Ends the transfer; nothing more is reported.
    virtual void cancel() = 0;
};

using FileUploadFactory = std::unique_ptr<FileUploadTransfer> (*)(FileUploadRequest request);
// The platform's connection (set once at start-up); without one an upload
// fails with an I/O error.
void setPlatformFileUploadFactory(FileUploadFactory factory);
std::unique_ptr<FileUploadTransfer> startFileUpload(FileUploadRequest request);

}  // namespace tuvo
