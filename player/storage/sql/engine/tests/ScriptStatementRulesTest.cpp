// What a script's SQL may not do, and the detail ids of failures: each
// statement of the table is prepared as a script's statement on a real
// database, and its result code, detail id, message and arguments are
// checked; the allowed statements prepare (and report their kind); the
// checks that follow the connection's compatibility version, each on both
// sides of its version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/storage/sql/engine/EngineConnection.h"
#include "player/storage/sql/engine/ErrorDetail.h"
#include "player/storage/sql/engine/ScriptStatementRules.h"
#include "player/storage/sql/engine/tests/SqlEngineTestSupport.h"

namespace tuvo {
namespace {

using testing::Connection;
using testing::ScratchFolder;

// One statement and what becomes of it when it is prepared and stepped once. A row for an allowed
// statement expects code 0, id -1 and no arguments.
struct RuleCase {
    const char* name;
    const char* sql;
    int resultCode;
    // -1 stands for no detail, which is what a statement that succeeds gives.
    int32_t detailId;
    const char* message;  // null: not checked
    // Compared even where message is null, so a row that skips the text must still list its
    // arguments exactly, or leave them empty when none are expected.
    std::vector<std::string> arguments;
};

// Turns each byte into one UTF-16 unit without decoding UTF-8, so it is right for ASCII only; keep
// the SQL in these tables ASCII.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The detail of a script statement's prepare: the refusal, or the engine's.
ErrorDetail prepareDetail(sqlite3* db, const std::string& sql, ScriptPrepareResult& result) {
    std::u16string text = widen(sql);
    sqlite3_stmt* statement = nullptr;
    // The length is given in bytes, two for each UTF-16 unit and without the terminator: "BEGIN"
    // is passed as 10.
    result = prepareScriptStatement(db, text.c_str(), int32_t(text.size() * 2), &statement);
    ErrorDetail detail = result.refusal;
    // A refusal by the rules wins. The engine's own error is read only when the refusal is empty,
    // as for "SELEC 1", which fails in the engine's parser.
    if (result.resultCode != SQLITE_OK && detail.empty())
        detail = sqliteErrorDetail(db);
    // Constraint failures show only when the statement runs: inserting a second id 1 prepares well
    // and fails in the step. One step is enough, as a first row already counts as success. Because
    // the statement really runs, an allowed one changes the database.
    if (statement && result.resultCode == SQLITE_OK) {
        int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // Code and detail are read before the finalize below, because the connection keeps
            // only the error of its latest call.
            result.resultCode = sqlite3_errcode(db);
            detail = sqliteErrorDetail(db);
        }
    }
    // Finalizing a null statement does nothing, so a refused or failed prepare needs no branch of
    // its own.
    sqlite3_finalize(statement);
    return detail;
}

// gtest builds a new fixture for each row, so a case that drops or alters a table cannot disturb
// the next one.
class ScriptStatementRules : public ::testing::TestWithParam<RuleCase> {
protected:
    void SetUp() override {
        db.open(folder.file("rules.db"));
        // With extended codes off, the engine reports primary codes: a primary key clash is 19 and
        // not 1555, a unique index clash 19 and not 2067. The table's expected codes rely on this.
        sqlite3_extended_result_codes(db.db(), 0);
        // AUTOINCREMENT makes the engine create sqlite_sequence, and ANALYZE creates sqlite_stat1.
        // Both must exist, so that "no such table" for them comes from the rules and not from
        // their absence. The row (1, 'a', 1) is what the two uniqueness cases clash with: one
        // repeats its id, the other its n.
        ASSERT_EQ(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n UNIQUE);"
                          "CREATE TABLE s (id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
                          "INSERT INTO t VALUES (1, 'a', 1); INSERT INTO s (v) VALUES (1); ANALYZE;"),
                  SQLITE_OK)
            << sqlite3_errmsg(db.db());
    }
    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its folder object goes.
    ScratchFolder folder;
    Connection db;
};

