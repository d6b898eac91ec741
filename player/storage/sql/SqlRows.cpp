/*
 * Reads result rows and turns their cells into script values. A row is either live, reading the
 * engine's current row, or a copy that can cross threads, and sqlValueToScriptValue() treats both
 * through the same interface. It chooses by the type stored in the cell first and by the column's
 * affinity second. The names and affinities are collected once by columnNamesOf() and shared by
 * the rows; a live row is good only until its statement steps again.
 */
#include "player/storage/sql/SqlRows.h"

#include <cstring>

#include <sqlite3.h>

#include "BuiltinClassNumbers.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/sql/engine/SqlAffinity.h"
#include "player/storage/sql/engine/SqlDates.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/ByteArrayCore.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/DateMath.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

// Fills two lists with the same index, one entry for each column. For "main.t.a", Strip cuts at
// the first dot and gives "t.a", while Replace turns each dot into an underscore and gives
// "main_t_a".
std::shared_ptr<const SqlColumnNames> columnNamesOf(sqlite3_stmt* statement, ColumnNamePrefix prefix) {
    auto names = std::make_shared<SqlColumnNames>();
    int count = sqlite3_column_count(statement);
    names->names.reserve(size_t(count));
    names->affinities.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const char* raw = sqlite3_column_name(statement, i);
        // The engine returns null when it runs out of memory, and a string cannot be built from
        // null.
        std::string name = raw ? raw : "";
        if (prefix == ColumnNamePrefix::Strip) {
            size_t dot = name.find('.');
            if (dot != std::string::npos)
                name = name.substr(dot + 1);
        } else {
            for (char& c : name)
                if (c == '.')
                    c = '_';
        }
        names->names.push_back(std::move(name));
        names->affinities.push_back(resultColumnAffinity(statement, i));
    }
    return names;
}

int SqlLiveRow::type(size_t column) const { return sqlite3_column_type(statement_, int(column)); }

double SqlLiveRow::number(size_t column) const { return sqlite3_column_double(statement_, int(column)); }

const char16_t* SqlLiveRow::text(size_t column, size_t* units) const {
    // The text is fetched before its size, because fetching may convert the cell to UTF-16 and the
    // size must be that of the converted text. Bytes are halved into units, and a null becomes an
    // empty text.
    const void* t = sqlite3_column_text16(statement_, int(column));
    *units = size_t(sqlite3_column_bytes16(statement_, int(column))) / 2;
    return t ? static_cast<const char16_t*>(t) : u"";
}

const uint8_t* SqlLiveRow::blob(size_t column, size_t* bytes) const {
    // The engine gives null for a blob of no bytes, so callers must look at the size before they
    // use the pointer.
    const void* b = sqlite3_column_blob(statement_, int(column));
    *bytes = size_t(sqlite3_column_bytes(statement_, int(column)));
    return static_cast<const uint8_t*>(b);
}

// Copies the cells out of the engine, whose pointers end with the next step, and adds up the size
// that decides when a page is full.
SqlRowCopy::SqlRowCopy(sqlite3_stmt* statement, std::shared_ptr<const SqlColumnNames> columns)
    : columns_(std::move(columns)) {
    size_t count = columns_->names.size();
    cells_.resize(count);
    // An estimate, not a measure: 12 for each column, plus the content. An integer and the text
    // "abc" come to 24 + 8 + 8 = 40.
    size_ = 12 * count;
    for (size_t i = 0; i < count; ++i) {
        Cell& cell = cells_[i];
        // Asked before the value is fetched, since fetching may convert the cell and leave its
        // type undefined.
        cell.type = sqlite3_column_type(statement, int(i));
        switch (cell.type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            // Integers are kept as doubles too, as a live row reads them, so both kinds of row
            // give the same number.
            cell.number = sqlite3_column_double(statement, int(i));
            size_ += 8;
            break;
        case SQLITE_TEXT: {
            const void* t = sqlite3_column_text16(statement, int(i));
            size_t units = size_t(sqlite3_column_bytes16(statement, int(i))) / 2;
            if (t)
                cell.text.assign(static_cast<const char16_t*>(t), units);
            size_ += 2 * (units + 1);
            break;
        }
        case SQLITE_BLOB: {
            const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(statement, int(i)));
            size_t bytes = size_t(sqlite3_column_bytes(statement, int(i)));
            if (b)
                cell.blob.assign(b, b + bytes);
            size_ += bytes;
            break;
        }
        // A NULL has no content and counts only its 12.
        default: break;
        }
    }
}

