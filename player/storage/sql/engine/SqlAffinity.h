// Column affinities beyond the engine's own: a column's declared type gives
// one of these codes, which decides how a value is converted when it is
// stored and what a script gets back when it reads the column (a Date, a
// Boolean, XML, an object, a ByteArray).
//
// The engine's library keeps only its own five affinities, so the codes are
// derived here from the declared types (sqlite3_table_column_metadata), and
// the conversions run on every value a script's statement stores: a
// parameter stored as it stands as it is bound, any other value (a literal,
// an expression, the rows of INSERT ... SELECT, a column's default) inside
// the engine, through the SQL function of EngineConnection.h that the
// statement's text is given (SqlStoreTargets.h). The engine's own affinity
// of the column then applies to the converted value.
#pragma once

#include <cstdint>

#include "player/storage/sql/engine/ErrorDetail.h"
#include "player/storage/sql/engine/SqlValue.h"

typedef struct sqlite3_stmt sqlite3_stmt;

namespace tuvo {

enum SqlAffinity : char {
    kAffinityUnknown = 0,
    kAffinityText = 'a',
    kAffinityNone = 'b',
    kAffinityNumeric = 'c',
    kAffinityInteger = 'd',
    kAffinityReal = 'e',
    kAffinityDate = 'f',
    kAffinityBoolean = 'g',
    kAffinityObject = 'h',
    kAffinityByteArray = 'i',
    kAffinityXml = 'A',
    kAffinityXmlList = 'B',
};

// The affinity of a declared column type (null or empty: NUMERIC). The
// type's characters are scanned keeping the last four, lower-cased; the
// first rule that holds after a character decides, and INT ends the scan:
// CHAR, CLOB, TEXT, STRI give TEXT; BLOB (while NUMERIC or REAL) and NONE
// give NONE; REAL, FLOA, DOUB give REAL, DATE gives DATE and BOOL BOOLEAN
// (each while still NUMERIC); XML gives XML, XMLL XMLLIST, OBJE OBJECT,
// BYTE BYTEARRAY. So XMLList, DateTime, BOOLEAN, BYTEARRAY, NUMBER and
// INTEGER give XMLLIST, DATE, BOOLEAN, BYTEARRAY, NUMERIC and INTEGER.
char declaredTypeAffinity(const char* declaredType);

// The affinity of a result column: that of the table column it comes from,
// NONE when it comes from none (an expression) or the column is not found.
char resultColumnAffinity(sqlite3_stmt* statement, int column);

// Converts a value for a column of the affinity, as it is stored:
// - TEXT: a date becomes its text (julianDayText); numbers become text in
//   the engine (its TEXT affinity does that).
// - NUMERIC, INTEGER, REAL: text must be a number ("12" becomes 12,
//   "12abc" fails with detail 2300), and so must anything else (a blob
//   fails); an integral real becomes an integer (not for REAL), a
//   non-integral one fails for INTEGER (detail 2302).
// - DATE: text is read as the engine's date functions read it and becomes
//   its Julian day number (text that is no date fails with detail 2301).
// - BOOLEAN: text becomes 1 unless it is empty ("false" too gives 1, as
//   the format has it), a number or date 1 unless it is 0.
// - BYTEARRAY: a blob is wrapped as an AMF3 ByteArray (marker 12, its
//   length, the bytes) unless it already is one: a ByteArray bound by
//   script arrives as its AMF3 form and is stored as it is, so that it
//   reads back as the ByteArray that was stored.
// - NONE, OBJECT, XML, XMLLIST: nothing changes.
// Answers 0, or 20 (SQLITE_MISMATCH) with the detail filled.
int applyColumnAffinity(SqlValue& value, char affinity, ErrorDetail& detail);

// Whether bytes are one AMF3 ByteArray value, nothing before or after.
bool isAmf3ByteArray(const uint8_t* bytes, size_t length);

}  // namespace tuvo
