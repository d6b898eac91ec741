/*
 * Turns a request for a shared object into the key it is known by while open and the files it may
 * be stored in, all relative to one confined base directory. resolve runs resolveIn, which picks a
 * store and a domain folder, checks name and content path, encodes them as folder names and looks
 * for an existing file, in the store first and then in the legacy layout. Paths over the length
 * limit go to a hash folder of numbered files, told apart by the long path recorded inside each.
 * The store folder is found or made once and then remembered.
 */
#include "player/storage/sharedobjects/SharedObjectPaths.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/linux/port/PlatformRandom.h"
#include "player/base/ParsedURL.h"
#include "player/net/amf0/AMF0OutputBuffer.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlClassification.h"

namespace tuvo {

namespace {

constexpr const char kStoreFolder[] = "#SharedObjects";
// These are 32 characters, so the remainder of a random byte by 32 picks each one equally often
// (256 = 8 * 32).
constexpr const char kFolderAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Also the mark by which storeRoot recognises a folder made earlier, so with another length the
// existing store would not be found.
constexpr size_t kStoreFolderNameLength = 8;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(uint8_t(text[i])) != std::tolower(uint8_t(prefix[i])))
            return false;
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

// The length of a leading bracketed IPv6 literal ("[...]"), 0 when none.
size_t ipv6LiteralLength(std::string_view text) {
    if (text.empty() || text[0] != '[')
        return 0;
    size_t close = text.find(']');
    // "[::1]/a" gives 5; a bracket that is not closed counts as no literal.
    return close == std::string_view::npos ? 0 : close + 1;
}

// Decodes one level only: "%2541" becomes "%41" and stays so. A "%" without two hex digits after
// it is kept as written, and stoi cannot throw because both digits are checked first.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) &&
            std::isxdigit(uint8_t(text[i + 2]))) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A content path is a prefix of another on a "/" boundary, ASCII case
// ignored.
bool isPathPrefix(std::string_view prefix, std::string_view path) {
    // Trailing slashes go first, so "/" becomes empty and is a prefix of every path that starts
    // with "/". The boundary test below accepts "/a" for "/a/b" but not for "/ab".
    while (!prefix.empty() && prefix.back() == '/')
        prefix.remove_suffix(1);
    if (!startsWithNoCase(path, prefix))
        return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// Joins with exactly one "/": up to two leading "/" of the part dropped.
std::string appendPathPart(std::string_view left, std::string_view part) {
    for (int i = 0; i < 2 && !part.empty() && part.front() == '/'; ++i)
        part.remove_prefix(1);
    std::string out(left);
    // An empty left side gets no slash, so a call with "" just strips the part: "/a/b" becomes
    // "a/b".
    if (!out.empty() && out.back() != '/' && !part.empty())
        out += '/';
    out += part;
    return out;
}

// Reads record 3 of a file image: the long path it was stored under.
bool recordedLongPath(const std::vector<uint8_t>& image, std::string& out) {
    if (image.size() < 10)
        return false;
    AMF0OutputBuffer in(image.data(), image.size());
    // Walks the records by their headers until record 3 turns up; a truncated or unreadable image
    // ends the walk with false. The length is checked before the seek so that a bad one cannot
    // move past the end.
    while (!in.error() && in.remaining() >= 2) {
        uint32_t length = 0;
        int32_t code = in.readRecordHeader(&length);
        if (code < 0)
            return false;
        size_t bodyStart = in.position();
        if (code == 3) {
            out = in.readString(Amf0Length::U16);
            return !in.error();
        }
        if (length > in.remaining())
            return false;
        in.seek(bodyStart + length);
    }
    return false;
}

// Rebuilds a "/"-separated path segment by segment: each segment (and
// whether it is the last) through rewrite, the "/" kept between them.
template <class Rewrite>
std::string mapSegments(std::string_view path, Rewrite rewrite) {
    std::string out;
    size_t at = 0;
    // The end is included, so a trailing "/" still yields its empty last segment, and an empty
    // path yields one empty segment.
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        rewrite(path.substr(at, end - at), end == path.size(), out);
        if (end == path.size())
            break;
        out += '/';
        at = end + 1;
    }
    return out;
}