// The pointer is into the cell and lasts as long as this row copy does.
const char16_t* SqlRowCopy::text(size_t column, size_t* units) const {
    *units = cells_[column].text.size();
    return cells_[column].text.c_str();
}

const uint8_t* SqlRowCopy::blob(size_t column, size_t* bytes) const {
    *bytes = cells_[column].blob.size();
    return cells_[column].blob.data();
}

namespace {

// A Date of the local time a Julian day number stands for.
ScriptValue dateOfJulianDay(PlayerTopScope* scope, double julianDay) {
    // The reverse of what is done when a Date is bound: days become local calendar fields, the
    // month goes back to counting from 0, and the local time is turned into UTC.
    DateComponents c = julianDayComponents(julianDay);
    double day = makeDay(c.year, c.month - 1, c.day);
    double time = makeTime(c.hours, c.minutes, c.seconds, c.milliseconds);
    double t = timeClip(utcFromLocal(makeDate(day, time)));
    auto* dates = static_cast<DateClass*>(scope->builtinClass(kClassDate));
    return objectToValue(dates->createDate(t));
}

ScriptValue constructWith(ClassClosure* c, ScriptValue argument) {
    // The class takes the first slot, which the count of 1 leaves out.
    ScriptValue argv[2] = {objectToValue(c), argument};
    return c->construct(1, argv);
}

// new XML(text) or new XMLList(text); the text itself when it is no XML.
ScriptValue xmlOrText(PlayerTopScope* scope, uint32_t classNumber, String* text) {
    PlayerVMCore* core = scope->playerCore();
    // The frame is set up before the constructor runs, so that beginCatch() can restore the core's
    // state after a script throw. Other C++ exceptions pass through.
    CatchFrame frame(core);
    try {
        return constructWith(scope->builtinClass(classNumber), stringToValue(text));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return stringToValue(text);
    }
}

}  // namespace

// NULL cells, and types not listed, give null whatever the affinity is.
ScriptValue sqlValueToScriptValue(const SqlRow& row, size_t column, PlayerTopScope* scope) {
    PlayerVMCore* core = scope->playerCore();
    char affinity = row.columns().affinities[column];
    switch (row.type(column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        double n = row.number(column);
        // A number in a text column comes back as a String, formatted as script formats numbers: 5
        // gives "5".
        if (affinity == kAffinityText)
            return stringToValue(core->valueToString(core->doubleToValue(n)));
        // Dates are stored as Julian day numbers, so a number in a date column is read as one.
        if (affinity == kAffinityDate)
            return dateOfJulianDay(scope, n);
        if (affinity == kAffinityBoolean)
            return boolToValue(n != 0);
        return core->doubleToValue(n);
    }
    case SQLITE_TEXT: {
        size_t units = 0;
        const char16_t* t = row.text(column, &units);
        String* text = core->newStringUTF16(t, int32_t(units));
        switch (affinity) {
        case kAffinityXml: return xmlOrText(scope, kClassXML, text);
        case kAffinityXmlList: return xmlOrText(scope, kClassXMLList, text);
        case kAffinityNumeric: {
            double n = text->toNumber();
            // NaN is the one value unequal to itself: "12" gives the number 12, while "abc"
            // converts to NaN and is returned as text.
            return n == n ? core->doubleToValue(n) : stringToValue(text);
        }
        case kAffinityDate: return constructWith(scope->builtinClass(kClassDate), stringToValue(text));
        case kAffinityBoolean: return boolToValue(units != 0);
        default: return stringToValue(text);
        }
    }
    case SQLITE_BLOB: {
        size_t bytes = 0;
        const uint8_t* b = row.blob(column, &bytes);
        ByteArrayCore buffer(scope);
        // An empty blob may come with a null pointer, so nothing is written for it.
        if (bytes)
            buffer.write(b, uint32_t(bytes));
        // Writing leaves the position at the end, and the reader starts at the current position.
        buffer.setPosition(0);
        return readObjectValue(scope, buffer);
    }
    default: return kNullObject;
    }
}

}  // namespace tuvo
