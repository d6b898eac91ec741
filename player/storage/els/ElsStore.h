// The back end of the encrypted local store: named byte arrays of one
// application, kept encrypted on the device. ElsStore is what both stores
// answer (the container file, ElsFileStore; and the keychain, which this
// platform does not have); the script class (EncryptedLocalStore) turns
// their status into its errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

// The status codes of the stores and of the script class's natives.
enum ElsStatus : uint32_t {
    kElsOk = 0,
    kElsDatabaseAccessError = 1,
    kElsInternalError = 2,
    kElsOutOfMemory = 3,
    kElsPublisherSignatureInvalid = 4,
    kElsPassedInPublisherId = 5,
    kElsDigestComputationError = 6,
    kElsDigestCheckError = 7,
    kElsNotSupported = 8,
    kElsVersionMismatch = 9,
    // A write the file system refused for want of space (a full disk or
    // quota, or the process's file-size limit): IOError 3004, the file
    // error of that name.
    kElsInsufficientSpace = 3004,
};

// Who an item belongs to.
struct ElsIdentity {
    std::string applicationId;
    std::string publisherId;
    std::string storagePath;
};

class ElsStore {
public:
    virtual ~ElsStore() = default;
    virtual ElsStatus setItem(const std::string& name, const std::vector<uint8_t>& data, const ElsIdentity& who,
                              bool stronglyBound, const std::string& digest) = 0;
    // An item that does not exist is a success with no data.
    virtual ElsStatus getItem(const std::string& name, const ElsIdentity& who, std::vector<uint8_t>& data,
                              std::string& digest) = 0;
    virtual ElsStatus removeItem(const std::string& name, const ElsIdentity& who) = 0;
    virtual ElsStatus reset(const ElsIdentity& who) = 0;
};

}  // namespace tuvo
