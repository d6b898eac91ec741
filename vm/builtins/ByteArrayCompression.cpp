/*
 * Replaces a byte array's content with its compressed or decompressed form. compressBytes and
 * uncompressBytes turn away shared arrays, leave empty ones alone and pick a coder by algorithm. A
 * coder detaches the old storage, reads its input from there and builds the output in the array's
 * new storage; it then ends in finishReplacement, which lets the old storage go, or in fail, which
 * puts it back and raises. Since fail does not return, the zlib or liblzma stream has to be ended
 * before it. The limits and the marker id are process-wide, guarded by one mutex and handed out as
 * copies.
 */
#include "vm/builtins/ByteArrayCompression.h"

#include <lzma.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "vm/builtins/ByteArrayCore.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr uint32_t kLzmaHeaderBytes = 13;
constexpr uint32_t kLzmaDictionaryBytes = 1u << 20;
// The size of the scratch output buffer in decompression, and the smallest growth step in LZMA
// compression.
constexpr uint32_t kChunkBytes = 8192;

std::mutex gLimitsLock;
DecompressionLimits gLimits;
std::string gEndMarkerApplicationId = "com.ostrevik.RodIvuzariv";  // under gLimitsLock

// How a coder run ends when it cannot finish: the old content comes back
// first, then the error.
enum class Failure { None, Memory, Data };

[[noreturn]] void fail(ByteArrayCore& bytes, const ByteArrayCore::Storage& old, Failure f) {
    // Restoring comes first because the raise leaves the function; restore also frees the partial
    // output.
    bytes.restore(old);
    if (f == Failure::Memory)
        bytes.toplevel()->raiseMemoryError(kErrorOutOfMemory);
    bytes.toplevel()->raiseIOError(kErrorDecompression);
}

// The output bound of a decompression: Failure::None while total bytes of
// output from inputBytes of input are allowed.
Failure checkOutput(const DecompressionLimits& limits, uint64_t total, uint64_t inputBytes) {
    // The storage refuses a capacity of kMaxCapacity itself, hence >= here but > for the
    // configured limit.
    if (total > limits.maxOutputBytes || total >= ByteArrayCore::kMaxCapacity)
        return Failure::Memory;
    // Dividing the total avoids overflow in a product, and truncation allows slightly more than
    // the exact ratio. With ratio 4096 and 20000 input bytes, totals up to 81924095 pass; 10000
    // input bytes would allow about 41 million, but the default 64 MiB floor lets them reach
    // 67108864.
    if (limits.maxRatio && total > limits.ratioFloorBytes && total / limits.maxRatio > inputBytes)
        return Failure::Data;
    return Failure::None;
}

// Appends produced bytes, growing the storage; false when no room is left.
bool append(ByteArrayCore& bytes, const uint8_t* chunk, uint32_t n) {
    // Capacity is reserved before the write because write raises when it cannot grow, which would
    // skip the caller's stream cleanup and restore. The sum is 64-bit so that it cannot wrap below
    // the bound.
    uint64_t end = uint64_t(bytes.position()) + n;
    if (end >= ByteArrayCore::kMaxCapacity || !bytes.tryEnsureCapacity(uint32_t(end)))
        return false;
    bytes.write(chunk, n);
    return true;
}

// Compression replaces the storage wholesale: an array serving as domain
// memory, or one whose bytes another worker holds, is refused.
void refuseShared(ByteArrayCore& bytes) {
    // detachStorage and restore change the block directly, without the safepoint job that
    // ByteArrayCore uses for shared storage and without notifying subscribers, so this check has
    // to precede them.
    if (bytes.hasSubscribers() || bytes.isSharedNow())
        bytes.toplevel()->raiseArgumentError(kErrorSharedByteArray);
}

// Independent of the host's byte order: 300 (0x12C) is stored as 2C 01 00 00.
void storeLittle32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t loadLittle32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; a promoted int would overflow for p[3] of
    // 0x80 or more.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- zlib and raw deflate ----

