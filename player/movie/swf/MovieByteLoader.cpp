/*
 * Assembles a movie from pieces of any size into one buffer whose address stays fixed. addBytes
 * first gathers eight header bytes, checks them, then either wraps the caller's memory or reserves
 * pages that the holder's block takes over. Later pieces are copied, or run through the
 * decompressor in a loop that commits more pages whenever the output room fills. present_ <=
 * committed_ holds throughout, and the first failure sticks in status_ until reset.
 */
#include "player/movie/swf/MovieByteLoader.h"

#include <algorithm>
#include <cstring>

#include "platform/linux/port/HeapPlatform.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/movie/swf/MovieDecompressor.h"

namespace tuvo {

namespace {

// The mask works because a page size is a power of two: with 4096-byte pages, 4097 becomes 8192
// and 4096 stays.
int64_t roundUpToPages(int64_t n) { return (n + static_cast<int64_t>(kPageSize) - 1) & ~static_cast<int64_t>(kPageSize - 1); }

}  // namespace

MovieByteLoader::MovieByteLoader(int64_t maxDeclaredLength) : maxDeclaredLength_(maxDeclaredLength) {}

// Defined here because the unique_ptr needs the complete MovieDecompressor to delete it, and the
// header only declares that type.
MovieByteLoader::~MovieByteLoader() = default;

// Forgets data_ without freeing it, since the holder's block owns the pages. maxDeclaredLength_ is
// kept.
void MovieByteLoader::reset() {
    status_ = kLoadNormal;
    std::memset(header_, 0, sizeof header_);
    headerCount_ = 0;
    capacity_ = -1;
    present_ = 0;
    data_ = nullptr;
    reserved_ = committed_ = 0;
    inPlace_ = false;
    decompressor_.reset();
    servedAsMovie_ = false;
    textCheckActive_ = textCheckStarted_ = textLookalike_ = false;
    textCheckCount_ = textCheckState_ = 0;
}

// Call this only when no more pieces will come: without a decompressor, addBytes copies a body as
// it stands.
void MovieByteLoader::endDecompression() { decompressor_.reset(); }

int16_t MovieByteLoader::fail(int16_t status) {
    status_ = status;
    return status;
}

// Growth at least doubles, so many small pieces cost few commits: 65536 committed and 65537 wanted
// gives 131072, cut to the reservation. The block's length follows the committed bytes, not
// present_, and stops at the declared length.
bool MovieByteLoader::commitUpTo(int64_t bytes, RefCountedBuffer* block) {
    if (reserved_ == 0)
        return bytes <= committed_;
    if (bytes <= committed_)
        return true;
    int64_t target = std::min(reserved_, roundUpToPages(std::max(bytes, committed_ * 2)));
    if (!commitPages(data_ + committed_, static_cast<size_t>(target - committed_)))
        return false;
    committed_ = target;
    block->setLength(static_cast<int32_t>(std::min(committed_, capacity_)));
    return true;
}

// textCheckState_ carries over between calls, so a character may be split across pieces. E2 82 AC
// sets it to 2, then 1, then 0; E2 followed by 41 ends the test, leaving the data accepted as a
// movie. The 5- and 6-byte lead forms are allowed too.
void MovieByteLoader::checkText(const uint8_t* bytes, int64_t n) {
    for (int64_t i = 0; i < n && textCheckActive_; ++i) {
        uint8_t b = bytes[i];
        bool valid = true;
        if (textCheckState_ > 0) {
            valid = (b & 0xC0) == 0x80;
            --textCheckState_;
        } else if (b >= 0x80) {
            if ((b & 0xE0) == 0xC0)
                textCheckState_ = 1;
            else if ((b & 0xF0) == 0xE0)
                textCheckState_ = 2;
            else if ((b & 0xF8) == 0xF0)
                textCheckState_ = 3;
            else if ((b & 0xFC) == 0xF8)
                textCheckState_ = 4;
            else if ((b & 0xFE) == 0xFC)
                textCheckState_ = 5;
            else
                valid = false;
        }
        if (!valid) {
            textCheckActive_ = false;
            return;
        }
    }
}

int16_t MovieByteLoader::addBytes(const uint8_t* data, int64_t length, RefCountedBuffer*& holder, DataCopy copy) {
    if (status_ != kLoadNormal)
        return status_;
    int64_t at = 0;
    if (capacity_ < 0) {
        while (headerCount_ < 8 && at < length)
            header_[headerCount_++] = data[at++];
        if (headerCount_ < 8)
            return status_;
        uint8_t kind = header_[0];
        if (header_[1] != 'W' || header_[2] != 'S' || (kind != 'F' && kind != 'C' && kind != 'Z') || header_[3] == 0)
            return fail(kLoadInvalidHeader);
        int32_t declared = static_cast<int32_t>(header_[4] | static_cast<uint32_t>(header_[5]) << 8 |
                                                static_cast<uint32_t>(header_[6]) << 16 |
                                                static_cast<uint32_t>(header_[7]) << 24);
        // A declared length of 2^31 or more turns negative in the cast and is refused here, so
        // capacity_ fits the int32_t lengths of the block.
        if (declared <= 7)
            return fail(kLoadInvalidHeader);
        if (declared > maxDeclaredLength_)
            return fail(kLoadOutOfMemory);
        if (kind == 'Z' && header_[3] < 13)
            return fail(kLoadDecompressionFailed);
        capacity_ = declared;
        if (kind != 'F') {
            decompressor_ = std::make_unique<MovieDecompressor>(
                kind == 'C' ? DecompressMethod::Zlib : DecompressMethod::Lzma, capacity_);
            textCheckActive_ = kind == 'C';
        }
        if (copy == DataCopy::InPlace && kind == 'F') {
            // The caller's buffer holds the movie: read it in place, never
            // past what the caller gave.
            int64_t given = std::min<int64_t>(capacity_, length);
            // The block starts at data, header included, so this piece must begin with the movie's
            // first byte. reserved_ stays 0, which marks memory that cannot grow.
            RefCountedBuffer::wrap(holder, const_cast<uint8_t*>(data), static_cast<int32_t>(given));
            data_ = const_cast<uint8_t*>(data);
            committed_ = given;
            present_ = given;
            inPlace_ = true;
            return status_;
        }
        reserved_ = roundUpToPages(capacity_ + kSpareBytes);
        data_ = static_cast<uint8_t*>(reservePages(nullptr, static_cast<size_t>(reserved_)));
        if (!data_) {
            reserved_ = 0;
            return fail(kLoadOutOfMemory);
        }
        committed_ = std::min(reserved_, roundUpToPages(std::max(kFirstCommit, length - at + 8)));
        if (!commitPages(data_, static_cast<size_t>(committed_))) {
            // No block owns the pages yet, so they must be released here; once adoptPages has run,
            // the holder frees them.
            releasePages(data_, static_cast<size_t>(reserved_));
            data_ = nullptr;
            reserved_ = committed_ = 0;
            return fail(kLoadOutOfMemory);
        }
        RefCountedBuffer::adoptPages(holder, data_, static_cast<int32_t>(std::min(committed_, capacity_)),
                                     static_cast<size_t>(reserved_));
        std::memcpy(data_, header_, 8);
        present_ = 8;
    } else if (inPlace_) {
        // A movie read in place takes nothing more.
        return status_;
    }
    RefCountedBuffer* block = holder;
    const uint8_t* rest = data + at;
    int64_t restLength = length - at;
    if (restLength <= 0 || present_ >= capacity_)
        return status_;
    if (!decompressor_) {
        int64_t n = std::min(restLength, capacity_ - present_);
        if (!commitUpTo(present_ + n, block))
            return fail(kLoadOutOfMemory);
        std::memcpy(data_ + present_, rest, static_cast<size_t>(n));
        present_ += n;
        return status_;
    }
    if (textCheckActive_ && !textCheckStarted_) {
        textCheckStarted_ = true;
        // Asked once, on the first body bytes. The header is tested as well but not counted: a
        // declared length of 200 gives C8 00, a lead byte without its continuation, which ends the
        // test at once.
        if (servedAsMovie_)
            textCheckActive_ = false;
        else
            checkText(header_, 8);
    }
    while (restLength > 0) {
        if (committed_ <= present_ && !commitUpTo(present_ + 1, block))
            return fail(kLoadOutOfMemory);
        // For 100000 declared bytes, 65536 committed and 8 present, room is 65528 and can grow.
        // Once that is full, the commit below reaches the reservation, 102400 with 4096-byte
        // pages, and the next room is 34464 and final.
        int64_t room = std::min(committed_, capacity_) - present_;
        OutputRoom kind = present_ + room >= capacity_ ? OutputRoom::Final : OutputRoom::CanGrow;
        int64_t produced = 0, consumed = 0;
        DecompressResult r = decompressor_->step(rest, restLength, data_ + present_, room, kind, produced, consumed);
        if (textCheckActive_ && decompressor_->method == DecompressMethod::Zlib) {
            // Counted before the failure check below, so bytes used by a failing step still take
            // part in the test.
            int64_t tested = std::min<int64_t>(consumed, kTextCheckBytes - textCheckCount_);
            checkText(rest, tested);
            textCheckCount_ += static_cast<int32_t>(tested);
            if (textCheckActive_ && textCheckCount_ >= kTextCheckBytes) {
                textCheckActive_ = false;
                textLookalike_ = true;
            }
        }
        present_ += produced;
        rest += consumed;
        restLength -= consumed;
        if (r == DecompressResult::Failed)
            return fail(kLoadDecompressionFailed);
        // The buffer always holds an uncompressed movie.
        data_[0] = 'F';
        if (r == DecompressResult::Done)
            break;
        // Only OutputFull gets here. The unused input stays in rest and is fed again with the
        // larger room.
        if (!commitUpTo(present_ + room + 1, block))
            return fail(kLoadOutOfMemory);
    }
    return status_;
}

}  // namespace tuvo
