/*
 * Registers the affinity conversion as an SQL function on a connection and keeps a compatibility
 * version for each handle. One EngineExtras per installation serves both: the engine holds it as
 * the function's user data, and a process-wide map finds it by handle. Installing comes first,
 * since a version set on a handle without extras is dropped. When the engine discards the
 * function, dropExtras removes the map entry and frees the extras.
 */
#include "player/storage/sql/engine/EngineConnection.h"

#include <map>
#include <mutex>

#include <sqlite3.h>

#include "player/storage/sql/engine/SqlAffinity.h"

namespace tuvo {

const char kColumnAffinityFunction[] = "tuvo_column_affinity";

namespace {

// What the runtime keeps for a connection: the user data of its function,
// which the engine destroys when the connection closes.
struct EngineExtras {
    sqlite3* db;
    int32_t compatibilityVersion = 0;
};

// The extras by handle (the engine has no place of its own for them).
std::mutex& extrasLock() {
    static std::mutex lock;
    return lock;
}

std::map<sqlite3*, EngineExtras*>& extrasByHandle() {
    static std::map<sqlite3*, EngineExtras*> extras;
    return extras;
}

// The map's lock covers the lookup only, not the extras returned. Callers hold the connection's
// mutex while they use the pointer.
EngineExtras* extrasOf(sqlite3* db) {
    std::lock_guard<std::mutex> hold(extrasLock());
    auto it = extrasByHandle().find(db);
    return it == extrasByHandle().end() ? nullptr : it->second;
}

void dropExtras(void* data) {
    auto* extras = static_cast<EngineExtras*>(data);
    {
        std::lock_guard<std::mutex> hold(extrasLock());
        auto it = extrasByHandle().find(extras->db);
        // The entry goes only if it still points to these extras. Installing twice on one handle
        // puts the new extras in the map first, and the engine then destroys the old ones, which
        // must not take the new entry with them.
        if (it != extrasByHandle().end() && it->second == extras)
            extrasByHandle().erase(it);
    }
    delete extras;
}

SqlValue valueOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return SqlValue::ofInteger(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return SqlValue::ofReal(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        // The text is fetched before its size, because the fetch may convert it to UTF-16 and the
        // size must be that of the converted form. The size is in bytes: 6 bytes are 3 units.
        auto* units = static_cast<const char16_t*>(sqlite3_value_text16(v));
        size_t n = size_t(sqlite3_value_bytes16(v)) / 2;
        return SqlValue::ofText(units ? std::u16string(units, n) : std::u16string());
    }
    case SQLITE_BLOB: {
        // The engine gives a null pointer for a blob of length zero, which is read as an empty
        // vector.
        auto* bytes = static_cast<const uint8_t*>(sqlite3_value_blob(v));
        size_t n = size_t(sqlite3_value_bytes(v));
        return SqlValue::ofBlob(bytes ? std::vector<uint8_t>(bytes, bytes + n) : std::vector<uint8_t>());
    }
    default:
        return SqlValue::null();
    }
}

void giveResult(sqlite3_context* context, const SqlValue& v) {
    switch (v.type) {
    case SqlValue::Type::Null:
        sqlite3_result_null(context);
        break;
    case SqlValue::Type::Integer:
        sqlite3_result_int64(context, v.integer);
        break;
    case SqlValue::Type::Real:
    case SqlValue::Type::Date:
        sqlite3_result_double(context, v.real);
        break;
    case SqlValue::Type::Text:
        // The length is in bytes, two for each unit. SQLITE_TRANSIENT makes the engine copy the
        // data, which is needed because the caller's value is gone once the function returns.
        sqlite3_result_text16(context, v.text.data(), int(v.text.size() * 2), SQLITE_TRANSIENT);
        break;
    case SqlValue::Type::Blob:
        sqlite3_result_blob64(context, v.blob.data(), v.blob.size(), SQLITE_TRANSIENT);
        break;
    }
}

void columnAffinity(sqlite3_context* context, int, sqlite3_value** argv) {
    auto* code = static_cast<const char16_t*>(sqlite3_value_text16(argv[1]));
    // Only the first character of the code counts. A null or non-ASCII code becomes
    // kAffinityUnknown instead of being cut down to some other char.
    char affinity = code && code[0] < 0x80 ? char(code[0]) : char(kAffinityUnknown);
    sqlite3_value* value = argv[0];
    int type = sqlite3_value_type(value);
    // What every affinity but BOOLEAN keeps as it is.
    if (type == SQLITE_NULL || (type == SQLITE_INTEGER && affinity != kAffinityBoolean)) {
        sqlite3_result_value(context, value);
        return;
    }
    SqlValue v = valueOf(value);
    ErrorDetail detail;
    int rc = applyColumnAffinity(v, affinity, detail);
    if (rc != SQLITE_OK) {
        // The message first: setting it resets the code.
        sqlite3_result_error(context, detail.message.c_str(), -1);
        sqlite3_result_error_code(context, rc);
        return;
    }
    giveResult(context, v);
}

}  // namespace

int installEngineAdditions(sqlite3* db) {
    // The engine owns the extras from the registration on. It calls dropExtras even when
    // registering fails, so no path here deletes them.
    auto* extras = new EngineExtras{db};
    {
        std::lock_guard<std::mutex> hold(extrasLock());
        extrasByHandle()[db] = extras;
    }
    // Direct only: a view or trigger that named it would be a schema that
    // other readers of the file cannot run.
    return sqlite3_create_function_v2(db, kColumnAffinityFunction, 2,
                                      SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, extras, columnAffinity,
                                      nullptr, nullptr, dropExtras);
}

void setCompatibilityVersion(sqlite3* db, int32_t version) {
    // The connection's mutex is taken first and the map's lock inside it, by extrasOf. Keep that
    // order in new code, as the engine can call dropExtras, which takes the map's lock, while it
    // holds the connection's mutex.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    if (EngineExtras* extras = extrasOf(db))
        extras->compatibilityVersion = version;
    sqlite3_mutex_leave(mutex);
}

int32_t compatibilityVersion(sqlite3* db) {
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    EngineExtras* extras = extrasOf(db);
    // A handle with no extras reads the same as one whose version was never set.
    int32_t version = extras ? extras->compatibilityVersion : 0;
    sqlite3_mutex_leave(mutex);
    return version;
}

}  // namespace tuvo
