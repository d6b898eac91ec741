// SharedObjectCore: the player-side object behind an open shared object:
// its identity and paths, its flags, and its file, the "TCSO" file.
//
// The file is a sequence of tagged records (AMF0OutputBuffer), integers
// big-endian. Record 2, always in the long form, holds the signature
// "TCSO", the format version (4 written; 2, 3 and 4 read), the header word
// (version 4 only), the object's name as a u16 string, the data word (the
// object encoding, 0 or 3, for script objects) and the members up to the
// record's end: each a name and a value (a u16 name and an AMF0 value for
// encoding 0; an AMF3 string and value for encoding 3, the AMF3 tables
// running over the whole record) and a state byte (0 for local objects).
// Record 3 follows only for a hashed path and holds the long path.
//
// A core lives in system memory, owned by its SharedObjectList; its script
// side (the peer, ScriptSharedObjectCore) is in the collected heap. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/storage/sharedobjects/SharedObjectPaths.h"

namespace tuvo {

class PlayerTopScope;
class Raz1Object;
class RazAMF0Reader;
class RazAMF0Writer;
class SharedObjectList;
class SharedObjectObject;

// The flag bits of a core.
enum SharedObjectFlags : uint16_t {
    kSharedObjectPersistent = 1,         // stored in a file
    kSharedObjectRemotePersistence = 2,  // a remote object's persistence was asked for
    kSharedObjectLocal = 4,              // not remote
    kSharedObjectSecure = 8,
};

constexpr uint32_t kSharedObjectSignature = 0x5443534F;  // "TCSO"
constexpr uint16_t kSharedObjectFormatVersion = 4;
constexpr uint16_t kSharedObjectDataRecord = 2;
constexpr uint16_t kSharedObjectLongPathRecord = 3;
// Files larger than this are not read (a file image is built in one
// buffer of at most 2 GiB); such an object refuses to write over the file.
constexpr size_t kMaxSharedObjectFileBytes = size_t(1) << 30;
// The per-domain storage limits: unlimited, and nothing may be stored.
constexpr int64_t kStorageUnlimited = -2;
constexpr int64_t kStorageNone = -1;

class SharedObjectCore {
public:
    explicit SharedObjectCore(SharedObjectList* list);
    virtual ~SharedObjectCore();
    SharedObjectCore(const SharedObjectCore&) = delete;
    SharedObjectCore& operator=(const SharedObjectCore&) = delete;

    SharedObjectList* list() const { return list_; }

    // ---- identity, filled in by the opener before registration ----
    std::string name;       // without one leading "/"
    std::string remoteUri;  // empty for local objects
    SharedObjectLocation location;
    // Content whose realm is privileged writes the legacy path.
    bool privileged = false;
    uint32_t version = 0;
    uint32_t headerWord = 0;
    uint16_t flags = 0;
    // The legacy face (kind 19); its peer holds it.
    Raz1Object* face = nullptr;

    // ---- state ----
    bool dirty = false;
    bool changesPending = false;
    bool inCallback = false;
    bool closeDeferred = false;
    // The collector found the scripts' side unreachable: kept for that
    // sweep, closed by the next pass unless a script opens it again first.
    bool unreached = false;
    bool persistent() const { return flags & kSharedObjectPersistent; }
    bool isLocal() const { return flags & kSharedObjectLocal; }
    bool secure() const { return flags & kSharedObjectSecure; }

    // ---- what a kind of core supplies ----
    virtual SharedObjectObject* scriptPeer() const { return nullptr; }
    // During the collector's presweep: whether the scripts' side was not
    // reached, in which case it is kept alive for this sweep.
    virtual bool reviveIfUnreached() { return false; }
    // The top level that writes and reads the members.
    virtual PlayerTopScope* toplevel() const = 0;
    // The encoding of the data word and the members (0 or 3).
    virtual uint32_t objectEncoding() const = 0;
    // A new, empty data object, for the peer too.
    virtual void clearData() = 0;
    // The data part of record 2: the data word and the members; whether a
    // member was written. Script errors (a getter, a name too long) pass.
    virtual bool writeData(RazAMF0Writer& writer) = 0;
    // The data part back, up to the byte position end.
    virtual void readData(RazAMF0Reader& reader, size_t end) = 0;
    // A status report: a "netStatus" event for script objects.
    virtual void onStatus(const char* code, const char* level, const char* description) = 0;

    // ---- the file ----
    // Reads the stored state when the object is opened (once): the file
    // found at opening, else the oldest layout's path, which is then
    // written at the current path and deleted once that write succeeded.
    // A missing, short, foreign or damaged file leaves the object empty.
    void load(const std::string& oldestPath);
    // The whole file image; *empty when no member was written. Script
    // errors pass.
    std::vector<uint8_t> serialize(bool* empty);
    // 0 without members, else the length of the file image.
    uint32_t size();
    // Whether the stored file is up to date afterwards: false when the
    // object is not persistent, cannot be stored, does not fit the limit,
    // its members cannot be written (script errors are caught), or the
    // file cannot be replaced (the old file then stays as it was).
    // The size limit a flush keeps to: the domain's storage setting, or
    // none (a flush the user allowed).
    enum class Limit { StorageLimit, Unlimited };
    bool flush(int64_t minDiskSpace, Limit limit);
    // Replaces the stored file with an image (or, when empty, removes it):
    // a temporary sibling ending in "xx" renamed over the target.
    bool writeFileAtomically(const uint8_t* bytes, size_t length, bool empty);
    // Finds changes scripts made since the last look: the image is built
    // again and compared with the saved one.
    void refreshSnapshot();
    // Flushes a persistent object (not after a heap abort or a content
    // error).
    void close();

    // The saved image of the last snapshot (script objects have no hooks
    // that report changes).
    const std::vector<uint8_t>& savedImage() const { return savedImage_; }
    void forgetSavedImage() { savedImage_.clear(), hasSavedImage_ = false; }

private:
    // The path written: the legacy path for privileged content.
    const std::string& targetPath() const { return privileged ? location.legacyFilePath : location.filePath; }
    bool readFileInto(const std::string& path);

    SharedObjectList* list_;
    std::vector<uint8_t> savedImage_;
    bool hasSavedImage_ = false;
    bool savedImageEmpty_ = true;
    // The file found at opening was too large to read: never written over.
    bool unreadableFile_ = false;
};

// The temporary path of a target: its last two characters replaced by "xx"
// (a/b/x.sol writes a/b/x.sxx first).
std::string temporaryPathOf(const std::string& target);

}  // namespace tuvo