// A folder a sandbox names for its objects: segments that are valid names
// once a leading "#" (the mark of the player's own folders) is left out.
bool isValidStoreFolder(std::string_view folder) {
    if (folder.empty() || hasParentReference(folder))
        return false;
    // mapSegments returns only a string, so a bad segment is reported as a NUL in it. "#a/b"
    // passes; "##a" fails, since only one "#" is taken off, and so does "a//b", whose middle
    // segment is empty.
    return mapSegments(folder, [](std::string_view segment, bool, std::string& out) {
               if (!segment.empty() && segment.front() == '#')
                   segment.remove_prefix(1);
               if (!isValidSharedObjectName(segment))
                   out += '\0';
           }).find('\0') == std::string::npos;
}

}  // namespace

bool isValidSharedObjectName(std::string_view text) {
    // A leading IPv6 literal may hold colons, which are refused elsewhere, so it is skipped; a
    // name that is nothing but the literal is then empty and refused.
    text.remove_prefix(ipv6LiteralLength(text));
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = uint8_t(text[i]);
        if (c < 0x20 || std::string_view("~&\\;:\"',<>? #").find(char(c)) != std::string_view::npos)
            return false;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/')
            return false;
        bool segmentStart = i == 0 || text[i - 1] == '/';
        // Refused only at the start of a segment: "a/../b" fails here, "a../b" does not.
        if (segmentStart && text.substr(i, 3) == "../")
            return false;
    }
    return true;
}

// Expects a name that isValidSharedObjectName has accepted. "/./a" becomes "a", "a/b" becomes
// "#a/b" and "[::1]/a" becomes "#[__1]/a". The "#" marks names that contain folders; it cannot be
// confused with a given name, because the check refuses "#".
std::string normalizeSharedObjectName(std::string_view name) {
    std::string out;
    size_t literal = ipv6LiteralLength(name);
    for (size_t i = 0; i < literal; ++i)
        out += name[i] == ':' ? '_' : name[i];
    name.remove_prefix(literal);
    if (literal == 0) {
        for (;;) {
            if (!name.empty() && name.front() == '/')
                name.remove_prefix(1);
            else if (name.substr(0, 2) == "./")
                name.remove_prefix(2);
            else
                break;
        }
    }
    out += name;
    if (out.find('/') != std::string::npos)
        out.insert(out.begin(), '#');
    return out;
}

bool hasParentReference(std::string_view path) {
    // Every escape form of a dot decoded: %2e, %u002e.
    std::string plain;
    // Only dots are decoded, so "a/%2e%2E/b" is seen as "a/../b". Escaped separators are not, so a
    // caller that decodes a path must test the decoded text.
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) {
            plain += '.';
            i += 2;
        } else if (path[i] == '%' && i + 5 < path.size() && (path[i + 1] == 'u' || path[i + 1] == 'U') &&
                   path.substr(i + 2, 3) == "002" && (path[i + 5] == 'e' || path[i + 5] == 'E')) {
            plain += '.';
            i += 5;
        } else {
            plain += path[i];
        }
    }
    size_t at = 0;
    while (at <= plain.size()) {
        // Both kinds of slash separate here, and only a segment that is exactly ".." counts:
        // "a/..b" is accepted.
        size_t end = plain.find_first_of("/\\", at);
        if (end == std::string::npos)
            end = plain.size();
        if (std::string_view(plain).substr(at, end - at) == "..")
            return true;
        at = end + 1;
    }
    return false;
}

// A byte of 0x80 or more becomes its high digit, "#" and its low digit: "café", whose last letter
// is C3 A9, becomes "cafC#3A#9". A segment made of such bytes alone stays as it is; in the last
// segment the extension is left out of that test, so "é.sol" stays too.
std::string escapeHighBytes(std::string_view path, std::string_view extension) {
    static const char kDigits[] = "0123456789ABCDEF";
    return mapSegments(path, [&](std::string_view segment, bool last, std::string& out) {
        std::string_view stem = segment;
        if (last && !extension.empty() && stem.size() > extension.size() &&
            stem.substr(stem.size() - extension.size()) == extension)
            stem.remove_suffix(extension.size());
        bool onlyHigh =
            !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) { return uint8_t(c) >= 0x80; });
        for (char c : segment) {
            uint8_t b = uint8_t(c);
            if (b >= 0x80 && !onlyHigh) {
                out += kDigits[b >> 4];
                out += '#';
                out += kDigits[b & 15];
            } else {
                out += c;
            }
        }
    });
}

