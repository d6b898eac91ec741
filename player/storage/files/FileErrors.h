// The player's error ids of file operations, and the map from the
// system's error numbers to them. A failed operation of the file service
// reports its errno; the natives raise (or the jobs report) the id.
#pragma once

#include <cstdint>

#include "player/core/PlayerMessages.h"

namespace tuvo {

enum FileErrorId : int32_t {
    kFileErrorNone = 0,
    kFileErrorNoStream = 2029,            // "This URLStream object does not have a stream opened."
    kFileErrorInvalidCall = 2037,         // "Functions called in incorrect sequence, ..."
    kFileErrorIO = 2038,                  // "File I/O Error."
    kFileErrorBrowseBusy = 2041,
    kFileErrorBadPathName = 3000,         // EINVAL, ENAMETOOLONG, ELOOP
    kFileErrorAccessDenied = 3001,        // EACCES; a path that would leave its root
    kFileErrorDoesNotExist = 3003,        // ENOENT
    kFileErrorNoSpace = 3004,             // ENOSPC, EDQUOT, EFBIG
    kFileErrorNoResources = 3005,         // a stream's thread could not start
    kFileErrorNotAFile = 3006,            // EPERM, EISDIR
    kFileErrorNotADirectory = 3007,       // ENOTDIR
    kFileErrorReadOnly = 3008,            // EROFS
    kFileErrorDirectoryNotEmpty = 3010,   // ENOTEMPTY
    kFileErrorDestinationExists = 3011,   // EEXIST
    kFileErrorCannotDelete = 3012,        // the destination is still there
    kFileErrorInUse = 3013,               // EBUSY
    kFileErrorContainment = 3014,         // copying or moving into itself
    kFileErrorBrowseUnsupported = 3230,
};

template <>
inline constexpr bool kIsErrorIdList<FileErrorId> = true;

// The id of a system error number (2038 for one without its own).
FileErrorId fileErrorOfErrno(int error);

}  // namespace tuvo
