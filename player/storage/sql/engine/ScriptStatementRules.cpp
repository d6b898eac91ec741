/*
 * Screens a script's SQL text in three steps and prepares what passes. The text is checked for a
 * leading VACUUM, then handed to compatibleStatement, which may refuse it or supply replacement
 * text, and last prepared while authorize listens. The callback and prepareScriptStatement share
 * one PrepareWatch on the stack: the callback records what it saw, and the verdict is read once
 * the authorizer is off again. Forbidden actions are denied on the spot, while use of the engine's
 * own tables is judged only after the prepare has ended.
 */
#include "player/storage/sql/engine/ScriptStatementRules.h"

#include <cstring>
#include <strings.h>

#include <sqlite3.h>

#include "player/storage/sql/engine/CompatibilityChecks.h"
#include "player/storage/sql/engine/EngineConnection.h"

namespace tuvo {

namespace {

// What the authorizer saw while one statement was prepared.
struct PrepareWatch {
    ErrorDetail refusal;
    bool refused = false;
    // The engine's own tables the statement reaches (the first one named).
    bool engineTableUsed = false;
    // Set by any action isDefinition lists; it excuses engineTableUsed when the verdict is made.
    bool definitionSeen = false;
    std::string engineTable;
    int32_t kind = kStatementKindUnknown;

