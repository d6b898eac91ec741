// Finds the XMP packet of an MP4 file: a "uuid" box of the XMP identifier
// among the top-level boxes before, or right after, "moov" (padding boxes
// between them aside). The scan is
// repeated from the start as data arrives until it finds the packet or
// passes where one could be.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace tuvo {

class MediaDataSource;

class Mp4XmpScanner {
public:
    // start -1: from the source's start (the source's size is the end of
    // the data there is). True when the packet has been found; false while
    // more data is needed, after a stop request, or once the scan finished
    // without one (finished() then tells).
    bool scan(MediaDataSource* source, const std::atomic<bool>* stop, int64_t totalLength, int64_t start = -1);
    bool finished() const { return finished_; }
    bool found() const { return found_; }
    // The packet's bytes followed by four zero bytes (empty before found).
    const std::vector<uint8_t>& packet() const { return packet_; }

private:
    bool finish();
    bool finished_ = false;
    bool found_ = false;
    std::vector<uint8_t> packet_;
};

}  // namespace tuvo
