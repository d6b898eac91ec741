// ConfinedRoot: file operations on paths below one directory that cannot
// leave it. The stores of content (shared objects, the encrypted local
// store, files of app-storage:/) name their files by paths relative to
// their root; every operation resolves every component inside the root
// (openBeneath: a "..", an absolute path or a link whose target leaves the
// root is refused with EXDEV), so that checking a path and then using it
// leaves no window for a component to be swapped for a link. A NUL cannot
// occur in a relative path (std::string is cut at it by openBeneath's C
// string): one is refused with EINVAL first.
//
// Operations answer false (or -1) with errno set, which callers map to the
// player's error ids (FileErrors.h). Writes that replace a file go through
// a temporary sibling that is flushed to the disk and renamed over the
// target, so a crash or a full disk leaves the old file or the new one,
// never a part of either.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tuvo {

// Whether paths are held below the root. Files a script names by a native
// path of its own (not below a root directory of the application) use the
// whole file system: the same operations, with links followed as the
// system follows them.
enum class Confinement { Beneath, None };

class ConfinedRoot {
public:
    struct Entry {
        std::string name;
        bool isDirectory;
        int64_t size;  // bytes of a file, 0 for a directory
    };

    explicit ConfinedRoot(std::string root, Confinement confinement = Confinement::Beneath)
        : root_(std::move(root)), confinement_(confinement) {}
    const std::string& path() const { return root_; }
    Confinement confinement() const { return confinement_; }

    // A descriptor of the path opened as openat would (-1 with errno set);
    // the last component is not followed when flags hold O_NOFOLLOW.
    int open(std::string_view relative, int flags, mode_t mode = 0) const;
    bool exists(std::string_view relative) const;
    bool isDirectory(std::string_view relative) const;
    // -1 when the path names no readable item.
    int64_t fileSize(std::string_view relative) const;
    // The directory and every missing one above it (mode 0700).
    bool createDirectories(std::string_view relative) const;
    // The whole file (a link in its last component is not followed); false
    // when it is missing, no regular file, larger than maxBytes, or a read
    // fails.
    bool readWholeFile(std::string_view relative, std::vector<uint8_t>& out, size_t maxBytes) const;
    // Writes bytes to temporary (created or emptied, mode 0600), flushes
    // them to the disk, renames it over target and flushes the directory.
    // On any failure the temporary file is removed and the target is as it
    // was. Both paths must lie in one directory.
    bool replaceFile(std::string_view target, std::string_view temporary, const uint8_t* bytes, size_t length) const;
    // Unlinks a file (or a link, never its target).
    bool removeFile(std::string_view relative) const;
    bool removeEmptyDirectory(std::string_view relative) const;
    // A directory with everything below it (links are removed, never
    // followed); false when something could not be removed.
    bool removeTree(std::string_view relative) const;
    bool rename(std::string_view from, std::string_view to) const;
    // One level of a directory, "." and ".." left out, in the order the
    // system enumerates it; false when it cannot be opened.
    bool list(std::string_view relative, std::vector<Entry>& out) const;
    // Copies a file, a link (as a link) or a directory tree to a path that
    // must not exist yet (below this root or another's).
    bool copyTo(std::string_view from, const ConfinedRoot& toRoot, std::string_view to) const;
    // Renames across roots (EXDEV when they lie on different file systems).
    bool renameTo(std::string_view from, const ConfinedRoot& toRoot, std::string_view to) const;
    // Whether the path names a link (not followed).
    bool isLink(std::string_view relative) const;
    // Free bytes of the file system holding the path, -1 when unknown.
    int64_t spaceAvailable(std::string_view relative) const;

private:
    // The directory holding a path and the path's last component: the
    // parent's descriptor (-1 with errno set) and the name.
    int openParent(std::string_view relative, std::string& name) const;
    std::string root_;
    Confinement confinement_;
};

// The directory part of a relative path ("" for a bare name).
std::string_view parentOfPath(std::string_view path);
// "a" + "/" + "b", with exactly one "/" between (either may be empty).
std::string joinPath(std::string_view a, std::string_view b);

}  // namespace tuvo
