/*
 * Turns a schema request into one query on a database's catalogue and hands the rows it finds to
 * the connection. The constructor prepares the query text, its bound values and the error for an
 * empty result, so that execute() only has to step the rows. An asynchronous run posts them in
 * pages that reach deliverRows(), while a synchronous one keeps them in rows_ until report() adds
 * them. report() then ends the schema result and dispatches either that result or the error.
 */
#include "player/storage/sql/SqlSchemaCommand.h"

#include <cstring>

#include <sqlite3.h>

#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/storage/sql/SQLConnectionObject.h"
#include "player/storage/sql/SqlConnectionCore.h"
#include "player/storage/sql/SqlErrors.h"
#include "player/storage/sql/SqlWorker.h"

namespace tuvo {

namespace {

// Rows of about this many bytes go to the main thread together.
constexpr size_t kSchemaPageBytes = 5200;

// The engine's own objects ("sqlite_" in the name, the underscore taken
// literally).
constexpr const char* kNotEngines =
    "tbl_name NOT LIKE '%sqlite\\_%' ESCAPE '\\' AND name NOT LIKE '%sqlite\\_%' ESCAPE '\\'";

// Carries one page to the owner's thread. It holds the command by bare pointer, so the command
// must stay alive until its pages are delivered.
class SqlSchemaPageMessage final : public AsyncMessage {
public:
    SqlSchemaPageMessage(SqlSchemaCommand* command, SqlSchemaRows rows, bool last)
        : AsyncMessage(0), command_(command), rows_(std::move(rows)), last_(last) {}
    void deliver(NetworkASyncObject*) override { command_->deliverRows(rows_, last_); }

private:
    SqlSchemaCommand* command_;
    SqlSchemaRows rows_;
    bool last_;
};

// The type is asked before the text, since the engine's answer is no longer defined after a
// conversion; the byte count is asked after it, so that it measures the UTF-16 form. NULL stays
// apart from empty text.
std::optional<std::u16string> textColumn(sqlite3_stmt* query, int i) {
    if (sqlite3_column_type(query, i) == SQLITE_NULL)
        return std::nullopt;
    const void* t = sqlite3_column_text16(query, i);
    size_t units = size_t(sqlite3_column_bytes16(query, i)) / 2;
    return std::u16string(t ? static_cast<const char16_t*>(t) : u"", units);
}

std::string utf8Column(sqlite3_stmt* query, int i) {
    const unsigned char* t = sqlite3_column_text(query, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// Weighs a row by the rule of SqlRowCopy: 12 bytes a column and 2 a text unit, terminator
// included. Name and table "items", type "table" and 30 units of SQL give 48 + 12 + 12 + 12 + 62 =
// 146. The column infos are not counted.
size_t rowSize(const SqlSchemaRow& row) {
    size_t size = 4 * 12;
    for (const auto* t : {&row.name, &row.sql, &row.table})
        if (*t)
            size += 2 * ((*t)->size() + 1);
    size += 2 * (row.type.size() + 1);
    return size;
}

// Makes one pass over the form, so a "%s" inside an inserted name stays as it is.
std::string format(const char* form, std::initializer_list<std::string> arguments) {
    std::string out;
    auto next = arguments.begin();
    for (const char* p = form; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next != arguments.end()) {
            out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The columns of a table or view, read from the engine's catalogue with
// the names bound (a name from the database file never becomes SQL text).
std::vector<SqlColumnInfo> objectColumns(sqlite3* db, const std::string& database, const std::string& object,
                                         bool isView) {
    std::vector<SqlColumnInfo> columns;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1, ?2)", -1, &query, nullptr) != SQLITE_OK)
        return columns;
    sqlite3_bind_text(query, 1, object.data(), int(object.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(query, 2, database.data(), int(database.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW) {
        SqlColumnInfo c;
        c.name = utf8Column(query, 0);
        // The engine gives no column metadata for a view, so a view's columns carry just their
        // names and the defaults of SqlColumnInfo. A table column whose lookup fails is left out,
        // and the loop goes on with the next.
        if (!isView) {
            const char* declared = nullptr;
            const char* collation = nullptr;
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            if (sqlite3_table_column_metadata(db, database.c_str(), object.c_str(), c.name.c_str(), &declared,
                                              &collation, &notNull, &primaryKey, &autoIncrement) != SQLITE_OK)
                continue;
            if (declared)
                c.dataType = declared;
            c.noCase = collation && std::strcmp(collation, "NOCASE") == 0;
            c.primaryKey = primaryKey == 1;
            c.allowNull = !notNull;
            c.autoIncrement = autoIncrement == 1;
        }
        columns.push_back(std::move(c));
    }
    sqlite3_finalize(query);
    return columns;
}

}  // namespace

SqlSchemaCommand::SqlSchemaCommand(SQLConnectionObject* connection, ResponderObject* responder, const std::string* type,
                                   const std::string* name, std::string database, bool includeColumns)
    : SqlCommand(connection, responder, "SCHEMA", EngineDetails::Collect),
      database_(std::move(database)),
      includeColumns_(includeColumns) {
    // A database name can't be bound as a parameter, so it is quoted into the text. It is read
    // from database_ because the constructor's parameter has been moved from.
    std::string source = database_ == "temp" ? "sqlite_temp_master" : quoteSqlIdentifier(database_) + ".sqlite_master";
    query_ = "SELECT name, sql, tbl_name, type FROM " + source + " WHERE ";
    notFound_.arguments.clear();
    if (type && name) {
        // Matching tbl_name as well finds what belongs to a table: name "items" with type "index"
        // returns the indices of items, whatever their own names.
        query_ += "(name = ?1 OR (tbl_name = ?1 AND tbl_name NOT LIKE '%sqlite\\_%' ESCAPE '\\')) AND type = ?2";
        bound_ = {*name, *type};
        notFound_.id = kDetailSchemaObjectOfTypeNotFound;
        notFound_.message = format("The schema object with name '%s' of type '%s' in database '%s' was not found.",
                                   {*name, *type, database_});
        notFound_.arguments = {*name, *type, database_};
    } else if (name) {
        query_ += std::string("(name = ?1 OR tbl_name = ?1) AND ") + kNotEngines;
        bound_ = {*name};
        notFound_.id = kDetailSchemaObjectNotFound;
        notFound_.message =
            format("The schema object with name '%s' in database '%s' was not found.", {*name, database_});
        notFound_.arguments = {*name, database_};
    } else if (type) {
        query_ += std::string("type = ?1 AND ") + kNotEngines;
        bound_ = {*type};
        notFound_.id = kDetailSchemaTypeNotFound;
        notFound_.message = format("No schema objects with type '%s' in database '%s' were found.", {*type, database_});
        notFound_.arguments = {*type, database_};
    } else {
        query_ += kNotEngines;
        notFound_.id = kDetailSchemaEmpty;
        notFound_.message = format("No schema objects in database '%s' were found.", {database_});
        notFound_.arguments = {database_};
    }
}

SqlSchemaRow SqlSchemaCommand::readRow(sqlite3_stmt* query) {
    SqlSchemaRow row;
    row.name = textColumn(query, 0);
    row.sql = textColumn(query, 1);
    row.table = textColumn(query, 2);
    row.type = textColumn(query, 3).value_or(u"");
    bool table = row.type == u"table";
    bool view = row.type == u"view";
    if (includeColumns_ && (table || view)) {
        row.hasColumns = true;
        // For a table or view tbl_name is its own name. Reading it as UTF-8 converts the engine's
        // value in place, which doesn't affect row.table, already a copy.
        row.columns = objectColumns(db_, database_, utf8Column(query, 2), view);
    }
    return row;
}

void SqlSchemaCommand::execute() {
    if (!db_) {
        setFailure(SQLITE_ERROR, kDetailDatabaseNotOpen, "Database must be open to perform this operation.");
        return;
    }
    sqlite3_stmt* query = nullptr;
    resultCode_ = sqlite3_prepare_v2(db_, query_.c_str(), -1, &query, nullptr);
    for (size_t i = 0; resultCode_ == SQLITE_OK && i < bound_.size(); ++i)
        resultCode_ = sqlite3_bind_text(query, int(i + 1), bound_[i].data(), int(bound_[i].size()), SQLITE_TRANSIENT);
    if (resultCode_ != SQLITE_OK) {
        captureEngineDetail(db_);
        sqlite3_finalize(query);
        return;
    }
    SqlSchemaRows page;
    size_t pageBytes = 0;
    size_t count = 0;
    while (!isCancelled()) {
        resultCode_ = sqlite3_step(query);
        if (resultCode_ != SQLITE_ROW)
            break;
        SqlSchemaRow row = readRow(query);
        ++count;
        if (ranSynchronously()) {
            rows_.rows.push_back(std::move(row));
            continue;
        }
        pageBytes += rowSize(row);
        page.rows.push_back(std::move(row));
        // The row that crosses the limit still goes with this page: rows of 146 bytes leave 36 at
        // a time (5256 bytes).
        if (pageBytes >= kSchemaPageBytes) {
            worker()->postToOwner(new SqlSchemaPageMessage(this, std::move(page), false));
            page = {};
            pageBytes = 0;
        }
    }
    // Asked again after the loop, so a cancel that comes in during the last step wins over a
    // finished run. Pages already posted are not called back.
    if (isCancelled()) {
        resultCode_ = SQLITE_ABORT;
        detail_ = ErrorDetail();
        engineDetails_ = EngineDetails::Ignore;
        rows_.rows.clear();
    } else if (resultCode_ == SQLITE_DONE && count == 0) {
        // The count spans the whole run. The page alone couldn't tell, as it is also empty when
        // the last row has just filled one.
        resultCode_ = SQLITE_ERROR;
        detail_ = notFound_;
    } else if (resultCode_ == SQLITE_DONE) {
        // Posted even when empty, since the last flag is what closes the result in
        // addSchemaRows().
        if (!ranSynchronously())
            worker()->postToOwner(new SqlSchemaPageMessage(this, std::move(page), true));
    } else {
        captureEngineDetail(db_);
    }
    sqlite3_finalize(query);
}

void SqlSchemaCommand::deliverRows(SqlSchemaRows& rows, bool last) {
    if (!released())
        connection()->addSchemaRows(rows, database_, last);
}

// A synchronous run's rows have to be added before the schema result is ended and taken. Without a
// responder the result stays in the connection's pending list and the dispatch carries undefined.
void SqlSchemaCommand::report() {
    SQLConnectionObject* connection = this->connection();
    if (resultCode_ == SQLITE_DONE && ranSynchronously())
        connection->addSchemaRows(rows_, database_, true);
    connection->endSchemaResult();
    if (resultCode_ == SQLITE_DONE) {
        ScriptValue result = responder() ? connection->takeSchemaResult() : kUndefinedValue;
        connection->dispatchCommandResult(name(), responder(), result);
        return;
    }
    dispatchSQLError(connection, resultCode_, name(), detail_,
                     ranSynchronously() ? ErrorDelivery::Throw : ErrorDelivery::Send, responder());
}

}  // namespace tuvo
