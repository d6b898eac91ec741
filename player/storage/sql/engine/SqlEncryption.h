// The runtime's functions around the page encryption (PageCipherVfs.h): how
// a connection opens a database, sets a key, asks whether a database is
// encrypted, and re-encrypts one under a new key.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef struct sqlite3 sqlite3;

namespace tuvo {

// The result the re-encryption gives for a database that is not encrypted
// (errorID 3143 of the script's SQLError).
constexpr int kSqlNotEncrypted = 102;

// The page cache of a keyed database, in KiB (the engine's default is 2000).
constexpr int kKeyedCacheKiB = 16384;

// sqlite3_open_v2 through the encryption layer.
int sqliteOpenDatabase(const char* path, int flags, sqlite3** db);

// Gives a database of the connection its key (no bytes: none): the file gets
// 32 reserved bytes per page when it is new (an existing file keeps its
// layout), and the connection keeps its temporary files in memory from now
// on. An in-memory database takes no key and answers 0. SQLITE_BUSY while
// the database has a transaction open.
int sqliteSetKey(sqlite3* db, const char* dbName, const uint8_t* key, size_t length);

// Every page a keyed database reads from its file costs a decryption: once
// its schema could be read, a keyed database keeps more pages decrypted in
// memory (kKeyedCacheKiB) than the engine's default. Nothing for a database
// without a key.
int sqliteGrowKeyedCache(sqlite3* db, const char* dbName);

// Whether the file of a database of the connection is laid out as an
// encrypted database (at least 32 reserved bytes, a usable size that is a
// multiple of 16), read from its header; false for an empty file and an
// in-memory database.
bool sqliteDatabaseIsEncrypted(sqlite3* db, const char* dbName);

// Whether a database of the connection has a key.
bool sqliteDatabaseHasKey(sqlite3* db, const char* dbName);

// Re-encrypts every page of the main database under the new key, in one
// transaction: each page is written with the new key while the journal
// keeps the old pages under the old one, so a failure or a crash leaves the
// database as it was, under the old key. The pages pass through a copy of
// the database in memory. A set `interrupted` ends it between steps.
// Answers 0, SQLITE_BUSY (a transaction is open), kSqlNotEncrypted,
// SQLITE_READONLY, SQLITE_INTERRUPT or the engine's code of the failure.
int sqliteRekey(sqlite3* db, const uint8_t* key, size_t length, const std::atomic<bool>* interrupted = nullptr);

// Whether a keyed database of the connection carries the tags of files
// written before pages were bound to their numbers (PageCodec.h).
bool sqliteDatabaseHasUnboundPages(sqlite3* db, const char* dbName);

// Rewrites such a database with every page bound to its number, under its
// own key, in one transaction (as sqliteRekey does): a failure or a crash
// leaves it as it was, still readable. 0 and nothing done for a database
// that is bound already, has no key or is in memory; SQLITE_READONLY for
// one opened read-only (it stays as it is), SQLITE_BUSY while a transaction
// is open, or the engine's code of the failure.
int sqliteBindPages(sqlite3* db, const char* dbName, const uint8_t* key, size_t length);

// Whether the connection is inside a transaction: one begun (BEGIN), or a
// read or write transaction open on any of its databases.
bool anyTransactionOpen(sqlite3* db);

// Whether the connection is inside a transaction the script began (BEGIN,
// or a savepoint outside one): not the transactions the engine opens for
// one statement while it runs.
bool transactionBegun(sqlite3* db);

}  // namespace tuvo