    // The first refusal stays: later calls return at once, so the script sees the message for the
    // earliest forbidden action.
    void refuse(int32_t id, std::string message, std::vector<std::string> arguments = {}) {
        if (refused)
            return;
        refused = true;
        refusal.id = id;
        refusal.message = std::move(message);
        refusal.arguments = std::move(arguments);
    }
};

// The match ignores case, as SQL names do, so "SQLITE_Master" counts. The authorizer passes null
// for arguments an action lacks, hence the null test.
bool startsWithEnginePrefix(const char* name) { return name && strncasecmp(name, "sqlite_", 7) == 0; }

// CREATE VIRTUAL TABLE is not in this list because authorize refuses it outright.
bool isDefinition(int action) {
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_DROP_VTABLE:
        return true;
    default:
        return false;
    }
}

std::string notFound(const char* name) { return std::string("no such table: '") + (name ? name : "") + "'"; }

// SQLite calls this for each action while it compiles the statement. SQLITE_DENY makes the prepare
// fail; the reason is kept in the watch, because the engine's own error would not name it.
int authorize(void* data, int action, const char* a1, const char* a2, const char* database, const char*) {
    (void)a2;
    (void)database;
    auto* watch = static_cast<PrepareWatch*>(data);
    bool engineTableWrite =
        (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) && startsWithEnginePrefix(a1);
    // CREATE TABLE may announce an INSERT into the schema table before SQLITE_CREATE_TABLE.
    // Skipping that write lets the kind become the CREATE action instead of 18 (insert).
    if (watch->kind == kStatementKindUnknown && action != SQLITE_READ && action != SQLITE_FUNCTION &&
        action != SQLITE_RECURSIVE && !engineTableWrite)
        watch->kind = action;
    if (isDefinition(action))
        watch->definitionSeen = true;
    switch (action) {
    // The engine names the operation in the first argument: BEGIN, COMMIT or ROLLBACK.
    case SQLITE_TRANSACTION:
        if (a1 && std::strcmp(a1, "BEGIN") == 0)
            watch->refuse(kDetailBeginNotAllowed, "BEGIN is not allowed in SQL.");
        else if (a1 && std::strcmp(a1, "COMMIT") == 0)
            watch->refuse(kDetailCommitNotAllowed, "COMMIT is not allowed in SQL.");
        else
            watch->refuse(kDetailRollbackNotAllowed, "ROLLBACK is not allowed in SQL.");
        return SQLITE_DENY;
    // Here "BEGIN" stands for the SAVEPOINT statement itself; the other two values are RELEASE and
    // ROLLBACK.
    case SQLITE_SAVEPOINT:
        if (a1 && std::strcmp(a1, "BEGIN") == 0)
            watch->refuse(kDetailSavepointNotAllowed, "SAVEPOINT is not allowed in SQL.");
        else if (a1 && std::strcmp(a1, "RELEASE") == 0)
            watch->refuse(kDetailReleaseNotAllowed, "RELEASE is not allowed in SQL.");
        else
            watch->refuse(kDetailRollbackNotAllowed, "ROLLBACK is not allowed in SQL.");
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        watch->refuse(kDetailPragmaNotAllowed, "PRAGMA is not allowed in SQL.");
        return SQLITE_DENY;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        watch->refuse(kDetailAttachNotAllowed, "ATTACH is not allowed from SQL.");
        return SQLITE_DENY;
    case SQLITE_ANALYZE:
        watch->refuse(kDetailAnalyzeNotAllowed, "ANALYZE is not allowed in SQL.");
        return SQLITE_DENY;
    case SQLITE_CREATE_VTABLE:
        watch->refuse(kDetailVirtualTableNotAllowed, "CREATE VIRTUAL TABLE is not allowed in SQL.");
        return SQLITE_DENY;
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // A definition (CREATE, DROP, ALTER) reads and writes the engine's
        // tables itself (its schema table, the sequence and statistics
        // tables), announced to the authorizer like the statement's own
        // accesses and partly before the definition, so whether the script
        // reached them is known only once the statement is prepared.
        if (startsWithEnginePrefix(a1)) {
            // Keeps the first name for the "no such table" message; later ones do not replace it.
            if (!watch->engineTableUsed)
                watch->engineTable = a1;
            watch->engineTableUsed = true;
        }
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

bool isSpace16(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whether the text's first keyword, after blanks and comments, is VACUUM.
bool startsWithVacuum(const char16_t* text, int32_t units) {
    int32_t i = 0;
    for (;;) {
        while (i < units && isSpace16(text[i]))
            ++i;
        // Stops on the newline, which the blank-skipping loop then consumes. A comment without a
        // newline runs to the end of the text.
        if (i + 1 < units && text[i] == '-' && text[i + 1] == '-') {
            while (i < units && text[i] != '\n')
                ++i;
            continue;
        }
        if (i + 1 < units && text[i] == '/' && text[i + 1] == '*') {
            i += 2;
            while (i + 1 < units && !(text[i] == '*' && text[i + 1] == '/'))
                ++i;
            // For an unterminated comment this moves i past units, so the tests below use i >=
            // units and not equality.
            i += 2;
            continue;
        }
        break;
    }
    static const char kWord[] = "vacuum";
    for (int32_t k = 0; k < 6; ++k, ++i) {
        if (i >= units)
            return false;
        char16_t c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c - 'A' + 'a');
        if (c != kWord[k])
            return false;
    }
    if (i >= units)
        return true;
    // The keyword must end here: "VACUUM;" matches, while "vacuumed" or "vacuum_log" is some other
    // word. Units from 0x80 up count as identifier characters, as they do in SQLite.
    char16_t next = text[i];
    bool wordGoesOn = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
                      next == '_' || next == '$' || next >= 0x80;
    return !wordGoesOn;
}

// Length in UTF-16 units: a byte count is halved (7 bytes give 3 units), and a negative one means
// counting up to the terminator, which must then exist.
int32_t unitsOf(const char16_t* text, int32_t bytes) {
    if (bytes >= 0)
        return bytes / 2;
    int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

}  // namespace

ScriptPrepareResult prepareScriptStatement(sqlite3* db, const char16_t* text, int32_t bytes,
                                           sqlite3_stmt** statement) {
    ScriptPrepareResult result;
    *statement = nullptr;
    int32_t units = unitsOf(text, bytes);
    if (startsWithVacuum(text, units)) {
        result.resultCode = SQLITE_ERROR;
        result.refusal.id = kDetailVacuumNotAllowed;
        result.refusal.message = "VACUUM is not allowed from SQL.";
        return result;
    }
    // What the runtime that made the database accepted.
    CompatibleStatement compatible = compatibleStatement(text, units, compatibilityVersion(db));
    if (compatible.refused) {
        result.resultCode = SQLITE_ERROR;
        result.refusal = std::move(compatible.refusal);
        return result;
    }
    // text now points into compatible's buffer, so compatible has to stay alive until the prepare
    // is done. The length is in bytes: 10 units give 20.
    if (!compatible.text.empty()) {
        text = compatible.text.data();
        bytes = int32_t(compatible.text.size() * 2);
    }
    PrepareWatch watch;
    // The authorizer belongs to the connection: no other thread may prepare
    // on it (the main thread's property getters) while it is installed.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    // The connection's mutex is recursive, so the calls below can enter it again on this thread.
    sqlite3_mutex_enter(mutex);
    sqlite3_set_authorizer(db, authorize, &watch);
    int rc = sqlite3_prepare16_v2(db, text, bytes, statement, nullptr);
    // Must happen before returning: the authorizer holds the address of the local watch, and a
    // later prepare on this connection would write through it.
    sqlite3_set_authorizer(db, nullptr, nullptr);
    sqlite3_mutex_leave(mutex);
    result.statementKind = watch.kind;
    // "SELECT * FROM sqlite_master" ends here as "no such table: 'sqlite_master'", while "CREATE
    // TABLE t(a)", which touches the same table, passes. An earlier refusal is kept.
    if (watch.engineTableUsed && !watch.definitionSeen)
        watch.refuse(kDetailNoSuchTable, notFound(watch.engineTable.c_str()), {watch.engineTable});
    if (watch.refused) {
        // The engine-table verdict can follow a successful prepare, so there may be a live
        // statement to release; finalizing null does nothing.
        sqlite3_finalize(*statement);
        *statement = nullptr;
        result.resultCode = SQLITE_ERROR;
        result.refusal = std::move(watch.refusal);
        return result;
    }
    // An engine failure leaves refusal empty. SQLITE_OK can come with a null statement, when the
    // text holds only blanks or comments.
    result.resultCode = rc;
    return result;
}

}  // namespace tuvo