std::string splitLongSegments(std::string_view path) {
    return mapSegments(path, [](std::string_view segment, bool, std::string& out) {
        if (segment.size() <= kMaxSharedObjectSegment) {
            out += segment;
            return;
        }
        // From the end: the last piece 31 characters, each earlier one at
        // most 30 and a "#".
        std::vector<std::string_view> pieces;
        pieces.push_back(segment.substr(segment.size() - kMaxSharedObjectSegment));
        segment.remove_suffix(kMaxSharedObjectSegment);
        while (!segment.empty()) {
            size_t n = std::min(segment.size(), kMaxSharedObjectSegment - 1);
            pieces.push_back(segment.substr(segment.size() - n));
            segment.remove_suffix(n);
        }
        // The pieces were taken from the end, so they are written in reverse. A segment of 70
        // bytes was cut into 31, 30 and the 9 left, and comes out as the 9, "#/", the 30, "#/" and
        // the 31.
        for (size_t i = pieces.size(); i-- > 0;) {
            out += pieces[i];
            if (i)
                out += "#/";
        }
    });
}

// Letters are folded to lower case, so paths differing only in ASCII case share a folder, in line
// with the comparison in findHashed. "ab" gives h1 = (0x61 << 5) + 0x62 = 0xC82 and h2 = (0x61 <<
// 6) + 0x62 = 0x18A2, thus "##00000C82000018A2". Different paths can meet in one folder; the
// recorded path then decides.
std::string hashLongSharedObjectPath(std::string_view path) {
    uint32_t h1 = 0, h2 = 0;
    for (char ch : path) {
        uint32_t x = uint8_t(ch);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        h1 = ((h1 << 5) | (h1 >> 27)) + x;
        h2 = ((h2 << 6) | (h2 >> 26)) + x;
    }
    char text[19];
    std::snprintf(text, sizeof text, "##%08X%08X", h1, h2);
    return text;
}

const std::string& SharedObjectRoots::storeRoot() {
    if (storeRootMade_)
        return storeRoot_;
    // Set before the work, so a failure is remembered as well: later calls return the empty root
    // at once, and resolveIn refuses the request.
    storeRootMade_ = true;
    if (!files_.createDirectories(kStoreFolder))
        return storeRoot_;
    std::vector<ConfinedRoot::Entry> entries;
    files_.list(kStoreFolder, entries);
    // The first folder with a name of the right length is taken as the store. A random one is made
    // only when there is none, so objects stored by an earlier run are found again.
    for (const ConfinedRoot::Entry& e : entries) {
        if (e.isDirectory && e.name.size() == kStoreFolderNameLength) {
            storeRoot_ = joinPath(kStoreFolder, e.name);
            return storeRoot_;
        }
    }
    uint8_t bytes[kStoreFolderNameLength];
    if (!fillRandomBytes(bytes, sizeof bytes))
        return storeRoot_;
    std::string name;
    for (uint8_t b : bytes)
        name += kFolderAlphabet[b % 32];
    std::string folder = joinPath(kStoreFolder, name);
    if (files_.createDirectories(folder))
        storeRoot_ = folder;
    return storeRoot_;
}

void SharedObjectRoots::contentOf(const SharedObjectRequest& request, std::string& url, int32_t& kind) const {
    if (!request.explicitUrl.empty()) {
        if (startsWithNoCase(request.explicitUrl, "file://")) {
            url = "file:///";
            kind = equalsNoCase(request.explicitUrl, "file:///localWithNet") ? kSandboxLocalWithNetwork
                   : equalsNoCase(request.explicitUrl, "file:///local")      ? kSandboxLocalWithFile
                                                                             : kSandboxRemote;
        } else {
            url = request.explicitUrl;
            kind = kSandboxRemote;
        }
    } else if (request.context) {
        url = request.context->contentUrl().text();
        kind = request.context->sandboxType();
    }
    size_t query = url.find('?');
    if (query != std::string::npos)
        url.resize(query);
}

