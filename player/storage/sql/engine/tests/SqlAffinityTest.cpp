// Affinities from declared types, the store-time conversions, dates against
// the engine's own julianday() and strftime() (the stock sqlite3 tool),
// which column each parameter of a statement is stored into, and the values
// SQL computes itself converted inside the engine (read back by the stock
// tool).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "player/storage/sql/engine/EngineConnection.h"
#include "player/storage/sql/engine/ScriptStatementRules.h"
#include "player/storage/sql/engine/SqlAffinity.h"
#include "player/storage/sql/engine/SqlDates.h"
#include "player/storage/sql/engine/SqlStoreTargets.h"
#include "player/storage/sql/engine/SqlTokens.h"
#include "player/storage/sql/engine/tests/SqlEngineTestSupport.h"

namespace tuvo {
namespace {

using testing::Connection;
using testing::ScratchFolder;

// Checks how values are fitted to the declared type of the column they are stored into, from pure
// functions up to whole statements. A declared type is first reduced to a one-character affinity;
// that character then drives the conversion of a single value, and the same characters are
// expected back for the parameters of a prepared statement. The last group runs SQL whose values
// come from the statement itself, lets the connection close, and has a separate sqlite3 process
// read the file. Most cases sit in tables, so a new rule usually means a new row rather than a new
// test body.
TEST(DeclaredTypeAffinity, FollowsTheScanOfTheTypesCharacters) {
    struct Case {
        const char* type;
        char code;
    };
    // The match is on parts of the name, in either letter case, and not on whole words: POINT
    // gives 'd' because it contains INT. The last three rows hold two matching parts and fix which
    // one wins: DATETEXT is 'a' and not 'f', REALBLOB is 'b' and not 'e', CHARINT is 'd' and not
    // 'a'. XMLList must not stop at the shorter XML, which has a code of its own. OBJECT and
    // BYTEARRAY have codes apart from BLOB.
    for (Case k : {Case{"XMLList", 'B'}, Case{"XML", 'A'}, Case{"DateTime", 'f'}, Case{"DATE", 'f'},
                   Case{"BOOLEAN", 'g'}, Case{"BYTEARRAY", 'i'}, Case{"NUMBER", 'c'}, Case{"INTEGER", 'd'},
                   Case{"TEXT", 'a'}, Case{"VARCHAR(20)", 'a'}, Case{"STRING", 'a'}, Case{"CLOB", 'a'},
                   Case{"BLOB", 'b'}, Case{"NONE", 'b'}, Case{"REAL", 'e'}, Case{"DOUBLE", 'e'}, Case{"FLOAT", 'e'},
                   Case{"OBJECT", 'h'}, Case{"", 'c'}, Case{"POINT", 'd'}, Case{"BIGINT", 'd'},
                   Case{"DATETEXT", 'a'}, Case{"REALBLOB", 'b'}, Case{"CHARINT", 'd'}}) {
        EXPECT_EQ(declaredTypeAffinity(k.type), k.code) << k.type;
    }
    // A null type must be accepted and gives the same code as the empty string in the table.
    EXPECT_EQ(declaredTypeAffinity(nullptr), 'c');
}

// Widens char by char without decoding UTF-8, so it is right for ASCII text alone; a case with
// other characters needs a real conversion.
std::u16string u(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Puts the type in front of the value, because the value alone would hide what many cases test: 2
// as an integer and 2.0 as a real would both print as 2.
std::string describe(const SqlValue& v) {
    std::ostringstream out;
    switch (v.type) {
    case SqlValue::Type::Null:
        return "null";
    case SqlValue::Type::Integer:
        out << "integer " << v.integer;
        break;
    case SqlValue::Type::Real:
        // Seventeen significant digits tell any two doubles apart, so a date that is off in its
        // last bits fails the comparison instead of being rounded into a match.
        out.precision(17);
        out << "real " << v.real;
        break;
    case SqlValue::Type::Date:
        out.precision(17);
        // A date carries its Julian day in the same field as a real; the type alone sets the two
        // apart.
        out << "date " << v.real;
        break;
    case SqlValue::Type::Text:
        out << "text " << std::string(v.text.begin(), v.text.end());
        break;
    case SqlValue::Type::Blob:
        out << "blob";
        // The cast matters: a uint8_t streamed as it is would come out as a character and not as a
        // number.
        for (uint8_t b : v.blob)
            out << " " << int(b);
        break;
    }
    return out.str();
}

struct ConversionCase {
    const char* name;
    char affinity;
    SqlValue value;
    // 0 when the value is accepted, otherwise SQLite's result code; 20 is SQLITE_MISMATCH.
    int result;
    // Tells the refusals apart, since they share code 20: 2300 for a number, 2301 for a date, 2302
    // for an integer. It is -1 when nothing was refused.
    int32_t detailId;
    // Compared for accepted values; the refused rows leave it empty.
    std::string stored;
};

class ColumnAffinityConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ColumnAffinityConversion, StoresOrRefusesTheValue) {
    const ConversionCase& k = GetParam();
    // The conversion rewrites the value in place, so it works on a copy of the shared table row.
    SqlValue v = k.value;
    ErrorDetail detail;
    EXPECT_EQ(applyColumnAffinity(v, k.affinity, detail), k.result);
    EXPECT_EQ(detail.id, k.detailId) << detail.message;
    // After a refusal the test makes no claim about what the value holds.
    if (k.result == 0) {
        EXPECT_EQ(describe(v), k.stored);
    }
}

const ConversionCase kConversions[] = {
    {"NumberFromNumericText", 'c', SqlValue::ofText(u("12")), 0, -1, "integer 12"},
    {"NumberFromPaddedText", 'c', SqlValue::ofText(u(" 12.5 ")), 0, -1, "real 12.5"},
    {"NumberFromExponent", 'c', SqlValue::ofText(u("1e3")), 0, -1, "integer 1000"},
    {"NumberFromWordyText", 'c', SqlValue::ofText(u("12abc")), 20, 2300, ""},
    {"NumberFromEmptyText", 'c', SqlValue::ofText(u("")), 20, 2300, ""},
    {"NumberFromBlob", 'c', SqlValue::ofBlob({1}), 20, 2300, ""},
    {"NumberFromIntegralReal", 'c', SqlValue::ofReal(2.0), 0, -1, "integer 2"},
    {"IntegerFromFraction", 'd', SqlValue::ofReal(1.5), 20, 2302, ""},
    {"IntegerFromFractionText", 'd', SqlValue::ofText(u("1.5")), 20, 2302, ""},
    {"IntegerFromIntegralReal", 'd', SqlValue::ofReal(2.0), 0, -1, "integer 2"},
    {"RealStaysReal", 'e', SqlValue::ofReal(2.0), 0, -1, "real 2"},
    {"RealFromText", 'e', SqlValue::ofText(u("-0.25")), 0, -1, "real -0.25"},
    {"DateFromText", 'f', SqlValue::ofText(u("2011-03-04 10:30:00")), 0, -1, "date 2455624.9375"},
    {"DateFromNoDate", 'f', SqlValue::ofText(u("no date")), 20, 2301, ""},
    {"DateKeepsNumbers", 'f', SqlValue::ofInteger(5), 0, -1, "integer 5"},
    {"BooleanFromWordFalse", 'g', SqlValue::ofText(u("false")), 0, -1, "integer 1"},
    {"BooleanFromEmptyText", 'g', SqlValue::ofText(u("")), 0, -1, "integer 0"},
    {"BooleanFromNumber", 'g', SqlValue::ofInteger(7), 0, -1, "integer 1"},
    {"BooleanFromZeroReal", 'g', SqlValue::ofReal(0.0), 0, -1, "integer 0"},
    {"TextFromDate", 'a', SqlValue::ofDate(2455624.9375), 0, -1, "text 2011-03-04"},
    {"TextFromDateWithSeconds", 'a', SqlValue::ofDate(2455624.9375 + 5.25 / 86400), 0, -1,
     "text 2011-03-04 10:30:05.250"},
    {"TextKeepsNumbers", 'a', SqlValue::ofInteger(3), 0, -1, "integer 3"},
    {"ByteArrayWrapsABlob", 'i', SqlValue::ofBlob({1, 2, 3}), 0, -1, "blob 12 7 1 2 3"},
    {"ByteArrayKeepsAByteArray", 'i', SqlValue::ofBlob({12, 7, 1, 2, 3}), 0, -1, "blob 12 7 1 2 3"},
    {"ByteArrayKeepsText", 'i', SqlValue::ofText(u("x")), 0, -1, "text x"},
    {"ObjectKeepsText", 'h', SqlValue::ofText(u("12")), 0, -1, "text 12"},
    {"NullStaysNull", 'd', SqlValue::null(), 0, -1, "null"},
};

// GoogleTest takes the returned name as part of the test's name, so the names in the table must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ColumnAffinityConversion, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(ColumnAffinityConversion, WrapsLongBlobsWithTheWideLengthForm) {
    // Long enough to leave the one-byte length that the short blobs in the table use.
    SqlValue v = SqlValue::ofBlob(std::vector<uint8_t>(300000, 9));
    ErrorDetail detail;
    ASSERT_EQ(applyColumnAffinity(v, 'i', detail), 0);
    // 300000 * 2 + 1 = 600001 takes the U29's three-byte form.
    ASSERT_EQ(v.blob.size(), 300000u + 4);
    // Seven bits go into each length byte, with the high bit set while more follow: 600001 splits
    // into 36, 79 and 65, which become 0xa4, 0xcf and 0x41. Together with the marker 12 these are
    // the four extra bytes checked above, and that check also keeps begin() + 4 inside the vector.
    EXPECT_EQ(std::vector<uint8_t>(v.blob.begin(), v.blob.begin() + 4), (std::vector<uint8_t>{12, 0xa4, 0xcf, 0x41}));
    // The recogniser has to accept the long length form too, and not just the single length byte.
    EXPECT_TRUE(isAmf3ByteArray(v.blob.data(), v.blob.size()));
}

TEST(JulianDays, AgreeWithTheEnginesDateFunctions) {
    std::vector<DateComponents> dates;
    // Nine years, four months and two days give 72 dates. Day 28 exists in every month, so
    // February needs no special case, and the remainders keep the time fields in range while
    // varying them. For 2011-03-01 they give 16:13:33.048. The early years matter because SQLite
    // counts with the Gregorian calendar even before it was introduced in 1582.
    for (int32_t year : {1, 1582, 1899, 1970, 2000, 2011, 2024, 2038, 9999})
        for (int32_t month : {1, 2, 3, 12})
            for (int32_t day : {1, 28})
                dates.push_back({year, month, day, (year * 7 + month) % 24, (day * 13) % 60, (month * 11) % 60,
                                 (year + day * 37) % 1000});
    // One string holds all the statements, so the tool starts once and answers with one line per
    // date, in the order of the vector.
    std::string sql;
    char text[200];
    for (const DateComponents& c : dates) {
        std::snprintf(text, sizeof text, "SELECT julianday('%04d-%02d-%02d %02d:%02d:%02d.%03d');", c.year, c.month,
                      c.day, c.hours, c.minutes, c.seconds, c.milliseconds);
        sql += text;
    }
    std::istringstream oracle(testing::sqliteTool(":memory:", sql));
    for (const DateComponents& c : dates) {
        double expected = 0;
        // If the tool prints an error or too few lines, the extraction fails and expected is 0, so
        // the comparison below fails rather than passing by chance.
        oracle >> expected;
        // These day numbers have seven digits before the point, which leaves eight after it in the
        // tool's output. The tolerance of 1e-7 days, about 9 milliseconds, lies just above that
        // rounding.
        double computed = julianDayOf(c);
        // The tool prints 15 significant digits.
        EXPECT_NEAR(computed, expected, 1e-7) << c.year << "-" << c.month << "-" << c.day;
        // The way back must be exact to the millisecond. Near these values a double moves in steps
        // of about 0.04 milliseconds, so the components have to be rounded; cutting off could lose
        // a whole millisecond.
        DateComponents back = julianDayComponents(computed);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.hours, c.hours);
        EXPECT_EQ(back.minutes, c.minutes);
        EXPECT_EQ(back.seconds, c.seconds);
        EXPECT_EQ(back.milliseconds, c.milliseconds);
    }
}

