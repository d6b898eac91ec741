// The bytes of a movie as they arrive: the 8-byte file header, the body
// copied or decompressed (zlib "CWS", LZMA "ZWS") into one buffer, and the
// count of bytes present from which the tag dispatcher parses.
//
// The buffer never moves once made (definitions and stream sound point into
// it), yet it is not sized by trusting the header: the declared length only
// reserves address space (refused above a configurable cap), and pages are
// committed, zero-filled, as bytes arrive.
#pragma once

#include <cstdint>
#include <memory>

namespace tuvo {

struct MovieDecompressor;
struct RefCountedBuffer;

// Load status of a movie (kept by its timeline).
enum MovieLoadStatus : int16_t {
    kLoadNormal = 0,
    kLoadInvalidHeader = -1,
    kLoadOutOfMemory = -2,
    kLoadDecompressionFailed = -4,
    kLoadRefused = -5,
};

// Whether the movie copies the caller's bytes or reads the caller's buffer
// of the whole movie in place (uncompressed movies only).
enum class DataCopy { Copy, InPlace };

class MovieByteLoader {
public:
    static constexpr int64_t kDefaultMaxDeclaredLength = int64_t{256} << 20;
    // Room after the data (a terminating NUL may be written there).
    static constexpr int64_t kSpareBytes = 17;
    // The first commitment of a buffer, and the step of the text test.
    static constexpr int64_t kFirstCommit = 64 * 1024;
    static constexpr int32_t kTextCheckBytes = 4096;

    explicit MovieByteLoader(int64_t maxDeclaredLength = kDefaultMaxDeclaredLength);
    ~MovieByteLoader();
    MovieByteLoader(const MovieByteLoader&) = delete;
    MovieByteLoader& operator=(const MovieByteLoader&) = delete;

    // Adds a piece of the movie. The buffer is the block of `holder` (made
    // when the header is complete). Returns the load status; nothing is done
    // once it is not kLoadNormal. Bytes beyond the declared length are
    // ignored.
    int16_t addBytes(const uint8_t* data, int64_t length, RefCountedBuffer*& holder, DataCopy copy = DataCopy::Copy);

    int16_t status() const { return status_; }
    // The 8 header bytes have arrived and were accepted.
    bool headerComplete() const { return capacity_ >= 0; }
    // The declared (uncompressed) length, counting the header; -1 before.
    int64_t capacity() const { return capacity_; }
    // Bytes of the uncompressed movie present.
    int64_t present() const { return present_; }
    bool complete() const { return capacity_ >= 0 && present_ >= capacity_; }
    uint8_t version() const { return header_[3]; }
    const uint8_t* header() const { return header_; }
    int32_t headerCount() const { return headerCount_; }
    bool compressed() const { return decompressor_ != nullptr; }
    // The decompressor is no longer needed at the end of a load.
    void endDecompression();

    // The text-lookalike test of zlib movies: a body whose first 4096
    // compressed bytes are all valid UTF-8 is not a movie, unless the
    // response says it is one (servedAsMovie, looked at on the first step).
    void setServedAsMovie(bool served) { servedAsMovie_ = served; }
    bool textCheckActive() const { return textCheckActive_; }
    // True once 4096 bytes were tested and all were valid: the content
    // counts as failed. The test is over then.
    bool textLookalikeFound() const { return textLookalike_; }

    // Back to the empty state (the block is the holder's business).
    void reset();

private:
    bool commitUpTo(int64_t bytes, RefCountedBuffer* block);
    void checkText(const uint8_t* bytes, int64_t n);
    int16_t fail(int16_t status);

    int64_t maxDeclaredLength_;
    int16_t status_ = kLoadNormal;
    uint8_t header_[8] = {};
    int32_t headerCount_ = 0;
    int64_t capacity_ = -1;
    int64_t present_ = 0;
    uint8_t* data_ = nullptr;
    int64_t reserved_ = 0;   // bytes of address space reserved (0 in place)
    int64_t committed_ = 0;  // bytes committed from data_
    bool inPlace_ = false;
    std::unique_ptr<MovieDecompressor> decompressor_;
    bool servedAsMovie_ = false;
    bool textCheckActive_ = false;
    bool textCheckStarted_ = false;
    bool textLookalike_ = false;
    int32_t textCheckCount_ = 0;
    int32_t textCheckState_ = 0;  // continuation bytes still expected
};

}  // namespace tuvo
