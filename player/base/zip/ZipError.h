// The result codes of the ZIP archive code: every failure to read, decode,
// write or extract an archive is one of these, never an exception.
#pragma once

#include <cstdint>

namespace tuvo {

enum class ZipError : uint8_t {
    None,
    // No end-of-central-directory record whose comment reaches exactly to
    // the end of the input.
    NoEndRecord,
    // A central directory, a record or a local header outside the input,
    // or a record without its signature.
    Malformed,
    // Entry data flagged as encrypted.
    Encrypted,
    // A compression method other than stored (0) and deflated (8).
    UnsupportedMethod,
    // Sizes that cannot describe the data: stored data whose sizes differ,
    // data of no bytes that is to inflate to some, a declared size beyond
    // the deflate stream's reach or the budget, a local header whose sizes
    // contradict the central record's, or a ZIP64 value the records mark
    // but do not hold.
    ImpossibleSize,
    // The shapes of a compression bomb: an entry declared to inflate past
    // the expansion bound (zipExpansionBound), or data that several
    // entries share.
    CompressionBomb,
    // A deflate stream that is corrupt, ends early, or yields more or fewer
    // bytes than declared.
    BadData,
    // The data's CRC-32 differs from the one recorded.
    CrcMismatch,
    // An entry name that is no relative path below the destination (empty,
    // absolute, a ".." component, a NUL), or a name longer than 65535 bytes
    // when writing.
    BadName,
    // The entry is a symbolic link (never created by extraction).
    Link,
    // The system refused a file operation (errno tells which).
    FileSystem,
    // The archive would need sizes or offsets of 4 GiB or more.
    TooLarge,
    // Memory for the data could not be had.
    OutOfMemory,
    // The caller stopped the work (its check before each piece of data
    // said no: a script that ran out of time, say).
    Stopped,
};

}  // namespace tuvo
