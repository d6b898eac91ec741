/*
 * Carries out each store operation on a freshly loaded container: load, one step on the records,
 * and a save if they changed. The constructor reads or creates the device secret once, and reading
 * or writing items depends on it.
 */
#include "player/storage/els/ElsFileStore.h"

#include <cerrno>
#include <cstring>

#include "platform/linux/port/PlatformRandom.h"

namespace tuvo {

namespace {

constexpr const char kSecretPath[] = ".tuvosdk/.els/.kuser";
constexpr size_t kSecretFileBytes = 64;

// Uses each of the 64 bytes once: i = 0 joins bytes 16 and 48, and from i = 16 the second index
// wraps, joining 32 and 0.
void secretFromFile(const uint8_t file[kSecretFileBytes], uint8_t secret[kElsSecretBytes]) {
    for (size_t i = 0; i < kElsSecretBytes; ++i)
        secret[i] = file[16 + i] ^ file[(48 + i) % kSecretFileBytes];
}

}  // namespace

ElsFileStore::ElsFileStore(const ConfinedRoot& base, std::string identifier)
    : base_(base), identifier_(std::move(identifier)), file_(base, identifier_) {
    // The identifier is tested first, so an unfit one does not cause a secret file to be created.
    secretAvailable_ = isValidElsIdentifier(identifier_) && loadFileDeviceSecret();
}

bool ElsFileStore::loadFileDeviceSecret() {
    std::vector<uint8_t> bytes;
    if (base_.readWholeFile(kSecretPath, bytes, kSecretFileBytes + 1) && bytes.size() == kSecretFileBytes) {
        secretFromFile(bytes.data(), deviceSecret_);
        return true;
    }
    // A new secret, from the system's random source only.
    uint8_t fresh[kSecretFileBytes];
    if (!systemRandomBytes(fresh, sizeof fresh))
        return false;
    if (!base_.createDirectories(std::string(parentOfPath(kSecretPath))) ||
        !base_.replaceFile(kSecretPath, std::string(kSecretPath) + ".new", fresh, sizeof fresh))
        return false;
    // The secret is taken into use only after its file is in place; otherwise items could be
    // encrypted under a secret that the next start cannot find.
    secretFromFile(fresh, deviceSecret_);
    std::memset(fresh, 0, sizeof fresh);
    return true;
}

namespace {

// Saves the file: a write refused for want of space is told apart from
// other failures.
ElsStatus saveFile(ElsFile& file, const uint8_t secret[kElsSecretBytes]) {
    // Cleared so that an old error code is not mistaken for the reason of this failure.
    errno = 0;
    if (file.save(secret))
        return kElsOk;
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? kElsInsufficientSpace : kElsInternalError;
}

}  // namespace

ElsStatus ElsFileStore::setItem(const std::string& name, const std::vector<uint8_t>& data, const ElsIdentity&,
                                bool, const std::string&) {
    if (!secretAvailable_)
        return kElsInternalError;
    // Missing passes: the area is then empty and the save creates the container.
    if (file_.load(deviceSecret_) == ElsFile::State::Damaged)
        return kElsInternalError;
    file_.putItem(name, data);
    return saveFile(file_, deviceSecret_);
}

// An absent item and a container that did not load look alike to the caller: success with empty
// data. The digest is always returned empty.
ElsStatus ElsFileStore::getItem(const std::string& name, const ElsIdentity&, std::vector<uint8_t>& data,
                                std::string& digest) {
    data.clear();
    digest.clear();
    if (secretAvailable_ && file_.load(deviceSecret_) == ElsFile::State::Loaded)
        file_.findItem(name, data);
    return kElsOk;
}

ElsStatus ElsFileStore::removeItem(const std::string& name, const ElsIdentity&) {
    // When no record was freed there is nothing to save, so the file is not rewritten.
    if (!secretAvailable_ || file_.load(deviceSecret_) != ElsFile::State::Loaded || !file_.freeItem(name))
        return kElsOk;
    return saveFile(file_, deviceSecret_);
}

// Neither loads the container nor needs the secret, so a damaged container can be removed as well.
// The identifier is tested because the path is built from it.
ElsStatus ElsFileStore::reset(const ElsIdentity&) {
    if (!isValidElsIdentifier(identifier_))
        return kElsInternalError;
    return file_.remove() ? kElsOk : kElsInternalError;
}

}  // namespace tuvo