struct TargetCase {
    const char* name;
    const char* sql;
    std::string affinities;  // one character per parameter, '-' for none
};

class ParameterTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ParameterTargets, GiveEachParameterItsColumnsAffinity) {
    ScratchFolder folder;
    Connection db(folder.file("targets.db"));
    // The generated column g sits between n and s on purpose. An INSERT without a column list
    // skips it, so six values fill seven columns and the sixth belongs to s.
    ASSERT_EQ(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, d DATE, b BOOLEAN, x XML, n NUMBER, "
                      "g GENERATED ALWAYS AS (n + 1), s TEXT)"),
              SQLITE_OK);
    // A second database with a quoted column name makes the lookup follow the schema name and the
    // quoting, not just plain names in main.
    ASSERT_EQ(db.exec("ATTACH ':memory:' AS aux; CREATE TABLE aux.u (flag BOOLEAN, \"odd name\" DATE)"), SQLITE_OK);
    const TargetCase& k = GetParam();
    std::u16string text(k.sql, k.sql + std::char_traits<char>::length(k.sql));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare16_v2(db.db(), text.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db.db());
    // The statement is prepared and never stepped, so the tables stay empty. The length passed
    // here counts UTF-16 units and not bytes.
    std::vector<char> found = storedValueConversion(statement, text.c_str(), int32_t(text.size())).parameterAffinities;
    std::string shown;
    // Parameters are numbered from 1 and index the vector directly. A vector that is too short and
    // an entry of zero both mean no affinity, and both are shown as '-'.
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i)
        shown += size_t(i) < found.size() && found[size_t(i)] ? found[size_t(i)] : '-';
    // An EXPECT rather than an ASSERT, so that the statement is still finalized when the strings
    // differ.
    EXPECT_EQ(shown, k.affinities);
    sqlite3_finalize(statement);
}

