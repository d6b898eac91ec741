// loadSchema(): the rows of a database's catalogue (tables, views, indices,
// triggers, never the engine's own objects), with the columns of tables and
// views when asked, sent to the main thread in pages where the schema
// result objects are built (SqlSchemaResults.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "player/storage/sql/SqlCommand.h"

namespace tuvo {

// One column of a table or view.
struct SqlColumnInfo {
    std::string name;
    std::optional<std::string> dataType;
    bool noCase = false;  // the default collation is NOCASE (else binary)
    bool primaryKey = false;
    bool allowNull = true;
    bool autoIncrement = false;
};

// One catalogue row: the object's name, SQL text, table and kind, and the
// columns of a table or view.
struct SqlSchemaRow {
    std::optional<std::u16string> name;
    std::optional<std::u16string> sql;
    std::optional<std::u16string> table;
    std::u16string type;
    bool hasColumns = false;
    std::vector<SqlColumnInfo> columns;
};

struct SqlSchemaRows {
    std::vector<SqlSchemaRow> rows;
};

class SqlSchemaCommand final : public SqlCommand {
public:
    // type, name: null for any; database: "main", "temp" or an attached
    // database's name.
    SqlSchemaCommand(SQLConnectionObject* connection, ResponderObject* responder, const std::string* type,
                     const std::string* name, std::string database, bool includeColumns);

    // A page from the worker (main thread).
    void deliverRows(SqlSchemaRows& rows, bool last);

protected:
    void execute() override;
    void report() override;

private:
    SqlSchemaRow readRow(sqlite3_stmt* query);

    std::string query_;
    std::vector<std::string> bound_;
    std::string database_;
    bool includeColumns_;
    // What reports an empty result.
    ErrorDetail notFound_;
    // A synchronous run's rows, added when it reports.
    SqlSchemaRows rows_;
};

}  // namespace tuvo
