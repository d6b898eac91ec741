// Opening a file named by a path below a root directory so that the path
// cannot leave the root: a ".." above it, an absolute path, and a link in
// any component whose target is absolute or climbs above the root are
// refused (EXDEV). Links that stay below the root are followed, the last
// component's only without O_NOFOLLOW. Every file the runtime opens on
// behalf of content under a root (app:/, app-storage:/, the stores of
// files and shared objects) goes through here; checking a path first and
// opening it afterwards would leave a window in which a component can be
// swapped for a link.
//
// The kernel resolves it (openat2 with RESOLVE_BENEATH) where it can; where
// openat2 is missing (an old kernel, or a sandbox that filters it) the path
// is walked one component at a time, each directory opened with O_NOFOLLOW
// and each link's target read and resolved by the same rules.
#pragma once

#include <sys/types.h>

namespace tuvo {

// Who resolves the path (tests choose; everything else uses Automatic).
enum class ConfinedResolve { Automatic, Walk };

// A new descriptor (O_CLOEXEC added) for `relative` below the directory
// rootFd, opened with flags and mode as openat would; -1 with errno set
// otherwise (EXDEV when the path would leave the root, ELOOP for a link in
// the last component under O_NOFOLLOW or for more than 40 links). An empty
// path names the root itself; a NUL cannot occur in it.
int openBeneath(int rootFd, const char* relative, int flags, mode_t mode = 0,
                ConfinedResolve resolve = ConfinedResolve::Automatic);

// The same below the directory root (opened itself as given: the root is
// the user's or the runtime's choice, a link to it included).
int openBeneath(const char* root, const char* relative, int flags, mode_t mode = 0,
                ConfinedResolve resolve = ConfinedResolve::Automatic);

}  // namespace tuvo