std::string SharedObjectRoots::findHashed(const std::string& folder, std::string_view extension,
                                          std::string_view longPath, uint32_t* highest) const {
    std::vector<ConfinedRoot::Entry> entries;
    files_.list(folder, entries);
    std::string match;
    for (const ConfinedRoot::Entry& e : entries) {
        std::string_view name = e.name;
        if (e.isDirectory || name.size() <= extension.size() ||
            !equalsNoCase(name.substr(name.size() - extension.size()), extension))
            continue;
        std::string counter(name.substr(0, name.size() - extension.size()));
        char* end = nullptr;
        unsigned long n = std::strtoul(counter.c_str(), &end, 16);
        if (!end || *end || counter.empty())
            continue;
        // Updated for each numbered file, matching or not, so that a new file can take the next
        // number without overwriting one.
        if (highest && n > *highest && n <= UINT32_MAX)
            *highest = uint32_t(n);
        std::vector<uint8_t> image;
        std::string recorded;
        std::string path = joinPath(folder, e.name);
        // After the first match no more files are read, but the loop goes on to finish highest.
        // The recorded path must match because the folder's hash alone does not identify an
        // object.
        if (match.empty() && files_.readWholeFile(path, image, 1 << 20) && recordedLongPath(image, recorded) &&
            equalsNoCase(recorded, longPath))
            match = path;
    }
    return match;
}

bool SharedObjectRoots::resolve(const SharedObjectRequest& request, SharedObjectLocation& out) {
    bool apart = false;
    if (!resolveIn(request, out, Layout::SandboxFirst, &apart))
        return false;
    if (!apart || request.lookup == FileLookup::No || !out.existingFilePath.empty())
        return true;
    // The objects of a sandbox that keeps them apart lay in the store's own
    // layout before: one found there is read and moved as the oldest layout's
    // are (its file goes once the new one is written).
    SharedObjectLocation before;
    // The Store layout skips the policy, so this looks where content without a place of its own
    // keeps its files. Only the old path is taken over; key and filePath stay those of the
    // sandbox.
    if (resolveIn(request, before, Layout::Store, nullptr) && !before.existingFilePath.empty())
        out.oldestPath = before.existingFilePath;
    return true;
}

bool SharedObjectRoots::relativeToBase(const std::string& directory, std::string& out) const {
    const std::string& base = files_.path();
    if (directory == base) {
        out.clear();
        return true;
    }
    // The "/" after the base is checked so that with base "/var/so" the directory "/var/so/app"
    // gives "app" while "/var/software" is refused. The comparison is by bytes, case included.
    if (directory.size() <= base.size() || directory.compare(0, base.size(), base) != 0 ||
        directory[base.size()] != '/' || hasParentReference(directory))
        return false;
    out = directory.substr(base.size() + 1);
    return true;
}