TEST_P(ScriptStatementRules, GivesTheResultAndDetail) {
    const RuleCase& k = GetParam();
    ScriptPrepareResult result;
    ErrorDetail detail = prepareDetail(db.db(), k.sql, result);
    EXPECT_EQ(result.resultCode, k.resultCode) << detail.message;
    EXPECT_EQ(detail.id, k.detailId) << detail.message;
    if (k.message) {
        EXPECT_EQ(detail.message, k.message);
    }
    EXPECT_EQ(detail.arguments, k.arguments);
    // Nothing a refused statement would have done happened.
    if (k.resultCode != SQLITE_OK) {
        // SetUp put exactly one row into t, so any other count means that a refused statement took
        // effect.
        EXPECT_EQ(db.query("SELECT count(*) FROM t"), "1\n");
    }
    // Autocommit still on shows that no transaction was left open, whether the statement was
    // refused or taken.
    EXPECT_EQ(sqlite3_get_autocommit(db.db()), 1);
}

// Names become part of the test names, so they must be unique and hold only letters and digits.
// Codes are 1 for an error, 19 for a constraint and 0 for success. Some statements share a detail:
// END reports COMMIT, ROLLBACK TO reports ROLLBACK and DETACH reports ATTACH. A refused table name
// is returned in the case the script wrote it. The rules put that name in quotes in their message,
// while the engine's own "no such table: missing" has none, which tells the two sources apart.
const RuleCase kRuleCases[] = {
    {"Begin", "BEGIN", 1, 2083, "BEGIN is not allowed in SQL.", {}},
    {"BeginImmediate", "begin immediate transaction", 1, 2083, "BEGIN is not allowed in SQL.", {}},
    {"Commit", "COMMIT", 1, 2084, "COMMIT is not allowed in SQL.", {}},
    {"End", "END", 1, 2084, "COMMIT is not allowed in SQL.", {}},
    {"Rollback", "ROLLBACK", 1, 2085, "ROLLBACK is not allowed in SQL.", {}},
    {"Savepoint", "SAVEPOINT x", 1, 2506, "SAVEPOINT is not allowed in SQL.", {}},
    {"Release", "RELEASE x", 1, 2507, "RELEASE is not allowed in SQL.", {}},
    {"RollbackTo", "ROLLBACK TO x", 1, 2085, "ROLLBACK is not allowed in SQL.", {}},
    {"PragmaRead", "PRAGMA cache_size", 1, 2005, "PRAGMA is not allowed in SQL.", {}},
    {"PragmaWrite", "PRAGMA user_version = 7", 1, 2005, "PRAGMA is not allowed in SQL.", {}},
    {"Attach", "ATTACH 'x.db' AS x", 1, 2053, "ATTACH is not allowed from SQL.", {}},
    {"Detach", "DETACH main", 1, 2053, "ATTACH is not allowed from SQL.", {}},
    {"Vacuum", "VACUUM", 1, 2037, "VACUUM is not allowed from SQL.", {}},
    {"VacuumAfterComment", "/* c */ -- d\n  vacuum main", 1, 2037, "VACUUM is not allowed from SQL.", {}},
    {"Analyze", "ANALYZE", 1, 2051, "ANALYZE is not allowed in SQL.", {}},
    {"VirtualTable", "CREATE VIRTUAL TABLE v USING fts5(x)", 1, 2038, "CREATE VIRTUAL TABLE is not allowed in SQL.", {}},
    {"ReadSchema", "SELECT * FROM sqlite_master", 1, 2013, "no such table: 'sqlite_master'", {"sqlite_master"}},
    {"CountSchema", "SELECT count(*) FROM SQLITE_MASTER", 1, 2013, nullptr, {"SQLITE_MASTER"}},
    {"ReadSequence", "SELECT * FROM sqlite_sequence", 1, 2013, nullptr, {"sqlite_sequence"}},
    {"DeleteStatistics", "DELETE FROM sqlite_stat1", 1, 2013, nullptr, {"sqlite_stat1"}},
    {"WriteSchema", "INSERT INTO sqlite_master VALUES ('table', 'x', 'x', 9, '')", 1, 2013, nullptr, {"sqlite_master"}},
    // What the engine itself refuses keeps its message, with its detail.
    {"SyntaxError", "SELEC 1", 1, 2003, "near \"SELEC\": syntax error", {"SELEC"}},
    {"NoSuchTable", "SELECT * FROM missing", 1, 2013, "no such table: missing", {"missing"}},
    {"NoSuchColumn", "SELECT nope FROM t", 1, 2036, "no such column: nope", {"nope"}},
    {"TableExists", "CREATE TABLE t (x)", 1, 2061, "table t already exists", {"t"}},
    {"ValuesForColumns", "INSERT INTO t VALUES (1, 2)", 1, 2100, nullptr, {"t", "3", "2"}},
    {"NoColumnNamed", "INSERT INTO t (zz) VALUES (1)", 1, 2409, nullptr, {"t", "zz"}},
    {"NoSuchFunction", "SELECT nofunc(1)", 1, 2094, nullptr, {"nofunc"}},
    {"Unrecognized", "SELECT 1 ^ 2", 1, 2209, nullptr, {"^"}},
    {"PrimaryKeyUnique", "INSERT INTO t VALUES (1, 'b', 2)", 19, 2410, nullptr, {}},
    {"IndexUnique", "INSERT INTO t VALUES (2, 'b', 1)", 19, 2413, nullptr, {}},
    {"NotNull", "INSERT INTO t VALUES (3, NULL, 3)", 19, 2411, nullptr, {"t", "name"}},
    // Allowed: statements, the schema's own writes of a definition, and a
    // table whose name only looks like the engine's.
    {"Select", "SELECT * FROM t", 0, -1, nullptr, {}},
    {"Create", "CREATE TABLE u (x)", 0, -1, nullptr, {}},
    {"CreateIndex", "CREATE INDEX ix ON t (name)", 0, -1, nullptr, {}},
    {"Drop", "DROP TABLE s", 0, -1, nullptr, {}},
    {"Alter", "ALTER TABLE t ADD COLUMN extra", 0, -1, nullptr, {}},
    {"Autoincrement", "INSERT INTO s (v) VALUES (2)", 0, -1, nullptr, {}},
    {"NotTheEnginesTable", "CREATE TABLE sqlitexmaster (x)", 0, -1, nullptr, {}},
};