// A parameter gets an affinity when it is by itself the value of a column. Inside an expression,
// in a SELECT, or used again in a WHERE it gets none, and neither does one that feeds two columns
// of different affinity, since a single bound value cannot suit both. The result is ordered by
// parameter number and not by position: with (n, d) VALUES (?2, ?1), parameter 1 goes to d and 2
// to n, which gives "fc". Question marks in comments and string literals do not count.
const TargetCase kTargetCases[] = {
    {"InsertByPosition", "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", "dfgAca"},
    {"InsertByName", "INSERT INTO t (b, d) VALUES (:b, :d)", "gf"},
    {"InsertSeveralRows", "insert into t(b) values (?), (?)", "gg"},
    {"InsertNumbered", "INSERT INTO t (n, d) VALUES (?2, ?1)", "fc"},
    {"ReplaceIntoQualified", "REPLACE INTO aux.u VALUES (?, ?)", "gf"},
    {"QuotedColumn", "INSERT INTO aux.u (\"odd name\") VALUES (@when)", "f"},
    {"ExpressionLeftAlone", "INSERT INTO t (n, b) VALUES (? + 1, ?)", "-g"},
    {"InsertSelectLeftAlone", "INSERT INTO t (b) SELECT ?", "-"},
    {"Update", "UPDATE t SET b = ?, d = :when WHERE id = ?", "gf-"},
    {"UpdateReusedInWhere", "UPDATE t SET b = :v WHERE b <> :v", "-"},
    {"UpdateWithExpression", "UPDATE t SET n = n + ?, b = ? WHERE id = 1", "-g"},
    {"SameParameterTwoAffinities", "INSERT INTO t (b, d) VALUES (:v, :v)", "-"},
    {"SelectLeftAlone", "SELECT * FROM t WHERE b = ?", "-"},
    {"CommentsAndStrings", "/* ? */ INSERT INTO t (s, b) VALUES ('?', ?) -- ?", "g"},
};

