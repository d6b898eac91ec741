/*
 * Turns an open shared object into its record file and back. Loading checks the header of record
 * 2, hands the members to readData and takes a first snapshot. Flushing serializes the whole
 * object again, compares that image with the saved one to learn whether scripts changed anything,
 * and writes the same image through a temporary file. The name, location, flags and top level must
 * be in place before load, since both directions use them. Catchable script errors end a load step
 * or a flush quietly, but pass out of serialize, size and refreshSnapshot.
 */
#include "player/storage/sharedobjects/SharedObjectCore.h"

#include <cctype>
#include <cerrno>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/storage/sharedobjects/SharedObjectList.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ExecCore.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

bool namesEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for a negative char, which bytes above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

// Runs work in a catch frame: a script error ends it (false); an
// uncatchable one (a timeout, a termination) passes on.
template <class Work>
bool catchingScriptErrors(ExecCore* core, Work&& work) {
    CatchFrame frame(core);
    try {
        work();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        if (frame.exception()->flags & ScriptException::kUncatchable)
            core->throwException(frame.exception());
        return false;
    }
    return true;
}

}  // namespace

std::string temporaryPathOf(const std::string& target) {
    // Shorter targets have no two characters to replace, and size() - 2 would wrap around; "a"
    // becomes "axx".
    if (target.size() < 2)
        return target + "xx";
    return target.substr(0, target.size() - 2) + "xx";
}

SharedObjectCore::SharedObjectCore(SharedObjectList* list) : list_(list) {}

SharedObjectCore::~SharedObjectCore() = default;

bool SharedObjectCore::readFileInto(const std::string& path) {
    std::vector<uint8_t> file;
    // Too large is told apart from missing through errno, so it must be looked at before any other
    // call can change it. The flag makes later flushes refuse to replace the file.
    if (!list_->roots().files().readWholeFile(path, file, kMaxSharedObjectFileBytes)) {
        if (errno == EFBIG)
            unreadableFile_ = true;
        return false;
    }
    if (file.size() < 10)
        return false;
    PlayerTopScope* top = toplevel();
    if (!top)
        return false;
    bool complete = false;
    catchingScriptErrors(top->core(), [&] {
        RazAMF0Reader reader(top, file.data(), file.size());
        AMF0OutputBuffer& in = reader.buffer();
        uint32_t length = 0;
        if (in.readRecordHeader(&length) != kSharedObjectDataRecord)
            return;
        // Taken right after the record header, because length counts from there: a body starting
        // at byte 6 with length 40 ends at 46. A length beyond the bytes left means a cut-off
        // file.
        size_t end = in.position() + length;
        if (length > in.remaining())
            return;
        if (in.readU32() != kSharedObjectSignature)
            return;
        uint16_t format = in.readU16();
        if (format < 2 || format > 4)
            return;
        // Formats 2 and 3 go straight from the version to the name; reading a word there would
        // swallow the name's length and first characters.
        uint32_t word = format == 4 ? in.readU32() : 0;
        std::string_view stored = in.readStringView(Amf0Length::U16);
        // One error check covers all the reads above. headerWord is assigned only after it, so a
        // refused file leaves the core as it was.
        if (in.error() || !namesEqualNoCase(stored, name))
            return;
        headerWord = word;
        complete = true;
        readData(reader, end);
    });
    return complete;
}

void SharedObjectCore::load(const std::string& oldestPath) {
    const ConfinedRoot& files = list_->roots().files();
    std::string path = location.existingFilePath;
    bool fromOldest = false;
    if (path.empty()) {
        // An oldest path equal to the target is left out: the move below would write that file and
        // then delete it.
        if (oldestPath.empty() || oldestPath == targetPath() || !files.exists(oldestPath))
            return;
        path = oldestPath;
        fromOldest = true;
    }
    bool read = readFileInto(path);
    // The first refreshSnapshot has no saved image to compare with and so sets dirty. Putting the
    // earlier value back keeps an object that was merely opened from counting as changed.
    bool wasDirty = dirty;
    if (fromOldest && read) {
        // Moved to the current layout; the old file goes only once its
        // content is safe in the new one.
        dirty = true;
        if (flush(0, Limit::StorageLimit))
            files.removeFile(oldestPath);
        // After a successful move this is false; after a failed one it stays true, so a later
        // flush tries the write again and the old file remains until then.
        wasDirty = dirty;
    }
    catchingScriptErrors(toplevel()->core(), [&] { refreshSnapshot(); });
    dirty = wasDirty;
}

