// The configuration files kv.cfg (debug; read only in debugger mode),
// kvs.cfg (system) and oem.cfg (device) of the bundle directory: the line
// grammar, the value readers and the key tables that store into the
// settings of CoreGlobals.
//
// Grammar: at the start of a line, "#" makes it a comment and an ASCII letter
// starts a key line (anything else is passed over, so indentation and
// leading digits or punctuation are skipped); a key line is handed to the
// file's handler and the rest of it is skipped. Keys compare with the line's
// beginning without ASCII case, longest first where one key begins another;
// values follow blanks and "=" in any number and end at the line's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

class CoreGlobals;
class PlatformFileSystem;

// The handler of a key line: text is the whole file, line the key's first
// letter.
using ConfigLineHandler = void (*)(void* context, const char* line, const char* text, size_t length);

// Runs the grammar over text (at most length bytes, stopping at a NUL).
void scanConfigLines(const char* text, size_t length, ConfigLineHandler handler, void* context);

// The value readers, given the position right behind a key. They never read
// past the line's end or length.
int32_t configReadInt(const char* value, const char* text, size_t length);
int32_t configReadHex(const char* value, const char* text, size_t length);
bool configReadBool(const char* value, const char* text, size_t length);
// A new string (systemMalloc); trailing blanks removed.
char* configReadString(const char* value, const char* text, size_t length);
uint32_t configReadVerbose(const char* value, const char* text, size_t length);

// The three line handlers (context: the CoreGlobals).
void applyDebugConfigLine(void* globals, const char* line, const char* text, size_t length);
void applySystemConfigLine(void* globals, const char* line, const char* text, size_t length);
void applyOemConfigLine(void* globals, const char* line, const char* text, size_t length);

// Reads a whole file (1 MiB at most), decodes it to UTF-8 and scans it.
bool readConfigFile(PlatformFileSystem* fileSystem, const char* path, ConfigLineHandler handler, void* context);

// The reading order of the first acquisition: kv.cfg (debugger mode only,
// then the trace and policy-file logs), kvs.cfg, oem.cfg; the directory
// becomes the configuration directory.
void readDebugConfig(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* directory);
bool readSystemConfig(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* directory);
bool readOemConfig(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* directory);

// The local trust lists: "trust.cfg" of the configuration directory fills
// the system list, the same name in the user's player-data directory the
// user list (which counts only while AllowUserLocalTrust is on). One
// absolute path a line; a line whose first non-blank is "#" is a comment;
// blanks and tabs around a path are dropped. Entries are kept canonical
// ("." and ".." resolved, links resolved where the path exists), as the
// paths they are compared with are; a relative entry, one whose ".." climbs
// above "/" and one holding a NUL are reported and skipped. False when the
// file is missing or unreadable (the list is then left as it was).
bool readTrustList(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* path,
                   std::vector<std::string>& list);
void readTrustLists(CoreGlobals* globals, PlatformFileSystem* fileSystem, const char* configDirectory);

// The jitter settings for a URL (0 when its host is exempt) or for no URL.
int32_t eventJitterFor(CoreGlobals* globals, const char* url);
int32_t timerJitterFor(CoreGlobals* globals, const char* url);
bool isUploadDomainEnabled(CoreGlobals* globals, const char* host);
bool isDownloadDomainEnabled(CoreGlobals* globals, const char* host);

}  // namespace tuvo
