/*
 * Carries out creating, deleting, copying, moving and listing for File, on a path split into a
 * root and the rest below it. The functions first look at what stands at the path, then call the
 * matching ConfinedRoot method and turn a failure's errno into the player's error id. Copy and
 * move compare canonical full paths, put the new item under a random sibling name and rename it
 * into place. No state is kept between calls, but errno links a failed call to lastError(), so
 * nothing that may change it can run between the two.
 */
#include "player/storage/files/FileOperations.h"

#include <climits>
#include <cerrno>
#include <cstdlib>

#include "platform/linux/port/PlatformRandom.h"

namespace tuvo {

namespace {

FileErrorId lastError() { return fileErrorOfErrno(errno); }

// The canonical form of a path that may not exist: its deepest existing
// ancestor resolved, the rest appended.
std::string canonicalOf(const std::string& path) {
    std::string existing = path;
    std::string rest;
    // For /a/b/new/x where only /a/b exists, two rounds move x and then new into rest; the third
    // resolves /a/b and the result is /a/b/new/x.
    for (int32_t i = 0; i < 4096; ++i) {
        char resolved[PATH_MAX];
        if (realpath(existing.empty() ? "/" : existing.c_str(), resolved))
            return joinPath(resolved, rest);
        size_t slash = existing.rfind('/');
        if (slash == std::string::npos || existing.empty())
            break;
        rest = joinPath(existing.substr(slash + 1), rest);
        existing.resize(slash);
    }
    return path;
}

// Whether outer is inner or a directory above it.
bool containsOrIs(const std::string& outer, const std::string& inner) {
    // The root needs its own case: the test below would look for a slash at index 1 of /a and find
    // the letter.
    if (outer == "/")
        return true;
    // The character after the prefix must be a slash, so /a/b holds /a/b/c but not /a/bc.
    return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// A name of 16 random characters beside a path.
std::string siblingName(const std::string& relative, const char* tag) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t bytes[12];
    fillRandomBytes(bytes, sizeof bytes);
    // The tag tuvo-new gives ".tuvo-new." followed by one character for each random byte; a byte
    // of 37 picks index 1, the letter b. The name stays in the parent directory of relative, so
    // the final rename does not leave that directory.
    std::string name = std::string(".") + tag + ".";
    for (uint8_t b : bytes)
        name += kAlphabet[b % 36];
    return joinPath(std::string(parentOfPath(relative)), name);
}

}  // namespace

std::string fullPathOf(const FileLocation& location) {
    std::string path = joinPath(location.root.path(), location.relative);
    return path.empty() ? "/" : path;
}

bool ensureRootExists(const FileLocation& location) {
    if (location.root.isDirectory(""))
        return true;
    // The root itself is the application's directory (or one its own
    // content named), made as any directory of the system is.
    ConfinedRoot system("/", Confinement::None);
    return system.createDirectories(location.root.path());
}

FileErrorId createDirectoryAt(const FileLocation& location) {
    if (location.root.isDirectory(location.relative))
        return kFileErrorNone;
    if (!ensureRootExists(location))
        return lastError();
    return location.root.createDirectories(location.relative) ? kFileErrorNone : lastError();
}

FileErrorId deleteFileAt(const FileLocation& location) {
    // A link to a directory gets past this test and is removed as a link.
    if (location.root.isDirectory(location.relative) && !location.root.isLink(location.relative))
        return kFileErrorNotAFile;
    return location.root.removeFile(location.relative) ? kFileErrorNone : lastError();
}

FileErrorId deleteDirectoryAt(const FileLocation& location, DirectoryContents contents) {
    // Links are handled before anything else, so that the tree removal below is not started on
    // one.
    if (location.root.isLink(location.relative))
        return location.root.removeFile(location.relative) ? kFileErrorNone : lastError();
    if (!location.root.exists(location.relative))
        return kFileErrorDoesNotExist;
    if (!location.root.isDirectory(location.relative))
        return kFileErrorNotADirectory;
    bool ok = contents == DirectoryContents::Delete ? location.root.removeTree(location.relative)
                                                    : location.root.removeEmptyDirectory(location.relative);
    if (ok)
        return kFileErrorNone;
    return errno == EEXIST ? kFileErrorDirectoryNotEmpty : lastError();
}

FileErrorId deleteItemAt(const FileLocation& location) {
    if (!location.root.exists(location.relative) && !location.root.isLink(location.relative))
        return kFileErrorDoesNotExist;
    if (location.root.isDirectory(location.relative) && !location.root.isLink(location.relative))
        return deleteDirectoryAt(location, DirectoryContents::Delete);
    return deleteFileAt(location);
}

FileErrorId transferItem(const FileLocation& from, const FileLocation& to, Transfer kind, Overwrite overwrite) {
    if (!from.root.exists(from.relative) && !from.root.isLink(from.relative))
        return kFileErrorDoesNotExist;
    // Both sides are made canonical before they are compared, as a link could hide that one holds
    // the other. With /l linking to /a, moving /a to /l/b is refused, because /l/b becomes /a/b.
    std::string source = canonicalOf(fullPathOf(from));
    std::string destination = canonicalOf(fullPathOf(to));
    // Onto itself, onto a directory holding it, or into itself (which
    // would copy without end).
    if (containsOrIs(destination, source) || containsOrIs(source, destination))
        return kFileErrorContainment;
    bool exists = to.root.exists(to.relative) || to.root.isLink(to.relative);
    if (exists && overwrite == Overwrite::No)
        return kFileErrorCannotDelete;
    // An empty relative path is the root directory itself, which is not replaced.
    if (to.relative.empty())
        return kFileErrorAccessDenied;
    // The new item under a temporary name beside the destination.
    std::string temporary = siblingName(to.relative, "tuvo-new");
    bool made = kind == Transfer::Move ? from.root.renameTo(from.relative, to.root, temporary) : false;
    bool renamed = made;
    // A copy always takes this branch. A move takes it only when its rename failed with EXDEV,
    // that is between two file systems; any other errno is reported as it is.
    if (!made && !(kind == Transfer::Move && errno != EXDEV))
        made = from.root.copyTo(from.relative, to.root, temporary);
    if (!made)
        return lastError();
    if (exists) {
        // The old destination steps aside, and goes once the new one is in
        // its place.
        std::string old = siblingName(to.relative, "tuvo-old");
        if (!to.root.rename(to.relative, old)) {
            // The error is taken before the undo, whose own calls may change errno.
            FileErrorId e = lastError();
            if (renamed)
                to.root.renameTo(temporary, from.root, from.relative);
            else
                deleteItemAt(FileLocation{to.root, temporary});
            return e;
        }
        if (!to.root.rename(temporary, to.relative)) {
            FileErrorId e = lastError();
            to.root.rename(old, to.relative);
            return e;
        }
        deleteItemAt(FileLocation{to.root, old});
    } else if (!to.root.rename(temporary, to.relative)) {
        FileErrorId e = lastError();
        deleteItemAt(FileLocation{to.root, temporary});
        return e;
    }
    // A move across file systems copied: the source goes now.
    if (kind == Transfer::Move && !renamed)
        deleteItemAt(from);
    return kFileErrorNone;
}

FileErrorId listDirectoryAt(const FileLocation& location, DirectoryRequired required,
                            std::vector<std::string>& names) {
    if (!location.root.exists(location.relative))
        return lastError();
    // With DirectoryRequired::No a plain file counts as success and names stays as it was.
    if (!location.root.isDirectory(location.relative))
        return required == DirectoryRequired::Yes ? kFileErrorNotADirectory : kFileErrorNone;
    std::vector<ConfinedRoot::Entry> entries;
    if (!location.root.list(location.relative, entries))
        return lastError();
    // Names are added behind what the caller's vector already holds, and only after the whole
    // listing has succeeded.
    for (ConfinedRoot::Entry& e : entries)
        names.push_back(std::move(e.name));
    return kFileErrorNone;
}

}  // namespace tuvo