void deflateBytes(ByteArrayCore& bytes, CompressionAlgorithm algorithm) {
    ByteArrayCore::Storage old = bytes.detachStorage();
    z_stream zs{};
    // Negative window bits select raw deflate, with no zlib header or checksum; 15 means a 32 KiB
    // window either way.
    if (deflateInit2(&zs, 9, Z_DEFLATED, algorithm == CompressionAlgorithm::Zlib ? 15 : -15, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        fail(bytes, old, Failure::Memory);
    // The bound covers the worst case for these settings, so one deflate call with Z_FINISH can
    // complete and no growth loop is needed.
    uLong bound = deflateBound(&zs, old.length);
    if (bound >= ByteArrayCore::kMaxCapacity || !bytes.tryEnsureCapacity(uint32_t(bound))) {
        deflateEnd(&zs);
        fail(bytes, old, Failure::Memory);
    }
    zs.next_in = old.data;
    zs.avail_in = old.length;
    zs.next_out = bytes.dataForWrite();
    zs.avail_out = uInt(bytes.capacity());
    int rc = deflate(&zs, Z_FINISH);
    uLong produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        fail(bytes, old, Failure::Data);
    bytes.setLength(uint32_t(produced));
    bytes.setPosition(uint32_t(produced));
    // Only now may the old storage go: until here it was the coder's input and what fail would
    // restore.
    bytes.finishReplacement(old);
}

void inflateBytes(ByteArrayCore& bytes, CompressionAlgorithm algorithm) {
    DecompressionLimits limits = decompressionLimits();
    ScratchBytes chunk(kChunkBytes);
    // Raised before the detach, so the array is still untouched and needs no restore.
    if (!chunk.data())
        bytes.toplevel()->raiseMemoryError(kErrorOutOfMemory);
    ByteArrayCore::Storage old = bytes.detachStorage();
    z_stream zs{};
    if (inflateInit2(&zs, algorithm == CompressionAlgorithm::Zlib ? 15 : -15) != Z_OK)
        fail(bytes, old, Failure::Memory);
    // The old capacity is just a first guess at the output size; append grows the storage further.
    if (!bytes.tryEnsureCapacity(old.capacity)) {
        inflateEnd(&zs);
        fail(bytes, old, Failure::Memory);
    }
    zs.next_in = old.data;
    zs.avail_in = old.length;
    Failure failure = Failure::None;
    // Each round decodes at most one chunk: 20000 output bytes arrive as 8192, 8192 and 3616.
    // Truncated input makes inflate return Z_BUF_ERROR, which counts as bad data, while bytes
    // after the end of the stream are ignored.
    for (;;) {
        zs.next_out = chunk.data();
        zs.avail_out = kChunkBytes;
        int rc = inflate(&zs, Z_NO_FLUSH);
        uint32_t produced = kChunkBytes - zs.avail_out;
        if (produced) {
            // detachStorage set the position to 0 and append advances it, so it equals the output
            // so far. The check runs before the storage grows for this chunk.
            failure = checkOutput(limits, uint64_t(bytes.position()) + produced, old.length);
            if (failure == Failure::None && !append(bytes, chunk.data(), produced))
                failure = Failure::Memory;
            if (failure != Failure::None)
                break;
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            failure = Failure::Data;
            break;
        }
    }
    inflateEnd(&zs);
    if (failure != Failure::None)
        fail(bytes, old, failure);
    bytes.setPosition(0);
    bytes.finishReplacement(old);
}

// ---- LZMA ----

void lzmaCompressBytes(ByteArrayCore& bytes) {
    ByteArrayCore::Storage old = bytes.detachStorage();
    lzma_options_lzma options;
    // A true result means that liblzma does not support the preset.
    if (lzma_lzma_preset(&options, 9))
        fail(bytes, old, Failure::Data);
    // Replaces the preset's larger dictionary. It must be set before the encoder starts and the
    // header is written, as both use it.
    options.dict_size = kLzmaDictionaryBytes;
    // Without the marker the header's length delimits the data.
    const std::string& application = bytes.toplevel()->core()->applicationId();
    // The test for an empty id keeps an empty setting from matching a core that has no application
    // id.
    bool marker = !application.empty() && application == lzmaEndMarkerApplicationId();
    options.ext_flags = marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    options.ext_size_low = options.ext_size_high = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_ret rc = lzma_raw_encoder(&s, filters);
    if (rc != LZMA_OK)
        fail(bytes, old, rc == LZMA_MEM_ERROR ? Failure::Memory : Failure::Data);
    // Room for at least the header, so that writing it never has to grow the storage.
    uint32_t reserve = old.capacity > kLzmaHeaderBytes ? old.capacity : kLzmaHeaderBytes;
    if (!bytes.tryEnsureCapacity(reserve)) {
        lzma_end(&s);
        fail(bytes, old, Failure::Memory);
    }
    uint8_t header[kLzmaHeaderBytes] = {};
    // With lc 3, lp 0 and pb 2 this gives (2 * 5 + 0) * 9 + 3 = 93. Header bytes 9 to 12 keep
    // their initial zeros.
    header[0] = uint8_t((options.pb * 5 + options.lp) * 9 + options.lc);
    storeLittle32(header + 1, options.dict_size);
    storeLittle32(header + 5, old.length);
    bytes.write(header, kLzmaHeaderBytes);
    s.next_in = old.data;
    s.avail_in = old.length;
    uint64_t written = kLzmaHeaderBytes;
    Failure failure = Failure::None;
    for (;;) {
        // The array's length covers what is written so far, so a growth
        // keeps it.
        uint32_t cap = bytes.capacity();
        // Pointer and capacity are fetched anew each round because a growth moves the storage.
        s.next_out = bytes.dataForWrite() + written;
        s.avail_out = cap - uint32_t(written);
        rc = lzma_code(&s, LZMA_FINISH);
        // Counts the header too: with capacity 10000 the first round offers 9987 bytes, and if
        // 5000 stay unused, written is 5000.
        written = cap - s.avail_out;
        bytes.setLength(uint32_t(written));
        if (rc == LZMA_STREAM_END)
            break;
        if (rc != LZMA_OK) {
            failure = rc == LZMA_MEM_ERROR ? Failure::Memory : Failure::Data;
            break;
        }
        if (s.avail_out == 0) {
            // Grows by the old capacity, but by at least one chunk: 20000 written with an old
            // capacity of 20000 asks for 40000.
            uint64_t more = written + (old.capacity > kChunkBytes ? old.capacity : kChunkBytes);
            if (more >= ByteArrayCore::kMaxCapacity || !bytes.tryEnsureCapacity(uint32_t(more))) {
                failure = Failure::Memory;
                break;
            }
        }
    }
    lzma_end(&s);
    if (failure != Failure::None)
        fail(bytes, old, failure);
    bytes.setPosition(uint32_t(written));
    bytes.finishReplacement(old);
}

void lzmaUncompressBytes(ByteArrayCore& bytes) {
    uint32_t n = bytes.length();
    const uint8_t* in = bytes.data();
    // Content too short for a header stays as it is, position included, and no error is raised.
    if (!in || n < kLzmaHeaderBytes)
        return;
    Toplevel* tl = bytes.toplevel();
    bool unknownSize = true;
    for (int i = 5; i < 13; ++i)
        unknownSize &= in[i] == 0xFF;
    // The classic header's "size unknown": a stream this layout never
    // writes, so the data is refused rather than taken for a huge size.
    if (unknownSize)
        tl->raiseIOError(kErrorDecompression);
    // Any high byte set means a size of 4 GiB or more. The unknown-size test has to come first,
    // since its 0xFF bytes would also match here and raise the other error.
    if (in[9] | in[10] | in[11] | in[12])
        tl->raiseMemoryError(kErrorOutOfMemory);
    uint32_t size = loadLittle32(in + 5);
    DecompressionLimits limits = decompressionLimits();
    // The claimed size is checked before anything is allocated, against the input without its
    // header.
    Failure bound = checkOutput(limits, size, n - kLzmaHeaderBytes);
    if (bound == Failure::Memory)
        tl->raiseMemoryError(kErrorOutOfMemory);
    if (bound == Failure::Data)
        tl->raiseIOError(kErrorDecompression);

    uint32_t props = in[0];
    // The largest valid value is (4 * 5 + 4) * 9 + 8 = 224. Decoding reverses the packing: 93
    // gives lc 3, lp 10 % 5 = 0 and pb 2.
    if (props >= 9 * 5 * 5)
        tl->raiseIOError(kErrorDecompression);
    lzma_options_lzma options{};
    options.lc = props % 9;
    options.lp = props / 9 % 5;
    options.pb = props / 45;
    options.dict_size = loadLittle32(in + 1);
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = size;
    options.ext_size_high = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The dictionary size comes from the input, so the memory need is computed before the decoder
    // allocates. UINT64_MAX is liblzma's answer for options it does not support; a 512 MiB
    // dictionary exceeds the default limit.
    uint64_t usage = lzma_raw_decoder_memusage(filters);
    if (usage == UINT64_MAX)
        tl->raiseIOError(kErrorDecompression);
    if (usage > limits.lzmaMemoryLimit)
        tl->raiseMemoryError(kErrorOutOfMemory);

    ScratchBytes chunk(kChunkBytes);
    if (!chunk.data())
        tl->raiseMemoryError(kErrorOutOfMemory);
    // From here on errors go through fail; the checks above read the header in place and could
    // raise directly.
    ByteArrayCore::Storage old = bytes.detachStorage();
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_ret rc = lzma_raw_decoder(&s, filters);
    if (rc != LZMA_OK)
        fail(bytes, old, rc == LZMA_MEM_ERROR ? Failure::Memory : Failure::Data);
    s.next_in = old.data + kLzmaHeaderBytes;
    s.avail_in = old.length - kLzmaHeaderBytes;
    Failure failure = Failure::None;
    for (;;) {
        s.next_out = chunk.data();
        s.avail_out = kChunkBytes;
        rc = lzma_code(&s, LZMA_FINISH);
        uint32_t produced = kChunkBytes - uint32_t(s.avail_out);
        // No checkOutput is needed per chunk, because the decoder was given the size that was
        // checked above.
        if (produced && !append(bytes, chunk.data(), produced)) {
            failure = Failure::Memory;
            break;
        }
        if (rc == LZMA_STREAM_END)
            break;
        if (rc != LZMA_OK) {
            // Truncated input ends up here as LZMA_BUF_ERROR once the decoder can make no more
            // progress, and is reported as bad data.
            failure = rc == LZMA_MEM_ERROR || rc == LZMA_MEMLIMIT_ERROR ? Failure::Memory : Failure::Data;
            break;
        }
    }
    lzma_end(&s);
    // A stream that ends at a length other than the declared one is refused.
    if (failure == Failure::None && bytes.length() != size)
        failure = Failure::Data;
    if (failure != Failure::None)
        fail(bytes, old, failure);
    bytes.setPosition(0);
    bytes.finishReplacement(old);
}

}  // namespace

DecompressionLimits decompressionLimits() {
    // The copy gives a run one consistent set of limits, even if another thread changes them
    // meanwhile.
    std::lock_guard<std::mutex> hold(gLimitsLock);
    return gLimits;
}

void setDecompressionLimits(const DecompressionLimits& limits) {
    std::lock_guard<std::mutex> hold(gLimitsLock);
    gLimits = limits;
}

std::string lzmaEndMarkerApplicationId() {
    std::lock_guard<std::mutex> hold(gLimitsLock);
    // Returned by value, since a reference would outlive the lock while a setter may replace the
    // string.
    return gEndMarkerApplicationId;
}

void setLzmaEndMarkerApplicationId(const std::string& id) {
    std::lock_guard<std::mutex> hold(gLimitsLock);
    gEndMarkerApplicationId = id;
}

CompressionAlgorithm compressionAlgorithmOf(Toplevel* toplevel, String* name) {
    if (!name)
        toplevel->raiseNullArgumentError("algorithm");
    if (name->equalsLatin1("zlib"))
        return CompressionAlgorithm::Zlib;
    if (name->equalsLatin1("deflate"))
        return CompressionAlgorithm::Deflate;
    if (name->equalsLatin1("lzma"))
        return CompressionAlgorithm::Lzma;
    toplevel->raiseIOError(kErrorDecompression);
}

void compressBytes(ByteArrayCore& bytes, CompressionAlgorithm algorithm) {
    // Checked before the length, so a shared array is refused even when it is empty.
    refuseShared(bytes);
    if (bytes.length() == 0)
        return;
    if (algorithm == CompressionAlgorithm::Lzma)
        lzmaCompressBytes(bytes);
    else
        deflateBytes(bytes, algorithm);
}

void uncompressBytes(ByteArrayCore& bytes, CompressionAlgorithm algorithm) {
    refuseShared(bytes);
    if (bytes.length() == 0)
        return;
    if (algorithm == CompressionAlgorithm::Lzma)
        lzmaUncompressBytes(bytes);
    else
        inflateBytes(bytes, algorithm);
}

}  // namespace tuvo
