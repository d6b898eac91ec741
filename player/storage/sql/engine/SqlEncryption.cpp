#include "player/storage/sql/engine/SqlEncryption.h"

#include <atomic>

#include <sqlite3.h>

#include "player/storage/sql/engine/PageCipherVfs.h"
#include "player/storage/sql/engine/PageCodec.h"

namespace tuvo {

int sqliteOpenDatabase(const char* path, int flags, sqlite3** db) {
    return sqlite3_open_v2(path, db, flags, pageCipherVfsName());
}

int sqliteSetKey(sqlite3* db, const char* dbName, const uint8_t* key, size_t length) {
    if (!db)
        return SQLITE_MISUSE;
    if (sqlite3_txn_state(db, dbName) != SQLITE_TXN_NONE)
        return SQLITE_BUSY;
    int reserve = kPageCodecReservedBytes;
    sqlite3_file_control(db, dbName, SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    PageCipherKeyArgument argument{key, length};
    int rc = sqlite3_file_control(db, dbName, kPageCipherSetKey, &argument);
    if (rc == SQLITE_NOTFOUND)
        return SQLITE_OK;  // in memory: nothing reaches a file
    if (rc != SQLITE_OK)
        return rc;
    if (length == 0)
        return SQLITE_OK;
    return sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
}

int sqliteGrowKeyedCache(sqlite3* db, const char* dbName) {
    if (!sqliteDatabaseHasKey(db, dbName))
        return SQLITE_OK;
    // The name is quoted as an identifier by the engine's own formatting.
    char* sql = sqlite3_mprintf("PRAGMA \"%w\".cache_size = %d", dbName ? dbName : "main", -kKeyedCacheKiB);
    int rc = sql ? sqlite3_exec(db, sql, nullptr, nullptr, nullptr) : SQLITE_NOMEM;
    sqlite3_free(sql);
    return rc;
}

bool sqliteDatabaseIsEncrypted(sqlite3* db, const char* dbName) {
    int encrypted = 0;
    return db && sqlite3_file_control(db, dbName, kPageCipherIsEncrypted, &encrypted) == SQLITE_OK && encrypted;
}

bool sqliteDatabaseHasKey(sqlite3* db, const char* dbName) {
    int keyed = 0;
    return db && sqlite3_file_control(db, dbName, kPageCipherHasKey, &keyed) == SQLITE_OK && keyed;
}

namespace {

// Writes every page of a database of the connection again, under the key
// given and bound to its number, in one transaction: each page is journaled
// as it was and written anew, so a failure or a crash leaves the database as
// it was. The pages pass through a copy of the database in memory. A set
// `interrupted` ends it between steps.
int rewritePages(sqlite3* db, const char* dbName, const uint8_t* key, size_t length,
                 const std::atomic<bool>* interrupted) {
    // The pages as they are (decrypted) go to a copy in memory, then back
    // over every page of the database in one write transaction: each page
    // is journaled under the old key and written under the new one, and the
    // content (row ids included) stays exactly as it was.
    // The copy never leaves this call, so it goes without a mutex: with one,
    // the two backups would take the handles' mutexes in opposite orders.
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* out = sqlite3_backup_init(copy, "main", db, dbName);
        if (!out) {
            rc = sqlite3_errcode(copy);
        } else {
            sqlite3_backup_step(out, -1);
            rc = sqlite3_backup_finish(out);
        }
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(copy);
        return rc;
    }
    PageCipherKeyArgument argument{key, length};
    rc = sqlite3_file_control(db, dbName, kPageCipherBeginRekey, &argument);
    if (rc == SQLITE_OK) {
        sqlite3_backup* back = sqlite3_backup_init(db, dbName, copy, "main");
        if (!back) {
            rc = sqlite3_errcode(db);
        } else {
            // In steps, so that a cancel ends it; finishing early rolls the
            // transaction back.
            constexpr int kPagesPerStep = 256;
            int step;
            while ((step = sqlite3_backup_step(back, kPagesPerStep)) == SQLITE_OK) {
                if (interrupted && interrupted->load(std::memory_order_relaxed))
                    break;
            }
            rc = sqlite3_backup_finish(back);
            if (step == SQLITE_OK)
                rc = SQLITE_INTERRUPT;
        }
        int committed = rc == SQLITE_OK;
        sqlite3_file_control(db, dbName, kPageCipherEndRekey, &committed);
    }
    sqlite3_close(copy);
    return rc;
}

}  // namespace

int sqliteRekey(sqlite3* db, const uint8_t* key, size_t length, const std::atomic<bool>* interrupted) {
    if (!db || !key || length == 0)
        return SQLITE_MISUSE;
    if (anyTransactionOpen(db))
        return SQLITE_BUSY;
    if (!sqliteDatabaseIsEncrypted(db, "main"))
        return kSqlNotEncrypted;
    if (sqlite3_db_readonly(db, "main") == 1)
        return SQLITE_READONLY;
    return rewritePages(db, "main", key, length, interrupted);
}

bool sqliteDatabaseHasUnboundPages(sqlite3* db, const char* dbName) {
    int unbound = 0;
    return db && sqlite3_file_control(db, dbName, kPageCipherUnboundPages, &unbound) == SQLITE_OK && unbound;
}

int sqliteBindPages(sqlite3* db, const char* dbName, const uint8_t* key, size_t length) {
    if (!db || !key || length == 0 || !sqliteDatabaseHasUnboundPages(db, dbName))
        return SQLITE_OK;
    if (anyTransactionOpen(db))
        return SQLITE_BUSY;
    if (sqlite3_db_readonly(db, dbName) == 1)
        return SQLITE_READONLY;
    return rewritePages(db, dbName, key, length, nullptr);
}

bool transactionBegun(sqlite3* db) { return db && sqlite3_get_autocommit(db) == 0; }

bool anyTransactionOpen(sqlite3* db) {
    // A BEGIN opens the transaction before any database is read or written.
    return db && (sqlite3_get_autocommit(db) == 0 || sqlite3_txn_state(db, nullptr) != SQLITE_TXN_NONE);
}

}  // namespace tuvo