INSTANTIATE_TEST_SUITE_P(Statements, ParameterTargets, ::testing::ValuesIn(kTargetCases),
                         [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

struct StoredCase {
    const char* name;
    const char* before;  // run first, by the engine alone
    const char* sql;
    // 101 is SQLITE_DONE and 20 is SQLITE_MISMATCH.
    int result;        // the step's result code
    int32_t detailId;  // of a failure
    // What the stock tool then reads: SELECT * FROM t's columns as
    // typeof:quote, a row a line.
    std::string stored;
};

class StoredValues : public ::testing::TestWithParam<StoredCase> {};

// Runs a script's statement as the runtime does: prepared under the
// restrictions, then again in its converting form.
int runScriptStatement(sqlite3* db, const std::string& sql, ErrorDetail& detail) {
    std::u16string text = u(sql);
    sqlite3_stmt* statement = nullptr;
    // This call takes the length in bytes, hence the factor of two, while storedValueConversion
    // takes it in UTF-16 units.
    ScriptPrepareResult prepared = prepareScriptStatement(db, text.data(), int32_t(text.size() * 2), &statement);
    if (prepared.resultCode != SQLITE_OK)
        return prepared.resultCode;
    // Needs the prepared first form, so the statement is prepared twice whenever a converting text
    // comes back. An empty text means that the statement runs as it stands.
    StoredValueConversion conversion = storedValueConversion(statement, text.data(), int32_t(text.size()));
    if (!conversion.convertingText.empty()) {
        sqlite3_stmt* converting = nullptr;
        const std::u16string& c = conversion.convertingText;
        EXPECT_EQ(prepareScriptStatement(db, c.data(), int32_t(c.size() * 2), &converting).resultCode, SQLITE_OK)
            << sqlite3_errmsg(db) << " in " << utf8OfSql(c);
        // The first form is dropped once the second has been prepared; from here on a single
        // statement has to be finalized.
        sqlite3_finalize(statement);
        statement = converting;
    }
    int rc;
    // Runs to the end and ignores any rows, because an error in a later row shows up when that row
    // is reached.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // Read straight after the failing step, since SQLite keeps the error on the connection and
    // later calls may replace it.
    if (rc != SQLITE_DONE)
        detail = sqliteErrorDetail(db);
    sqlite3_finalize(statement);
    return rc;
}

TEST_P(StoredValues, AreConvertedForTheirColumns) {
    const StoredCase& k = GetParam();
    ScratchFolder folder;
    std::string path = folder.file("stored.db");
    {
        // The inner block closes the connection before the sqlite3 tool opens the same file.
        Connection db(path);
        ASSERT_EQ(installEngineAdditions(db.db()), SQLITE_OK);
        // The encoding has to be set before the first table exists; afterwards SQLite ignores the
        // change. The columns dd and bd have text defaults that do not fit their types as written,
        // so a default that was not converted would be visible.
        ASSERT_EQ(db.exec("PRAGMA encoding = 'UTF-16';"
                          "CREATE TABLE t (n NUMBER, i INTEGER, d DATE, b BOOLEAN, ba BYTEARRAY, s TEXT, "
                          "id INTEGER PRIMARY KEY, dd DATE DEFAULT '2011-03-04', bd BOOLEAN DEFAULT 'yes');"
                          "CREATE TABLE u (v TEXT, w TEXT); INSERT INTO u VALUES ('2011-03-04 10:30:00', 'false');"),
                  SQLITE_OK);
        // Goes through plain exec with no conversion step, which is why the rows prepared this way
        // give dd and bd as NULL.
        ASSERT_EQ(db.exec(k.before), SQLITE_OK);
        ErrorDetail detail;
        EXPECT_EQ(runScriptStatement(db.db(), k.sql, detail), k.result) << sqlite3_errmsg(db.db());
        EXPECT_EQ(detail.id, k.detailId) << detail.message;
    }
    std::string columns;
    // Builds one text per row, such as integer:12 null:NULL, with a separator before every column
    // but the first. The id is left out, as it only orders the rows.
    for (const char* c : {"n", "i", "d", "b", "ba", "s", "dd", "bd"})
        columns += std::string(columns.empty() ? "" : " || ' ' || ") + "typeof(" + c + ") || ':' || quote(" + c + ")";
    // A refused statement is expected to leave no rows, so its output is empty. The tool's error
    // output is captured as well, so a file that cannot be read would not pass as empty.
    EXPECT_EQ(testing::sqliteTool(path, "SELECT " + columns + " FROM t ORDER BY id;"), k.stored);
}

const StoredCase kStoredCases[] = {
    {"WordyTextIntoNumber", "", "INSERT INTO t (n) VALUES ('12abc')", 20, 2300, ""},
    {"NumericTextIntoNumber", "", "INSERT INTO t (n, dd, bd) VALUES ('12', NULL, NULL)", 101, -1,
     "integer:12 null:NULL null:NULL null:NULL null:NULL null:NULL null:NULL null:NULL\n"},
    {"FractionIntoInteger", "", "INSERT INTO t (i) VALUES (1.5)", 20, 2302, ""},
    {"IntegralRealIntoInteger", "", "INSERT INTO t (i, dd, bd) VALUES (4 / 2.0, NULL, NULL)", 101, -1,
     "null:NULL integer:2 null:NULL null:NULL null:NULL null:NULL null:NULL null:NULL\n"},
    {"DateTextIntoDate", "", "INSERT INTO t (d, dd, bd) VALUES ('2011-03-04 10:30:00', NULL, NULL)", 101, -1,
     "null:NULL null:NULL real:2455624.9375 null:NULL null:NULL null:NULL null:NULL null:NULL\n"},
    {"NoDateIntoDate", "", "INSERT INTO t (d) VALUES ('no date')", 20, 2301, ""},
    {"WordsIntoBoolean", "", "INSERT INTO t (b, dd, bd) VALUES ('false', NULL, NULL), ('', NULL, NULL), (7, NULL, NULL)",
     101, -1,
     "null:NULL null:NULL null:NULL integer:1 null:NULL null:NULL null:NULL null:NULL\n"
     "null:NULL null:NULL null:NULL integer:0 null:NULL null:NULL null:NULL null:NULL\n"
     "null:NULL null:NULL null:NULL integer:1 null:NULL null:NULL null:NULL null:NULL\n"},
    {"BlobIntoByteArray", "", "INSERT INTO t (ba, dd, bd) VALUES (x'0102', NULL, NULL)", 101, -1,
     "null:NULL null:NULL null:NULL null:NULL blob:X'0C050102' null:NULL null:NULL null:NULL\n"},
    {"ExpressionIntoNumber", "", "INSERT INTO t (n, dd, bd) VALUES ('1' || '2', NULL, NULL)", 101, -1,
     "integer:12 null:NULL null:NULL null:NULL null:NULL null:NULL null:NULL null:NULL\n"},
    {"WordyExpressionIntoNumber", "", "INSERT INTO t (n) VALUES ('a' || 'b')", 20, 2300, ""},
    {"AFailedRowUndoesTheStatement", "", "INSERT INTO t (n) VALUES (1), ('x')", 20, 2300, ""},
    {"InsertSelectRows", "", "INSERT INTO t (d, b, dd, bd) SELECT v, w, NULL, NULL FROM u", 101, -1,
     "null:NULL null:NULL real:2455624.9375 integer:1 null:NULL null:NULL null:NULL null:NULL\n"},
    {"InsertSelectWordyRow", "", "INSERT INTO t (n) SELECT w FROM u", 20, 2300, ""},
    {"InsertSelectAfterCommonTable", "",
     "WITH c(v) AS (SELECT 'true') INSERT INTO t (b, s, dd, bd) SELECT v, v, NULL, NULL FROM c", 101, -1,
     "null:NULL null:NULL null:NULL integer:1 null:NULL text:'true' null:NULL null:NULL\n"},
    {"DefaultsOfColumnsLeftOut", "", "INSERT INTO t (s) VALUES ('x')", 101, -1,
     "null:NULL null:NULL null:NULL null:NULL null:NULL text:'x' real:2455624.5 integer:1\n"},
    {"DefaultValues", "", "INSERT INTO t DEFAULT VALUES", 101, -1,
     "null:NULL null:NULL null:NULL null:NULL null:NULL null:NULL real:2455624.5 integer:1\n"},
    {"DefaultsBehindASelect", "", "INSERT INTO t (s) SELECT 'y'", 101, -1,
     "null:NULL null:NULL null:NULL null:NULL null:NULL text:'y' real:2455624.5 integer:1\n"},
    {"UpdateSet", "INSERT INTO t (id, dd, bd) VALUES (1, NULL, NULL)", "UPDATE t SET b = 'false', d = '2011-03-04'",
     101, -1, "null:NULL null:NULL real:2455624.5 integer:1 null:NULL null:NULL null:NULL null:NULL\n"},
    {"UpdateRowOfValues", "INSERT INTO t (id, dd, bd) VALUES (1, NULL, NULL)", "UPDATE t SET (b, n) = ('', '3')",
     101, -1, "integer:3 null:NULL null:NULL integer:0 null:NULL null:NULL null:NULL null:NULL\n"},
    {"Upsert", "INSERT INTO t (id, dd, bd) VALUES (5, NULL, NULL)",
     "INSERT INTO t (id, b) VALUES (5, 'x') ON CONFLICT (id) DO UPDATE SET b = ''", 101, -1,
     "null:NULL null:NULL null:NULL integer:0 null:NULL null:NULL null:NULL null:NULL\n"},
    {"TextStaysText", "", "INSERT INTO t (s, dd, bd) VALUES (12, NULL, NULL)", 101, -1,
     "null:NULL null:NULL null:NULL null:NULL null:NULL text:'12' null:NULL null:NULL\n"},
};

INSTANTIATE_TEST_SUITE_P(Statements, StoredValues, ::testing::ValuesIn(kStoredCases),
                         [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