std::vector<uint8_t> SharedObjectCore::serialize(bool* empty) {
    PlayerTopScope* top = toplevel();
    RazAMF0Writer writer(top, objectEncoding(), Amf0Arrays::Ecma);
    AMF0OutputBuffer& out = writer.buffer();
    out.beginRecord(kSharedObjectDataRecord, Amf0RecordForm::Long);
    out.pushU32(kSharedObjectSignature);
    out.pushU16(kSharedObjectFormatVersion);
    out.pushU32(headerWord);
    // The push fails for a name that does not fit a 16-bit length (over 65535 bytes), which
    // becomes a script error for the caller.
    if (!out.pushString(name, Amf0Length::U16))
        top->raiseArgumentErrorNamed(kErrorInvalidArgument, "name");
    bool wrote = writeData(writer);
    out.endRecord();
    if (!location.longPath.empty()) {
        out.beginRecord(kSharedObjectLongPathRecord, Amf0RecordForm::Long);
        if (!out.pushString(location.longPath, Amf0Length::U16))
            top->raiseArgumentErrorNamed(kErrorInvalidArgument, "name");
        out.endRecord();
    }
    *empty = !wrote;
    return std::vector<uint8_t>(out.bytes(), out.bytes() + out.position());
}

void SharedObjectCore::refreshSnapshot() {
    bool empty = true;
    std::vector<uint8_t> image = serialize(&empty);
    // Only ever sets dirty. An equal image leaves it alone, so a change whose write failed earlier
    // still counts as unsaved; flush clears it after a write.
    if (!hasSavedImage_ || image != savedImage_) {
        savedImage_ = std::move(image);
        hasSavedImage_ = true;
        dirty = true;
    }
    savedImageEmpty_ = empty;
}

uint32_t SharedObjectCore::size() {
    bool empty = true;
    // Builds a full image just to measure it, running getters on the way, but leaves the saved
    // image and dirty untouched.
    std::vector<uint8_t> image = serialize(&empty);
    return empty ? 0 : uint32_t(image.size());
}

bool SharedObjectCore::flush(int64_t minDiskSpace, Limit limitKind) {
    if (!persistent())
        return false;
    PlayerTopScope* top = toplevel();
    if (!top || !catchingScriptErrors(top->core(), [&] { refreshSnapshot(); }))
        return false;
    if (minDiskSpace == 0 && !dirty)
        return true;
    int64_t limit = limitKind == Limit::Unlimited ? kStorageUnlimited : list_->storageLimit();
    // Nothing to write, only a question about space: with a limit of 100000 and a minimum of 50000
    // the answer is true at once. A minimum at or above the limit goes on to the full check.
    if (!dirty && (limit == kStorageUnlimited || limit > minDiskSpace))
        return true;
    if (location.filePath.empty() || targetPath().empty())
        return false;
    // The snapshot just taken is the image: what the members are now.
    const std::vector<uint8_t>& image = savedImage_;
    if (limit != kStorageUnlimited) {
        int64_t usage = list_->roots().directoryUsage(location.domainDir, location.existingFilePath,
                                                      SharedObjectRoots::Depth::Subdirectories);
        int64_t need = savedImageEmpty_ ? 0 : int64_t(image.size());
        // The larger of image and minimum must fit. With an image of 3000, a minimum of 10000, a
        // limit of 100000 and a usage of 95000, the room is 5000 and the flush fails. kStorageNone
        // counts as a limit of 0, not -1.
        if (minDiskSpace > need)
            need = minDiskSpace;
        int64_t room = (limit == kStorageNone ? 0 : limit) - usage;
        if (need > room)
            return false;
    }
    if (unreadableFile_)
        return false;
    // On failure dirty stays set, so the next flush tries again.
    if (!writeFileAtomically(image.data(), image.size(), savedImageEmpty_))
        return false;
    dirty = false;
    return true;
}

bool SharedObjectCore::writeFileAtomically(const uint8_t* bytes, size_t length, bool empty) {
    const ConfinedRoot& files = list_->roots().files();
    const std::string& target = targetPath();
    std::string temporary = temporaryPathOf(target);
    if (!files.createDirectories(std::string(parentOfPath(temporary))))
        return false;
    // Here errno belongs to the removal just made, so it is read before the next file call. A
    // target that was already missing counts as removed.
    if (empty) {
        // An object without members leaves no file behind.
        bool removed = files.removeFile(target) || errno == ENOENT;
        files.removeFile(temporary);
        if (!location.legacyFilePath.empty() && location.legacyFilePath != target)
            files.removeFile(location.legacyFilePath);
        if (removed)
            location.existingFilePath.clear();
        return removed;
    }
    if (!files.replaceFile(target, temporary, bytes, length))
        return false;
    // Later flushes hand this path to the usage count, so it has to follow the file actually
    // written.
    location.existingFilePath = target;
    return true;
}

// Only writes: the core stays listed and attached to its face until SharedObjectList::remove. The
// result of the flush is dropped.
void SharedObjectCore::close() {
    CorePlayer* player = list_->player();
    if (player->contentError().isRaised() || player->isShutDown())
        return;
    if (persistent())
        flush(0, Limit::StorageLimit);
}

}  // namespace tuvo