bool SharedObjectRoots::resolveIn(const SharedObjectRequest& request, SharedObjectLocation& out, Layout layout,
                                  bool* apart) {
    // Cleared first, so nothing from an earlier request remains. After a false return the fields
    // may be partly filled and must not be used.
    out = SharedObjectLocation();
    std::string url;
    int32_t kind = kSandboxRemote;
    contentOf(request, url, kind);
    out.key = "/";
    // Empty, so legacy paths lie directly in the base directory instead of below the store folder.
    const std::string legacyRoot;

    // A sandbox may keep its objects apart: in a directory of its own (below
    // the base, or nothing is stored) and under a domain folder of its own.
    std::string store;
    std::string domain;
    RealmPolicy* policy = layout == Layout::SandboxFirst && request.context ? request.context->realmPolicy() : nullptr;
    if (policy) {
        std::string directory = policy->sharedObjectStoreDirectory(request.context, request.name.c_str());
        std::string root = policy->sharedObjectRoot(request.context, request.name.c_str());
        // Both must be given for a store of its own; with only one, the common store is used. A
        // directory outside the base refuses the request instead of falling back, which would mix
        // the sandbox's objects with others.
        if (!directory.empty() && !root.empty()) {
            std::string relative;
            if (!relativeToBase(directory, relative) || !isValidStoreFolder(root))
                return false;
            store = appendPathPart(relative, root);
            if (!files_.createDirectories(store))
                return false;
        }
        domain = policy->sharedObjectDomain(request.context, request.name.c_str());
        if (!domain.empty() && !isValidStoreFolder(domain))
            return false;
        if (apart)
            *apart = !store.empty() || !domain.empty();
    }
    if (store.empty())
        store = storeRoot();
    if (store.empty())
        return false;

    // The domain folder.
    ParsedURL parsed(url.c_str(), nullptr, ParsedURL::Resolve::No);
    bool fileLike = parsed.kind() == ParsedURL::kFile || parsed.kind() == ParsedURL::kAppStorage;
    if (domain.empty()) {
        if (fileLike || parsed.kind() == ParsedURL::kApp) {
            domain = kind == kSandboxLocalWithNetwork ? "#localWithNet" : "localhost";
        } else {
            // The URL's host is checked as a name; the "#" of the folder that
            // keeps a server on this machine apart from local content is the
            // store's own, which no host can spell.
            domain = securityDomainOfUrl(url.c_str(), DomainMatching::Exact).c_str();
            // Colons are replaced before the check, which refuses them; the "#" of "#localhost" is
            // added after it for the same reason.
            std::replace(domain.begin(), domain.end(), ':', '_');
            if (!isValidSharedObjectName(domain))
                return false;
            if (domain == "localhost")
                domain = "#localhost";
        }
    }

    if (!isValidSharedObjectName(request.name))
        return false;
    std::string name = normalizeSharedObjectName(request.name);

    // The content path: the URL's path (for files the native path with its
    // first segment, the volume, left out).
    std::string contentPath = percentDecoded(parsed.path().c_str());
    // The path of an app: or app-storage: URL is kept without its root "/".
    if ((parsed.kind() == ParsedURL::kApp || parsed.kind() == ParsedURL::kAppStorage) &&
        (contentPath.empty() || contentPath[0] != '/'))
        contentPath.insert(contentPath.begin(), '/');
    if (fileLike) {
        // "/C/site/a.swf" loses its leading slash and then everything before the next one, leaving
        // "/site/a.swf"; a path with no further slash becomes empty.
        std::string_view p = contentPath;
        for (int i = 0; i < 2 && !p.empty() && p.front() == '/'; ++i)
            p.remove_prefix(1);
        size_t slash = p.find('/');
        contentPath = slash == std::string_view::npos ? std::string() : std::string(p.substr(slash));
    }
    if (request.hasLocalPath) {
        // For content at "/games/a.swf" the local path "/games" or "/" is accepted and "/other" is
        // refused, so content can choose only among the levels of its own path.
        if (!isPathPrefix(request.localPath, contentPath) || hasParentReference(request.localPath))
            return false;
        contentPath = request.localPath;
    }
    out.key += domain + appendPathPart("", contentPath);
    out.key = appendPathPart(out.key, name);

    // The extension goes into the file name and not into the key, so a secure and a plain object
    // of one name have the same key; the secure flag that findLocal also takes tells them apart.
    std::string extension = request.secure ? ".ssl" : ".sol";
    // Relative to the domain folder, without a leading "/".
    std::string relative = appendPathPart("", appendPathPart(contentPath, name + extension));
    // Tested on the joined path, since percentDecoded can bring in dots and NULs that the URL held
    // in escaped form. "%252e" has become "%2e" by now, which hasParentReference still reads as a
    // dot.
    if (hasParentReference(relative) || relative.find('\0') != std::string::npos)
        return false;
    out.oldestPath = appendPathPart(legacyRoot, relative);
    // Escaping comes first because it makes three characters of one byte; splitting first could
    // leave segments over the limit.
    std::string storedDomain = splitLongSegments(escapeHighBytes(domain, ""));
    std::string storedRelative = splitLongSegments(escapeHighBytes(relative, extension));
    out.domainDir = appendPathPart(store, storedDomain);
    out.legacyDomainDir = appendPathPart(legacyRoot, storedDomain);
    out.filePath = appendPathPart(out.domainDir, storedRelative);
    out.legacyFilePath = appendPathPart(out.legacyDomainDir, storedRelative);

    // Without a lookup, filePath is the plain form even when it is too long, and existingFilePath
    // stays empty.
    if (request.lookup == FileLookup::No)
        return true;
    auto fullLength = [&](const std::string& p) { return files_.path().size() + 1 + p.size(); };
    if (fullLength(out.filePath) > kMaxSharedObjectPathBytes) {
        out.longPath = relative;
        std::string hashed = appendPathPart(out.domainDir, hashLongSharedObjectPath(out.longPath));
        uint32_t highest = 0;
        std::string found = findHashed(hashed, extension, out.longPath, &highest);
        std::string legacyFound;
        // The legacy path lacks the store folder and is shorter, so it may still fit the limit; it
        // then keeps its plain name and only has to exist.
        bool legacyHashed = fullLength(out.legacyFilePath) > kMaxSharedObjectPathBytes;
        if (legacyHashed) {
            legacyFound = findHashed(appendPathPart(out.legacyDomainDir, hashLongSharedObjectPath(out.longPath)),
                                     extension, out.longPath, nullptr);
            out.legacyFilePath = legacyFound;
        }
        if (!found.empty()) {
            out.filePath = found;
            out.existingFilePath = found;
        } else {
            if (!out.legacyFilePath.empty() && files_.exists(out.legacyFilePath))
                out.existingFilePath = out.legacyFilePath;
            char counter[9];
            // A new file gets the number after the highest seen: with none seen that is
            // "00000001.sol", after 1F it is "00000020.sol".
            std::snprintf(counter, sizeof counter, "%08X", highest + 1);
            out.filePath = appendPathPart(hashed, std::string(counter) + extension);
        }
        return true;
    }
    if (files_.exists(out.filePath))
        out.existingFilePath = out.filePath;
    else if (files_.exists(out.legacyFilePath))
        out.existingFilePath = out.legacyFilePath;
    return true;
}