// The row's name takes the place of an index in the test's name, so a failure shows as
// GivesTheResultAndDetail/Begin.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptStatementRules, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// The kind is that of the statement itself, not of what it touches on the way: INSERT with a
// SELECT is an insert although it also reads, and CREATE TABLE is not an insert although it adds a
// row to the schema table.
TEST(ScriptStatementKinds, AreTheFirstStatementActionOfTheText) {
    ScratchFolder folder;
    Connection db(folder.file("kinds.db"));
    ASSERT_EQ(db.exec("CREATE TABLE t (a, b)"), SQLITE_OK);
    struct Kind {
        const char* sql;
        int32_t kind;
    };
    // The rows share one connection and prepareDetail runs them, so order matters: DROP TABLE t
    // has to stay last, since the earlier statements use t.
    for (Kind k : {Kind{"SELECT a FROM t", kStatementKindSelect}, Kind{"INSERT INTO t VALUES (1, 2)", kStatementKindInsert},
                   Kind{"UPDATE t SET a = b + 1", kStatementKindUpdate}, Kind{"DELETE FROM t WHERE a = b", kStatementKindDelete},
                   Kind{"INSERT INTO t SELECT * FROM t", kStatementKindInsert}, Kind{"CREATE TABLE u (x)", SQLITE_CREATE_TABLE},
                   Kind{"DROP TABLE t", SQLITE_DROP_TABLE}}) {
        ScriptPrepareResult result;
        prepareDetail(db.db(), k.sql, result);
        EXPECT_EQ(result.resultCode, SQLITE_OK) << k.sql;
        EXPECT_EQ(result.statementKind, k.kind) << k.sql;
    }
}

