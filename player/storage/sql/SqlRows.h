// The rows of a result on their way to script: the names and affinities of
// the result's columns, a row read straight from the prepared statement (a
// synchronous run) or copied out of it so that it can cross to the main
// thread (an asynchronous run), and the script value of each column
// (sqlValueToScriptValue).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/core/ScriptValue.h"

typedef struct sqlite3_stmt sqlite3_stmt;

namespace tuvo {

class PlayerTopScope;

// Column names from the engine, made fit for a row object's properties:
// with Replace every "." becomes "_" (a property never holds a dot), with
// Strip only what follows the first "." is kept.
enum class ColumnNamePrefix : uint8_t { Replace, Strip };

struct SqlColumnNames {
    std::vector<std::string> names;  // UTF-8
    std::vector<char> affinities;    // SqlAffinity.h
};

std::shared_ptr<const SqlColumnNames> columnNamesOf(sqlite3_stmt* statement, ColumnNamePrefix prefix);

// One row as the conversion reads it. Numbers of both engine kinds come as
// doubles (an integer beyond 2^53 loses its low bits).
class SqlRow {
public:
    virtual ~SqlRow() = default;
    virtual const std::shared_ptr<const SqlColumnNames>& columnList() const = 0;
    const SqlColumnNames& columns() const { return *columnList(); }
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    virtual int type(size_t column) const = 0;
    virtual double number(size_t column) const = 0;
    virtual const char16_t* text(size_t column, size_t* units) const = 0;
    virtual const uint8_t* blob(size_t column, size_t* bytes) const = 0;
};

// The row the prepared statement stands on.
class SqlLiveRow final : public SqlRow {
public:
    SqlLiveRow(sqlite3_stmt* statement, std::shared_ptr<const SqlColumnNames> columns)
        : statement_(statement), columns_(std::move(columns)) {}
    const std::shared_ptr<const SqlColumnNames>& columnList() const override { return columns_; }
    int type(size_t column) const override;
    double number(size_t column) const override;
    const char16_t* text(size_t column, size_t* units) const override;
    const uint8_t* blob(size_t column, size_t* bytes) const override;

private:
    sqlite3_stmt* statement_;
    std::shared_ptr<const SqlColumnNames> columns_;
};

// A row copied out of the engine: plain data any thread may hold.
class SqlRowCopy final : public SqlRow {
public:
    SqlRowCopy(sqlite3_stmt* statement, std::shared_ptr<const SqlColumnNames> columns);
    const std::shared_ptr<const SqlColumnNames>& columnList() const override { return columns_; }
    int type(size_t column) const override { return cells_[column].type; }
    double number(size_t column) const override { return cells_[column].number; }
    const char16_t* text(size_t column, size_t* units) const override;
    const uint8_t* blob(size_t column, size_t* bytes) const override;
    // The row's weight in a page: 12 bytes a column, 8 a number, 2 a text
    // unit (its terminator counted), the blob's bytes.
    size_t estimatedSize() const { return size_; }

private:
    struct Cell {
        int type;
        double number = 0;
        // Text units (with a terminator) or blob bytes.
        std::u16string text;
        std::vector<uint8_t> blob;
    };
    std::shared_ptr<const SqlColumnNames> columns_;
    std::vector<Cell> cells_;
    size_t size_ = 0;
};

// The script value of a column: by the engine's type of the value and the
// column's affinity (a DATE number becomes a Date, a BOOLEAN number a
// Boolean, XML text an XML, a blob what readObject reads from it...). A
// blob that is no AMF3 makes readObject throw, to the caller.
ScriptValue sqlValueToScriptValue(const SqlRow& row, size_t column, PlayerTopScope* scope);

}  // namespace tuvo
