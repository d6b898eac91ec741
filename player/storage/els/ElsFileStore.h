// ElsFileStore: the encrypted local store of one application in its
// container file (ElsFile), under the device secret.
//
// The device secret lives in ".tuvosdk/.els/.kuser" below the application's
// data directory: 64 bytes, written once with mode 0600 from the system's
// random source, of which the secret is byte 16 + i XOR byte (48 + i) mod 64
// (i from 0 to 31), so the file never holds it in plain. This platform has
// no keychain, so the file-held secret serves every storage mode of the
// application descriptor and no keychain store stands behind the file as a
// fallback (its fallback modes change nothing).
//
// What this store refuses rather than lose data: a container that fails a
// check is never written over (every write answers an internal error and
// the file stays for whoever can read it), and a write whose file could not
// be replaced answers an internal error too.
#pragma once

#include <string>

#include "player/storage/els/ElsFile.h"
#include "player/storage/els/ElsStore.h"

namespace tuvo {

class ElsFileStore final : public ElsStore {
public:
    // base: the application's data directory.
    ElsFileStore(const ConfinedRoot& base, std::string identifier);

    bool secretAvailable() const { return secretAvailable_; }

    ElsStatus setItem(const std::string& name, const std::vector<uint8_t>& data, const ElsIdentity& who,
                      bool stronglyBound, const std::string& digest) override;
    ElsStatus getItem(const std::string& name, const ElsIdentity& who, std::vector<uint8_t>& data,
                      std::string& digest) override;
    ElsStatus removeItem(const std::string& name, const ElsIdentity& who) override;
    ElsStatus reset(const ElsIdentity& who) override;

private:
    bool loadFileDeviceSecret();

    ConfinedRoot base_;
    std::string identifier_;
    uint8_t deviceSecret_[kElsSecretBytes] = {};
    bool secretAvailable_ = false;
    ElsFile file_;
};

}  // namespace tuvo
