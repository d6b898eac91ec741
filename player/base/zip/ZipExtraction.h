// Extracting ZIP entries into a destination folder so that no entry writes
// outside it: the name must be a relative path without a ".." component,
// every folder on the way is entered without following links (a link
// already in the destination is refused, not followed), and symbolic-link
// entries are never created. A file is written to a temporary sibling,
// dated, and renamed into place, so a failed or refused entry leaves
// nothing behind and an existing link at the target is replaced, never
// written through. Modes keep at most rwxr-xr-x (the process's umask
// applies as well).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/base/zip/ZipDirectory.h"
#include "player/base/zip/ZipError.h"

namespace tuvo {

// The type field of an entry's flags word (its Unix mode's file type).
enum class ZipEntryKind { File, Directory, Link };
ZipEntryKind zipEntryKind(uint32_t flags);

// The components of an entry name that is a relative path below a folder
// ('/' and '\' both separate; empty and "." components are dropped); false
// for an empty or absolute name, a ".." component or a NUL.
bool zipNameComponents(const std::string& name, std::vector<std::string>& components);

struct ZipExtractRequest {
    std::string name;
    uint32_t flags = 0;
    // Seconds since 1970 for the access and modification times; -1: none.
    int64_t modifiedSeconds = -1;
    // The data: bytes already in memory, or an entry of an archive (decoded
    // and checked while it is written). A file entry without data (neither,
    // or none of either) is not extracted.
    const uint8_t* memory = nullptr;
    size_t memoryLength = 0;
    const uint8_t* archive = nullptr;
    size_t archiveLength = 0;
    const ZipDirectoryEntry* entry = nullptr;
    // Asked before each piece of data is written (a piece is at most 64 KiB
    // of an archive entry): false stops the entry, which leaves nothing
    // behind and answers ZipError::Stopped. Empty: never stopped.
    std::function<bool()> proceed;
};

// Extracts one entry below the folder rootFd; *made tells whether a file
// or folder was made (a failure, a refused name, a link entry and a file
// entry without data make nothing). maxBytes bounds an archive entry's
// declared size.
ZipError extractZipEntry(int rootFd, const ZipExtractRequest& request, uint64_t maxBytes, bool* made);

}  // namespace tuvo