// A plain TEST, so the fixture's SetUp does not run and the database starts empty. The
// parameterized suite of the same name is registered under the prefix Cases/, which keeps the two
// apart.
TEST(ScriptStatementRules, LeaveTheConnectionUnrestrictedForTheRuntimesOwnStatements) {
    ScratchFolder folder;
    Connection db(folder.file("own.db"));
    ScriptPrepareResult result;
    prepareDetail(db.db(), "PRAGMA user_version = 3", result);
    EXPECT_EQ(result.resultCode, 1);
    // The same text just refused as a script's now runs, so the restriction must be gone once the
    // prepare returns, also after a refusal.
    EXPECT_EQ(db.exec("PRAGMA user_version = 3"), SQLITE_OK);
    // Reading the schema table is refused to scripts too. The count is 0 because nothing was
    // created here.
    EXPECT_EQ(db.query("SELECT count(*) FROM sqlite_master"), "0\n");
}

// One statement under one compatibility version. Rows come in pairs around a limit where there is
// one, such as 199999 and 200000, or 299999 and 300000.
struct CompatibilityCase {
    const char* name;
    int32_t version;
    const char* sql;
    int resultCode;
    int32_t detailId;
    // Compared only when a detail is expected, that is when detailId is not -1.
    std::vector<std::string> arguments;
    // Run by the engine alone afterwards (when the statement was taken):
    // what it reads.
    const char* check;
    // The rows of the check's last statement as query() returns them, with a newline after each;
    // null when check is null.
    const char* checked;
};

class CompatibilityChecks : public ::testing::TestWithParam<CompatibilityCase> {};

// The version is set before the statement is prepared, and each case has its own database, so
// neither version nor schema carries over.
TEST_P(CompatibilityChecks, FollowTheVersionOfTheDatabase) {
    const CompatibilityCase& k = GetParam();
    ScratchFolder folder;
    Connection db(folder.file("compatible.db"));
    ASSERT_EQ(installEngineAdditions(db.db()), SQLITE_OK);
    setCompatibilityVersion(db.db(), k.version);
    EXPECT_EQ(compatibilityVersion(db.db()), k.version);
    // The index ux exists so that INDEXED BY ux names a real index, and a refusal can only be
    // about the clause. Table u starts empty, so a check that reads it sees only what the trigger
    // wrote.
    ASSERT_EQ(db.exec("CREATE TABLE t (a, b); CREATE TABLE u (x); CREATE INDEX ux ON u (x);"
                      "INSERT INTO t VALUES (1, 2), (3, 4);"),
              SQLITE_OK);
    ScriptPrepareResult result;
    ErrorDetail detail = prepareDetail(db.db(), k.sql, result);
    EXPECT_EQ(result.resultCode, k.resultCode) << detail.message;
    EXPECT_EQ(detail.id, k.detailId) << detail.message;
    if (k.detailId != -1) {
        EXPECT_EQ(detail.arguments, k.arguments);
    }
    if (k.check) {
        // The statements before the last run; the last one's rows.
        std::string all = k.check;
        // In "INSERT INTO t VALUES (0, 0); SELECT x FROM u" the last separator is at 27 and the
        // query starts at 29. A check therefore needs at least one statement before its query, and
        // no "; " inside the query.
        size_t last = all.rfind("; ");
        ASSERT_EQ(db.exec(all.substr(0, last)), SQLITE_OK) << sqlite3_errmsg(db.db());
        EXPECT_EQ(db.query(all.substr(last + 2)), k.checked);
    }
}

