// The page encryption of databases, as a file-system layer (a VFS) of the
// SQLite engine over its default unix VFS: the engine's library has no
// page-codec hooks, so pages are encrypted as they are written to a file
// and decrypted as they are read, in the layout of PageCodec.h. Every
// database of the runtime is opened through this VFS; one without a key
// passes through untouched and is an ordinary SQLite file.
//
// What the layer sees of a database file:
// - The main database file of a connection (and of each attached
//   database) carries the keys: the write key encrypts every page written,
//   the read key decrypts every page read. Both are the same key except
//   while the database is re-encrypted (the write key is the new one).
// - Its rollback journal holds page images under the read key, so that a
//   rollback puts the pages back as they were. A journal record is the
//   4-byte page number, the page image, a 4-byte checksum; the layer knows
//   an image by its size and by the page number read or written just before
//   it (the record of the super-journal name carries the locking page's
//   number and is never taken for an image).
// - Pages are bound to their numbers (PageCodec.h); a file whose page 1
//   verifies only without the binding is read so, and written so, until
//   sqliteBindPages rewrites it.
// - A page whose tag does not match is never handed to the engine as data:
//   the read fails (SQLITE_IOERR_DATA), except for page 1, which reads as
//   zeros so that the engine answers "file is not a database" (a wrong key
//   looks so); a page of zeros carries no database header, so it cannot be
//   taken for one.
// - Write-ahead logs are refused for keyed databases (the log would hold
//   pages in clear); the runtime keeps the rollback journal.
// - Temporary files (sorts, statement journals, temporary tables) do not
//   pass through the layer's codec: a connection with a key keeps them in
//   memory (temp_store, set by sqliteSetKey).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

// The name of the VFS; it is registered (not as the default) on the first
// call.
const char* pageCipherVfsName();

// File controls of the layer's database files (sqlite3_file_control on a
// database name of a connection opened through the VFS).
enum PageCipherControl : int {
    // Argument: a PageCipherKeyArgument. Sets write and read key (no bytes:
    // no key).
    kPageCipherSetKey = 0x7475a001,
    // Argument: an int, set to 1 when the file's header says it is an
    // encrypted database (room for the codec in every page), else 0 (an
    // empty file too). The header is read as it lies in the file.
    kPageCipherIsEncrypted = 0x7475a002,
    // Argument: an int, set to 1 when the file has a key.
    kPageCipherHasKey = 0x7475a003,
    // Argument: an int, set to 1 when the keyed file's pages carry tags of
    // their data alone, not bound to their page numbers (a file written
    // before the binding; PageCodec.h), else 0.
    kPageCipherUnboundPages = 0x7475a006,
    // Argument: a PageCipherKeyArgument, the new key: from now on pages are
    // written with it; pages still read with the old key (and, failing it,
    // the new one). A rollback of the re-encrypting transaction turns the
    // write key back to the old key as soon as it reads its first page
    // image from the journal.
    kPageCipherBeginRekey = 0x7475a004,
    // Argument: an int, 1 when the re-encryption committed (both keys
    // become the new one), 0 when it failed (both stay the old one).
    kPageCipherEndRekey = 0x7475a005,
};

struct PageCipherKeyArgument {
    const uint8_t* key = nullptr;
    size_t length = 0;
};

// A key for the next database file that the calling thread opens at path
// through the VFS (an ATTACH reads the attached database's schema before
// anyone could set a key on it). The key is forgotten, and its bytes wiped,
// when the object goes.
class PendingPageCipherKey {
public:
    PendingPageCipherKey(const std::string& path, const uint8_t* key, size_t length);
    ~PendingPageCipherKey();
    PendingPageCipherKey(const PendingPageCipherKey&) = delete;
    PendingPageCipherKey& operator=(const PendingPageCipherKey&) = delete;
    // Whether a database file took the key.
    bool taken() const;
};

// Reads bytes 16 to 23 of a database file's header as they lie on disk
// (they stay in plain text in an encrypted database): false when the file
// is shorter or cannot be read.
struct DatabaseHeaderLayout {
    int32_t pageSize = 0;
    int32_t reservedBytes = 0;
};
bool readDatabaseHeaderLayout(const std::string& path, DatabaseHeaderLayout& out);

}  // namespace tuvo
