// The bytes of one picture the camera or the photo picker produced, as the
// platform hands them to script: the picture is encoded only when the
// stream is loaded (by the reader's own thread), and read from then on in
// pieces by the main thread.
//
// Threads: load runs on one thread while nothing else touches the stream;
// read, isLoaded and length are called afterwards (or before, when they
// answer that nothing is there) under the reader's lock.
#pragma once

#include <cstdint>

namespace tuvo {

class PlatformMediaStream {
public:
    virtual ~PlatformMediaStream() = default;
    // Copies size bytes from offset into destination; false (nothing
    // copied) unless offset + size lies within the encoded bytes.
    virtual bool read(void* destination, uint32_t offset, uint32_t size) = 0;
    // Whether load has encoded the picture.
    virtual bool isLoaded() = 0;
    // The encoded length in bytes; 0 before load.
    virtual uint32_t length() = 0;
    // Encodes the picture: JPEG at quality 0.9 when it has no alpha
    // channel, PNG otherwise. True on success.
    virtual bool load() = 0;
};

}  // namespace tuvo
