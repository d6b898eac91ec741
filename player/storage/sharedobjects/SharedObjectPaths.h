// Where the file of a local shared object lives, and the directory
// operations of the shared-object interface (usage, deletion of a domain's
// objects).
//
// Every path here is relative to the base storage directory (the player's
// documents directory): the legacy root is the base itself, the store root
// "#SharedObjects/" and a folder of 8 characters below it. Files are
// reached through the base's ConfinedRoot, so no name or path a script
// gives reaches outside it.
//
// The layout below a root: the domain folder ("localhost" for local and
// application content, the host of network content), the content path
// (the movie's URL path), the object's normalized name and its extension
// (".sol" local, ".ssl" secure local). Bytes 0x80 to 0xFF are written as
// the hexadecimal digit of their high half, "#" and that of their low half
// (a segment made of such bytes only stays); segments longer than 31
// characters are split into pieces ending in "#"; a path longer than 255
// bytes moves into a folder named after its hash with a numbered file name,
// the file itself recording the long path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "player/storage/files/ConfinedRoot.h"

namespace tuvo {

class SecurityContext;

// The longest file path (in bytes, the base included) stored as it is.
constexpr size_t kMaxSharedObjectPathBytes = 255;
// The longest segment of a stored path.
constexpr size_t kMaxSharedObjectSegment = 31;

// A name or path a script may use: not empty; none of ~ & \ ; : " ' , < >
// ? space #; no "//", no "../" at its start or after a "/", no character
// below the space (a leading bracketed IPv6 literal is skipped first).
bool isValidSharedObjectName(std::string_view text);
// A leading IPv6 literal's colons as "_", leading "/" and "./" dropped, and
// "#" in front of a name that still holds a "/".
std::string normalizeSharedObjectName(std::string_view name);
// Whether a path climbs to a parent through "..", percent-escaped (%2e) or
// written with the %u escape form (%u002e) included.
bool hasParentReference(std::string_view path);
std::string escapeHighBytes(std::string_view path, std::string_view extension);
std::string splitLongSegments(std::string_view path);
// "##" and two 8-digit upper-case hexadecimal hashes of the path (ASCII
// letters folded to lower case).
std::string hashLongSharedObjectPath(std::string_view path);

// The paths of one shared object (relative to the base).
struct SharedObjectLocation {
    std::string key;               // the registry's lookup key
    std::string filePath;          // under the store root; written by all content
    std::string legacyFilePath;    // under the legacy root; written by privileged content
    std::string domainDir;         // its usage counts against the limit
    std::string legacyDomainDir;
    std::string existingFilePath;  // the file found (when looked for), else empty
    std::string oldestPath;        // the oldest layout's path (read once, then moved)
    std::string longPath;          // the relative path of a hashed file, else empty
};

// Whether a resolution also looks for the object's files on the disk.
enum class FileLookup { No, Yes };

struct SharedObjectRequest {
    // The content (null: privileged, its URL in explicitUrl).
    SecurityContext* context = nullptr;
    // Replaces the content URL (deletion and usage queries); empty: none.
    std::string explicitUrl;
    // The script's localPath (empty when not given).
    std::string localPath;
    bool hasLocalPath = false;
    std::string name;
    bool secure = false;
    FileLookup lookup = FileLookup::Yes;
};

class SharedObjectRoots {
public:
    explicit SharedObjectRoots(std::string base) : files_(std::move(base)) {}

    const ConfinedRoot& files() const { return files_; }
    // "#SharedObjects/" and its 8-character folder: the first such folder
    // there, else a new one of 8 random characters of
    // "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"; empty when it cannot be made.
    // Computed once.
    const std::string& storeRoot();

    // The content's sandbox is asked first where its objects lie (the
    // application keeps them in its local store, under its id); an object
    // of such a sandbox still in the store's own layout is found there and
    // given as the oldest path, which the object's first load moves.
    bool resolve(const SharedObjectRequest& request, SharedObjectLocation& out);
    // How far below a directory a walk goes: its own files, or its
    // subdirectories' too.
    enum class Depth { FilesOnly, Subdirectories };
    // Bytes below a directory, each file counting at least 1024; 0 for a
    // protected directory; at most 2^31 - 1.
    uint32_t directoryUsage(std::string_view directory, std::string_view leaveOut, Depth depth) const;
    // Deletes a directory with its files (and its subdirectories when the
    // depth says so); false when nothing was deleted.
    bool deleteDirectoryTree(std::string_view directory, Depth depth) const;

private:
    enum class Layout { SandboxFirst, Store };
    // resolve in one layout; *apart tells whether the sandbox's own applied.
    bool resolveIn(const SharedObjectRequest& request, SharedObjectLocation& out, Layout layout, bool* apart);
    // A native directory as a path relative to the base; false when it is
    // not the base or below it.
    bool relativeToBase(const std::string& directory, std::string& out) const;
    // The content URL and sandbox kind the naming uses.
    void contentOf(const SharedObjectRequest& request, std::string& url, int32_t& kind) const;
    // A hashed file below folder whose recorded long path is longPath; its
    // counter in *highest (the largest found, for a new file's number).
    std::string findHashed(const std::string& folder, std::string_view extension, std::string_view longPath,
                           uint32_t* highest) const;

    ConfinedRoot files_;
    std::string storeRoot_;
    bool storeRootMade_ = false;
};

}  // namespace tuvo
