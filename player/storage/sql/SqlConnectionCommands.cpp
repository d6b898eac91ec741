#include "player/storage/sql/SqlConnectionCommands.h"

#include <optional>

#include <openssl/crypto.h>
#include <sqlite3.h>

#include "player/core/PlayerVMCore.h"
#include "player/storage/sql/SQLConnectionObject.h"
#include "player/storage/sql/SqlConnectionCore.h"
#include "player/storage/sql/SqlErrors.h"
#include "player/storage/sql/engine/EngineConnection.h"
#include "player/storage/sql/engine/PageCipherVfs.h"
#include "player/storage/sql/engine/PageCodec.h"
#include "player/storage/sql/engine/SqlEncryption.h"

namespace tuvo {

void SqlKeyBytes::wipe() {
    if (!bytes_.empty())
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}

int stampDatabaseVersion(sqlite3* db, const std::string& databaseName) {
    return runRuntimeStatement(
        db, "PRAGMA " + quoteSqlIdentifier(databaseName) + ".user_version = " + std::to_string(kSqlDatabaseVersion));
}

namespace {

// A failure of a path command: an attached file that cannot be opened
// names the file (whole while error texts are kept, else by its last
// part).
void reportPathFailure(SQLConnectionObject* connection, int resultCode, const char* name, ErrorDetail detail,
                       const std::string& path, bool synchronous, ResponderObject* responder) {
    if (detail.id == kDetailUnableToOpenAttached) {
        std::string shown = path;
        if (!connection->playerCore()->errorDetailsWanted()) {
            size_t cut = shown.find_last_of("/:");
            if (cut != std::string::npos)
                shown = shown.substr(cut + 1);
        }
        detail.message += ": '" + shown + "'";
        detail.arguments = {shown};
    }
    dispatchSQLError(connection, resultCode, name, detail, synchronous ? ErrorDelivery::Throw : ErrorDelivery::Send,
                     responder);
}

}  // namespace

// ---- OPEN ----

SqlOpenCommand::SqlOpenCommand(SQLConnectionObject* connection, ResponderObject* responder, std::string path,
                               bool fileExisted, std::vector<uint8_t> key, bool autoCompact, int flags,
                               int32_t pageSize)
    : SqlCommand(connection, responder, "OPEN", EngineDetails::Collect),
      path_(std::move(path)),
      fileExisted_(fileExisted),
      key_(std::move(key)),
      autoCompact_(autoCompact),
      flags_(flags),
      pageSize_(pageSize) {}

void SqlOpenCommand::execute() {
    sqlite3* db = nullptr;
    if (sqliteOpenDatabase(path_.c_str(), flags_, &db) != SQLITE_OK) {
        sqlite3_close(db);
        key_.wipe();
        setFailure(SQLITE_CANTOPEN, kDetailConnectionClosed, "Connection closed.");
        return;
    }
    if ((resultCode_ = installEngineAdditions(db)) != SQLITE_OK) {
        sqlite3_close(db);
        key_.wipe();
        resultCode_ = SQLITE_CANTOPEN;
        return;
    }
    bool opened = openAndConfigure(db);
    key_.wipe();
    if (!opened) {
        sqlite3_close_v2(db);
        return;
    }
    // The checks of script SQL follow the runtime that made the database
    // (a new one has the stamp of this one).
    setCompatibilityVersion(db, int32_t(queryRuntimeInteger(db, "PRAGMA main.user_version", 0)));
    core_->setDb(db);
}

bool SqlOpenCommand::openAndConfigure(sqlite3* db) {
    if (!key_.empty()) {
        // A key on a database that is not encrypted would leave it in clear
        // while its holder believes otherwise.
        if (fileExisted_ && !sqliteDatabaseIsEncrypted(db, "main")) {
            setFailure(SQLITE_CANTOPEN, kDetailKeyForUnencrypted,
                       "An encryption key cannot be specified when the database is not encrypted.");
            return false;
        }
        if (sqliteSetKey(db, "main", key_.data(), key_.size()) != SQLITE_OK) {
            setFailure(SQLITE_CANTOPEN, -1, nullptr);
            return false;
        }
    }
    // Always set, and before anything writes: the engine's own default is
    // not this runtime's 1024, and a database gets its page size when its
    // first page is written. A size the engine does not take (it takes
    // powers of two) is a failure, not a silently different size.
    if (runRuntimeStatement(db, "PRAGMA page_size = " + std::to_string(pageSize_)) != SQLITE_OK ||
        (!fileExisted_ && queryRuntimeInteger(db, "PRAGMA page_size", 0) != pageSize_)) {
        setFailure(SQLITE_CANTOPEN, kDetailPageSizeFailed, "The pageSize value could not be set.");
        return false;
    }
    // Takes effect when the first table is made (on this connection).
    if ((resultCode_ = runRuntimeStatement(db, "PRAGMA encoding = 'UTF-16'")) != SQLITE_OK) {
        captureEngineDetail(db);
        resultCode_ = SQLITE_CANTOPEN;
        return false;
    }
    if (autoCompact_ && runRuntimeStatement(db, "PRAGMA auto_vacuum = 1") != SQLITE_OK) {
        setFailure(SQLITE_CANTOPEN, kDetailAutoCompactFailed, "Auto compact could not be turned on.");
        return false;
    }
    // Reading the schema fails for a wrong key or a file that is no
    // database; the engine's own result stays.
    sqlite3_stmt* probe = nullptr;
    resultCode_ = sqlite3_prepare_v2(db, "select * from sqlite_master;", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (resultCode_ != SQLITE_OK) {
        captureEngineDetail(db);
        return false;
    }
    sqliteGrowKeyedCache(db, "main");
    // A file written before pages were bound to their places is rewritten
    // bound now. One that cannot be (opened read-only, a full disk) stays
    // as it is, readable as before, and is bound at a later open.
    if (!key_.empty())
        sqliteBindPages(db, "main", key_.data(), key_.size());
    if (!fileExisted_ && (resultCode_ = stampDatabaseVersion(db, "main")) != SQLITE_OK) {
        captureEngineDetail(db);
        return false;
    }
    return true;
}

void SqlOpenCommand::report() {
    if (resultCode_ == SQLITE_OK) {
        reportOutcome();
        return;
    }
    reportPathFailure(connection(), resultCode_, name(), detail_, path_, ranSynchronously(), responder());
}

// ---- ATTACH ----

SqlAttachCommand::SqlAttachCommand(SQLConnectionObject* connection, ResponderObject* responder, std::string name,
                                   std::string path, bool fileExisted, std::vector<uint8_t> key)
    : SqlCommand(connection, responder, "ATTACH", EngineDetails::Collect),
      name_(std::move(name)),
      path_(std::move(path)),
      fileExisted_(fileExisted),
      key_(std::move(key)) {}

void SqlAttachCommand::execute() {
    if (!db_) {
        key_.wipe();
        setFailure(SQLITE_ERROR, kDetailDatabaseNotOpen, "Database must be open to perform this operation.");
        return;
    }
    bool keyed = !key_.empty();
    if (keyed && fileExisted_) {
        DatabaseHeaderLayout layout;
        if (!readDatabaseHeaderLayout(path_, layout) || !pageLayoutFitsCodec(layout.pageSize, layout.reservedBytes)) {
            key_.wipe();
            setFailure(SQLITE_CANTOPEN, kDetailKeyForUnencrypted,
                       "An encryption key cannot be specified when the database is not encrypted.");
            return;
        }
    }
    {
        // The attached file takes the key as it is opened (its schema is
        // read at once); name and path are bound, never part of the text.
        std::optional<PendingPageCipherKey> pending;
        if (keyed)
            pending.emplace(path_, key_.data(), key_.size());
        resultCode_ = runRuntimeStatement(db_, "ATTACH ? AS ?", {path_, name_});
        if (resultCode_ == SQLITE_OK && keyed &&
            (!pending->taken() || sqliteSetKey(db_, name_.c_str(), key_.data(), key_.size()) != SQLITE_OK)) {
            runRuntimeStatement(db_, "DETACH ?", {name_});
            key_.wipe();
            setFailure(SQLITE_CANTOPEN, -1, nullptr);
            return;
        }
    }
    if (resultCode_ == SQLITE_OK && keyed)
        sqliteBindPages(db_, name_.c_str(), key_.data(), key_.size());
    key_.wipe();
    if (resultCode_ != SQLITE_OK) {
        captureEngineDetail(db_);
        if (resultCode_ == SQLITE_ERROR)
            resultCode_ = SQLITE_CANTOPEN;
        return;
    }
    sqliteGrowKeyedCache(db_, name_.c_str());
    if (!fileExisted_ && (resultCode_ = stampDatabaseVersion(db_, name_)) != SQLITE_OK)
        captureEngineDetail(db_);
}

void SqlAttachCommand::report() {
    if (resultCode_ == SQLITE_OK) {
        reportOutcome();
        return;
    }
    reportPathFailure(connection(), resultCode_, name(), detail_, path_, ranSynchronously(), responder());
}

// ---- REENCRYPT ----

SqlReencryptCommand::SqlReencryptCommand(SQLConnectionObject* connection, ResponderObject* responder,
                                         std::vector<uint8_t> key)
    : SqlCommand(connection, responder, "REENCRYPT", EngineDetails::Ignore), key_(std::move(key)) {}

void SqlReencryptCommand::execute() {
    if (!db_) {
        key_.wipe();
        setFailure(SQLITE_ERROR, kDetailDatabaseNotOpen, "Database must be open to perform this operation.");
        return;
    }
    // Only a cancel from now on ends it.
    core_->interrupted.store(false);
    resultCode_ = sqliteRekey(db_, key_.data(), key_.size(), &core_->interrupted);
    key_.wipe();
}

// ---- CLOSE ----

SqlCloseCommand::SqlCloseCommand(SQLConnectionObject* connection, ResponderObject* responder, sqlite3* db)
    : SqlCommand(connection, responder, "CLOSE", EngineDetails::Collect), closing_(db) {}

SqlCloseCommand::~SqlCloseCommand() { closeSqlDatabase(closing_, OpenTransaction::Rollback); }

void SqlCloseCommand::execute() {
    if (!closing_)
        return;
    // Older content commits what is left open; from version 10 on it is
    // rolled back.
    resultCode_ = closeSqlDatabase(closing_, swfVersion_ < 10 ? OpenTransaction::Commit : OpenTransaction::Rollback);
    closing_ = nullptr;
}

void SqlCloseCommand::report() {
    // The statements prepared on the closed handle go now (the engine kept
    // it for them).
    core_->finalizeIdleStatements();
    connection()->closeReported();
    reportOutcome();
}

}  // namespace tuvo