// The checks show that an accepted statement also works. For the qualified trigger, inserting (0,
// 0) into t puts 0 into u and the update makes it 1. For the index clauses, the trigger inserts 5,
// turns it into 6 and deletes only 7, so 6 remains.
const CompatibilityCase kCompatibilityCases[] = {
    {"QuotedDefaultRefusedByThisRuntime", 5100103, "CREATE TABLE d (v DEFAULT \"word\")", 1, 2404, {"v"}, nullptr,
     nullptr},
    {"QuotedDefaultInsideAnExpression", 200000, "CREATE TABLE d (k, v TEXT DEFAULT ('a' || \"b\"))", 1, 2404, {"v"},
     nullptr, nullptr},
    {"QuotedDefaultOfAnAddedColumn", 5100103, "ALTER TABLE t ADD COLUMN c DEFAULT \"word\"", 1, 2404, {"c"},
     nullptr, nullptr},
    {"QuotedDefaultIsAStringBefore", 199999, "CREATE TABLE d (v DEFAULT \"word\")", 0, -1, {},
     "INSERT INTO d DEFAULT VALUES; SELECT v FROM d", "word\n"},
    {"QualifiedTriggerTableRefused", 5100103,
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO main.u VALUES (new.a); END", 1, 2512, {}, nullptr,
     nullptr},
    {"QualifiedTriggerTableOfAnOldDatabase", 0,
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO main.u VALUES (new.a); "
     "UPDATE main.u SET x = x + 1 WHERE x = 0; END",
     0, -1, {}, "INSERT INTO t VALUES (0, 0); SELECT x FROM u", "1\n"},
    {"TriggerIndexedByRefused", 300000,
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u INDEXED BY ux SET x = 1; END", 1, 2513, {}, nullptr,
     nullptr},
    {"TriggerNotIndexedRefused", 300000,
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM u NOT INDEXED WHERE x = 1; END", 1, 2514, {}, nullptr,
     nullptr},
    {"TriggerIndexClausesOfAnOldDatabase", 299999,
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO u VALUES (5); "
     "UPDATE u INDEXED BY ux SET x = 6 WHERE x = 5; DELETE FROM main.u NOT INDEXED WHERE x = 7; END",
     0, -1, {}, "INSERT INTO t VALUES (0, 0); SELECT x FROM u", "6\n"},
    {"OnWithoutAJoinRefused", 300000, "SELECT a FROM t ON a = 1", 1, 2515, {"ON"}, nullptr, nullptr},
    {"UsingWithoutAJoinRefused", 5100103, "SELECT a FROM t AS x USING (a)", 1, 2515, {"USING"}, nullptr, nullptr},
    {"OnWithoutAJoinMeansNothingBefore", 299999, "SELECT a FROM t ON a = 1 WHERE b > 0 ORDER BY a", 0, -1, {},
     nullptr, nullptr},
    {"AJoinsOnStaysWhatItIs", 0, "SELECT t.a FROM t JOIN u ON t.a = u.x", 0, -1, {}, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Versions, CompatibilityChecks, ::testing::ValuesIn(kCompatibilityCases),
                         [](const ::testing::TestParamInfo<CompatibilityCase>& info) {
                             return std::string(info.param.name);
                         });

// The long message has the same form as the short one below, so its length alone decides that it
// gets no detail.
TEST(EngineMessageDetails, ALongMessageStaysWithoutADetail) {
    std::string token(100000, 'x');
    ErrorDetail d = detailOfEngineMessage("near \"" + token + "\": syntax error", SQLITE_ERROR);
    EXPECT_EQ(d.id, -1);
    ErrorDetail short1 = detailOfEngineMessage("near \"xy\": syntax error", SQLITE_ERROR);
    EXPECT_EQ(short1.id, 2003);
    EXPECT_EQ(short1.arguments, std::vector<std::string>{"xy"});
    ErrorDetail unknown = detailOfEngineMessage("something else entirely", SQLITE_ERROR);
    EXPECT_EQ(unknown.id, -1);
    // A message of no known form keeps its text, so a caller still has something to report without
    // an id.
    EXPECT_EQ(unknown.message, "something else entirely");
}

}  // namespace
}  // namespace tuvo
