// The walk of a folder for a ZipArchive: the items to become entries (named
// by their path below the folder, '/' separated, a folder's with a trailing
// '/'), then each item's bytes and date read. No script object is touched,
// so a background job runs the same code as the synchronous members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/storage/files/ConfinedRoot.h"

namespace tuvo {

struct ZipFolderItem {
    std::string relative;  // below the root
    std::string name;      // the entry name
    uint32_t flags = 0;
    bool isFolder = false;
    bool isLink = false;  // a link kept as a link (its target is the data)
    std::vector<uint8_t> data;
    double modifiedMs = 0;  // NaN: unknown
    bool read = false;      // the bytes (or link target) were read
};

struct ZipWalkOptions {
    bool descend = true;
    bool includeFolders = false;
    bool followLinks = false;
};

// Lists the folder (relative below root), in name order at each level.
// False when the folder cannot be listed.
bool listZipFolder(const ConfinedRoot& root, const std::string& relative, const ZipWalkOptions& options,
                   std::vector<ZipFolderItem>& items);
// Reads an item's bytes (a file), its target (a link kept as a link) and
// date; folders read nothing. A file that cannot be read keeps no data.
void readZipFolderItem(const ConfinedRoot& root, ZipFolderItem& item, uint64_t maxBytes);

}  // namespace tuvo
