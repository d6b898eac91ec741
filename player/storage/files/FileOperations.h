// The file operations of File, shared by its synchronous natives and its
// asynchronous jobs (FileTask): each works on a FileLocation, touches no
// script object and answers the player's error id (0 on success), so a job
// can run it on the worker thread.
#pragma once

#include <string>
#include <vector>

#include "player/storage/files/FileErrors.h"
#include "player/storage/files/FileObject.h"

namespace tuvo {

// The path a location names, as the system would resolve it.
std::string fullPathOf(const FileLocation& location);

// The directory with every missing one above it (the root included).
FileErrorId createDirectoryAt(const FileLocation& location);
// The root of a location, made when it is missing.
bool ensureRootExists(const FileLocation& location);
FileErrorId deleteFileAt(const FileLocation& location);
// A directory: empty (3010 when it is not), or with everything below it.
enum class DirectoryContents { Keep, Delete };
FileErrorId deleteDirectoryAt(const FileLocation& location, DirectoryContents contents);
// The item is gone (no trash on this platform): a file, or a tree.
FileErrorId deleteItemAt(const FileLocation& location);

// Copy and move. 3003 without a source; 3014 when the destination is the
// source, lies inside it or contains it; without overwrite 3012 for an
// existing destination. The new item is made beside the destination under
// a temporary name and renamed into place, so a failure leaves an existing
// destination as it was; with overwrite, an existing one goes only once
// the new one is complete.
enum class Transfer { Copy, Move };
enum class Overwrite { No, Yes };
FileErrorId transferItem(const FileLocation& from, const FileLocation& to, Transfer kind, Overwrite overwrite);

// The names of a directory's entries, one level, in the system's order.
// 3003 for a missing path; 3007 for one that is no directory when
// directoryRequired (the asynchronous listing of a file is empty instead).
enum class DirectoryRequired { No, Yes };
FileErrorId listDirectoryAt(const FileLocation& location, DirectoryRequired required, std::vector<std::string>& names);

}  // namespace tuvo
