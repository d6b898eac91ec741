/*
 * Turns a folder tree into a flat list of future ZIP entries, then reads them one at a time.
 * listZipFolder only collects names, kinds and flags; readZipFolderItem later fills in bytes and
 * date for an item of that list. Paths go through the ConfinedRoot, and relative must stay as
 * listed because the second step opens it again.
 */
#include "player/storage/zip/ZipFolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

// The upper 16 bits are the Unix mode: 0x41ED is octal 040755, 0xA1ED is 0120755 and 0x81A4 is
// 0100644.
constexpr uint32_t kFolderFlags = 0x41ED0000u;  // a folder, rwxr-xr-x
constexpr uint32_t kLinkFlags = 0xA1ED0000u;    // a link, rwxr-xr-x
constexpr uint32_t kFileFlags = 0x81A40000u;    // a file, rw-r--r--
constexpr size_t kMaxLinkTarget = 4096;
// Folders nested deeper than this are not walked (a bound on the walk's
// recursion whatever the file system holds).
constexpr int32_t kMaxDepth = 256;

bool walk(const ConfinedRoot& root, const std::string& folder, const std::string& prefix, const ZipWalkOptions& options,
          int32_t depth, std::vector<ZipFolderItem>& items) {
    std::vector<ConfinedRoot::Entry> listing;
    if (depth > kMaxDepth || !root.list(folder, listing))
        return false;
    // Sorting makes the entry order independent of the order the file system lists names in.
    std::sort(listing.begin(), listing.end(),
              [](const ConfinedRoot::Entry& a, const ConfinedRoot::Entry& b) { return a.name < b.name; });
    for (const ConfinedRoot::Entry& e : listing) {
        if (e.name == "." || e.name == "..")
            continue;
        std::string path = joinPath(folder, e.name);
        bool link = root.isLink(path);
        bool keepLink = link && !options.followLinks;
        // A link to a folder counts as a folder only when links are followed; otherwise it stays a
        // link and is not entered.
        bool isFolder = !keepLink && root.isDirectory(path);
        ZipFolderItem item;
        item.relative = path;
        item.name = prefix + e.name + (isFolder ? "/" : "");
        item.isFolder = isFolder;
        item.isLink = keepLink;
        item.flags = isFolder ? kFolderFlags : keepLink ? kLinkFlags : kFileFlags;
        item.modifiedMs = NAN;
        if (!isFolder || options.includeFolders)
            items.push_back(item);
        // The item's name, already ending in '/', becomes the prefix below it: "sub/" and "g.txt"
        // give "sub/g.txt". The result is ignored, so a subfolder that cannot be listed or lies
        // too deep adds nothing while the listing still succeeds.
        if (isFolder && options.descend)
            walk(root, path, item.name, options, depth + 1, items);
    }
    return true;
}

}  // namespace

bool listZipFolder(const ConfinedRoot& root, const std::string& relative, const ZipWalkOptions& options,
                   std::vector<ZipFolderItem>& items) {
    items.clear();
    return walk(root, relative, "", options, 0, items);
}

void readZipFolderItem(const ConfinedRoot& root, ZipFolderItem& item, uint64_t maxBytes) {
    if (item.isFolder)
        return;
    if (item.isLink) {
        size_t slash = item.relative.rfind('/');
        std::string name = slash == std::string::npos ? item.relative : item.relative.substr(slash + 1);
        // The parent is opened and the link read by name within it, because opening the path
        // itself would follow the link.
        int parent = root.open(parentOfPath(item.relative), O_RDONLY | O_DIRECTORY);
        if (parent >= 0) {
            char target[kMaxLinkTarget];
            ssize_t n = ::readlinkat(parent, name.c_str(), target, sizeof target);
            if (n > 0) {
                // readlinkat writes no terminating zero, so its count n sets the length.
                item.data.assign(target, target + n);
                item.read = true;
            }
            ::close(parent);
        }
        return;
    }
    int fd = root.open(item.relative, O_RDONLY);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0)
        item.modifiedMs = double(st.st_mtim.tv_sec) * 1000 + double(st.st_mtim.tv_nsec / 1000000);
    if (fd >= 0)
        ::close(fd);
    item.read = root.readWholeFile(item.relative, item.data, size_t(maxBytes));
}

}  // namespace tuvo
