/*
 * Folds the errno of a failed file operation into the smaller set of ids script is told, by one
 * switch without state.
 */
#include "player/storage/files/FileErrors.h"

#include <cerrno>

namespace tuvo {

// Meant for failures alone: 0 has no case and comes back as kFileErrorIO, not kFileErrorNone.
FileErrorId fileErrorOfErrno(int error) {
    switch (error) {
    case EPERM:
    case EISDIR: return kFileErrorNotAFile;
    case ENOENT: return kFileErrorDoesNotExist;
    case EACCES:
    case EXDEV: return kFileErrorAccessDenied;  // EXDEV: the path would leave its root
    case EBUSY:
    case ETXTBSY: return kFileErrorInUse;
    case EEXIST: return kFileErrorDestinationExists;
    case ENOTDIR: return kFileErrorNotADirectory;
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG: return kFileErrorBadPathName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kFileErrorNoSpace;
    case EROFS: return kFileErrorReadOnly;
    case ENOTEMPTY: return kFileErrorDirectoryNotEmpty;
    default: return kFileErrorIO;
    }
}

}  // namespace tuvo