// A file counts for at least 1024 bytes: files of 100 and 3000 bytes add up to 1024 + 3000 = 4024.
// leaveOut must have the same form as directory, since it is compared with the joined paths.
uint32_t SharedObjectRoots::directoryUsage(std::string_view directory, std::string_view leaveOut, Depth depth) const {
    uint64_t total = 0;
    std::vector<ConfinedRoot::Entry> entries;
    files_.list(directory, entries);
    for (const ConfinedRoot::Entry& e : entries) {
        std::string path = joinPath(directory, e.name);
        if (e.isDirectory) {
            if (depth == Depth::Subdirectories)
                total += directoryUsage(path, leaveOut, depth);
        } else if (!equalsNoCase(path, leaveOut)) {
            total += uint64_t(std::max<int64_t>(e.size, 1024));
        }
        // Capped inside the loop and at each level, so the 64-bit sum cannot overflow and the
        // answer fits an int32_t.
        if (total > uint64_t(INT32_MAX))
            return uint32_t(INT32_MAX);
    }
    return uint32_t(total);
}

// Returns true when anything was removed, even if other removals failed. The removing calls stand
// before "|| deleted" so that they still run after an earlier success.
bool SharedObjectRoots::deleteDirectoryTree(std::string_view directory, Depth depth) const {
    std::vector<ConfinedRoot::Entry> entries;
    if (!files_.list(directory, entries))
        return false;
    bool deleted = false;
    for (const ConfinedRoot::Entry& e : entries) {
        std::string path = joinPath(directory, e.name);
        if (e.isDirectory) {
            if (depth == Depth::Subdirectories)
                deleted = deleteDirectoryTree(path, depth) || deleted;
        } else {
            deleted = files_.removeFile(path) || deleted;
        }
    }
    // Comes after the entries, since only an empty directory can go; one that still holds
    // subdirectories or files that could not be removed stays.
    return files_.removeEmptyDirectory(directory) || deleted;
}

}  // namespace tuvo
