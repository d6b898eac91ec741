// SQLConnection and SQLStatement from script on a synchronous connection:
// the file the stock sqlite3 tool reads back, values through the column
// affinities, the restrictions and errors as SqlErrors, transactions and
// savepoints, encrypted databases, attached databases, schema results, and
// a full file system.
#include <gtest/gtest.h>

#include "player/storage/files/tests/FileSizeLimit.h"
#include "player/storage/sql/tests/SqlScriptTestSupport.h"

namespace tuvo {
namespace {

using testing::Lines;

// Runs short script programs against the SQL classes and compares the lines they trace, in order,
// with the expected ones. Most programs start with a shared prelude that declares the connection
// c, a run function that executes one statement and returns its result, and a fails function that
// turns an SQLError into one line. Tests that concern the stored form close the connection and
// then look at the file itself, through a separate sqlite3 process or byte by byte. Each program
// opens its own databases, in memory or under the fixture's folder.
class SqlConnectionScript : public testing::SqlScriptHost {};

TEST_F(SqlConnectionScript, RunsStatementsOnAnInMemoryDatabase) {
    // The parameters are cleared before the SELECT, which has none: a parameter that the statement
    // does not contain is an error, as ReportsEngineFailuresWithTheirDetails shows. An in-memory
    // database opened without arguments reports a page size of 1024.
    EXPECT_EQ(script("var c:SQLConnection = new SQLConnection();\n"
                     "c.open();\n"
                     "trace(c.connected, c.pageSize);\n"
                     "var s:SQLStatement = new SQLStatement();\n"
                     "s.sqlConnection = c;\n"
                     "s.text = 'CREATE TABLE t (a INTEGER, b TEXT)';\n"
                     "s.execute();\n"
                     "s.text = 'INSERT INTO t VALUES (:a, :b)';\n"
                     "s.parameters[':a'] = 7; s.parameters[':b'] = 'seven';\n"
                     "s.execute();\n"
                     "trace(s.getResult().rowsAffected, c.lastInsertRowID);\n"
                     "s.clearParameters();\n"
                     "s.text = 'SELECT a, b FROM t';\n"
                     "s.execute();\n"
                     "var r:SQLResult = s.getResult();\n"
                     "trace(r.complete, r.data.length, r.data[0].a, r.data[0].b);\n"
                     "c.close();\n"
                     "trace(c.connected);\n"),
              (Lines{"true 1024", "1 1", "true 1 7 seven", "false"}));
}

// A program that runs one statement on the connection c with its
// parameters.
const char* const kRun =
    "var c:SQLConnection = new SQLConnection();\n"
    "function run(sql:String, params:Object = null):SQLResult {\n"
    "  var s:SQLStatement = new SQLStatement();\n"
    "  s.sqlConnection = c; s.text = sql;\n"
    "  for (var k:String in params) s.parameters[k] = params[k];\n"
    "  s.execute();\n"
    "  return s.getResult();\n"
    "}\n"
    "function fails(sql:String, params:Object = null):void {\n"
    "  try { run(sql, params); trace('no error'); }\n"
    "  catch (e:SQLError) { trace(e.errorID, e.detailID, e.detailArguments.join(','), e.operation); }\n"
    "}\n";

TEST_F(SqlConnectionScript, TheStockToolReadsTheDatabaseBack) {
    std::string db = path("stored.db");
    script(std::string(kRun) + "c.open(" + file("stored.db") +
           ", SQLMode.CREATE, true, 2048);\n"
           "run('CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BOOLEAN, d DATE, o OBJECT, ba BYTEARRAY, "
           "x XML, n NUMBER)');\n"
           "var bytes:ByteArray = new ByteArray(); bytes.writeByte(1); bytes.writeByte(2);\n"
           "run('INSERT INTO t VALUES (:i, :r, :s, :b, :d, :o, :ba, :x, :n)', {':i': 12, ':r': 2.5, ':s': 'text', "
           "':b': true, ':d': new Date(2011, 2, 4, 10, 30, 0), ':o': [1, 'two'], ':ba': bytes, ':x': <a>x</a>, "
           "':n': null});\n"
           "c.close();\n");
    EXPECT_EQ(testing::sqliteTool(db, "PRAGMA user_version; PRAGMA page_size; PRAGMA auto_vacuum; "
                                      "PRAGMA encoding; PRAGMA integrity_check;"),
              "5100103\n2048\n1\nUTF-16le\nok\n");
    // The stored class matters here and not just the value: a boolean is an integer, a date a
    // real, and an object or byte array a blob. In the second query the byte array shows its
    // header, 0C for the type and 05 for a length of two (2 * 2 + 1), then the bytes 01 and 02.
    EXPECT_EQ(testing::sqliteTool(db, "SELECT typeof(i), typeof(r), typeof(s), typeof(b), typeof(d), typeof(o), "
                                      "typeof(ba), typeof(x), typeof(n) FROM t;"),
              "integer|real|text|integer|real|blob|blob|text|null\n");
    // The date is the Julian day of its local time; the boolean 1; the XML
    // its text.
    EXPECT_EQ(testing::sqliteTool(db, "SELECT i, r, s, b, d = julianday('2011-03-04 10:30:00'), x, "
                                      "hex(ba) FROM t;"),
              "12|2.5|text|1|1|<a>x</a>|0C050102\n");
}

TEST_F(SqlConnectionScript, ReadsValuesBackByTheirColumnsAffinity) {
    // Several values go in with a type other than the one they come out with, which shows that the
    // column's declared type decides on the way back: the text '42' is read as a Number, the
    // number 17 as a String, and the text '<p/><q/>' as an XMLList of two elements. The date has
    // 250 milliseconds to show that the trip through a Julian day does not lose them. The object
    // with a nested array must come back with its structure.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "run('CREATE TABLE t (d DATE, b BOOLEAN, x XML, xl XMLLIST, n NUMBER, s STRING, o OBJECT, "
                     "ba BYTEARRAY)');\n"
                     "var bytes:ByteArray = new ByteArray(); bytes.writeUTFBytes('hi');\n"
                     "run('INSERT INTO t VALUES (:d, :b, :x, :xl, :n, :s, :o, :ba)', {':d': new Date(2011, 2, 4, 10, "
                     "30, 5, 250), ':b': false, ':x': <a><b/></a>, ':xl': '<p/><q/>', ':n': '42', ':s': 17, "
                     "':o': {k: [1, 2]}, ':ba': bytes});\n"
                     "var row:Object = run('SELECT * FROM t').data[0];\n"
                     "trace(row.d is Date, row.d.getFullYear(), row.d.getMonth(), row.d.getDate(), row.d.getHours(), "
                     "row.d.getMinutes(), row.d.getSeconds(), row.d.getMilliseconds());\n"
                     "trace(row.b is Boolean, row.b);\n"
                     "trace(row.x is XML, row.x.b.length(), row.xl is XMLList, row.xl.length());\n"
                     "trace(row.n is Number, row.n, row.s is String, row.s);\n"
                     "trace(row.o.k.join('+'), row.ba is ByteArray, row.ba.length, row.ba.readUTFBytes(2));\n"),
              (Lines{"true 2011 2 4 10 30 5 250", "true false", "true 1 true 2", "true 42 true 17",
                     "1+2 true 2 hi"}));
}

TEST_F(SqlConnectionScript, StoresParametersByTheirColumnsAffinity) {
    // In the selected row, d + 0 is an expression and no longer a column with a declared type, so
    // the plain day number 2455624.9375 arrives instead of a Date. The word 'false' is stored as
    // true, because any text that is not empty counts as true, while '' gives false. A date put
    // into the text column becomes text: the first is expected as the date alone and the second,
    // with seconds, in full. The double space in the refused lines is the empty list of detail
    // arguments.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "run('CREATE TABLE t (n NUMBER, i INTEGER, d DATE, b BOOLEAN, s TEXT)');\n"
                     "fails('INSERT INTO t (n) VALUES (?)', {0: '12abc'});\n"
                     "fails('INSERT INTO t (i) VALUES (?)', {0: 1.5});\n"
                     "fails('INSERT INTO t (d) VALUES (?)', {0: 'no date'});\n"
                     "run('INSERT INTO t VALUES (?, ?, ?, ?, ?)', {0: '12', 1: 2.0, 2: '2011-03-04 10:30:00', "
                     "3: 'false', 4: new Date(2011, 2, 4, 10, 30)});\n"
                     "run('INSERT INTO t (b, s) VALUES (:b, :s)', {':b': '', ':s': new Date(2011, 2, 4, 10, 30, 5, "
                     "250)});\n"
                     "var r:Array = run('SELECT typeof(n), n, typeof(i), i, typeof(d), d + 0 AS jd, b, s FROM t').data;\n"
                     "for each (var o:Object in r) trace(o['typeof(n)'], o.n, o['typeof(i)'], o.i, o['typeof(d)'], "
                     "o.jd, o.b, o.s);\n"),
              (Lines{"3132 2300  execute", "3132 2302  execute", "3132 2301  execute",
                     "integer 12 integer 2 real 2455624.9375 true 2011-03-04",
                     "null null null null null null false 2011-03-04 10:30:05.250"}));
}

TEST_F(SqlConnectionScript, AStatementRunsAgainAfterAParameterFailedAndFromItsOwnResult) {
    // A class that writes itself but has no alias cannot be serialized, so execute throws 2004
    // before anything is stored. The statement must then be idle again, or the next execute would
    // be refused. Later the statement is run again from its own result listener; the counter
    // limits this to one repeat, since each run would otherwise start the next. The outer row is
    // already stored when the listener runs, hence the order "outer inner". The table then holds
    // three rows, and both runs of the query give all three.
    EXPECT_EQ(script(std::string(kRun) +
                     "import zarvel.utils.*;\n"
                     "class NoAlias implements IExternalizable {\n"
                     "  public function writeExternal(output:IDataOutput):void {}\n"
                     "  public function readExternal(input:IDataInput):void {}\n"
                     "}\n"
                     "c.open();\n"
                     "run('CREATE TABLE t (o OBJECT)');\n"
                     "var s:SQLStatement = new SQLStatement(); s.sqlConnection = c;\n"
                     "s.text = 'INSERT INTO t VALUES (:o)';\n"
                     "s.parameters[':o'] = new NoAlias();\n"
                     "try { s.execute(); trace('stored'); } catch (e:Error) { trace('refused', e.errorID, s.executing); }\n"
                     "s.parameters[':o'] = [1, 2]; s.execute(); trace(s.getResult().rowsAffected);\n"
                     "var runs:int = 0;\n"
                     "s.addEventListener('result', function(e:SQLEvent):void {\n"
                     "  if (++runs == 1) { s.parameters[':o'] = 'inner'; s.execute(); }\n"
                     "});\n"
                     "s.parameters[':o'] = 'outer'; s.execute();\n"
                     "trace(runs, run('SELECT o FROM t').data.map(function(r:Object, ...rest):String { return String(r.o); }).join(' '));\n"
                     // A query run again from its own result: each result keeps
                     // its own rows.
                     "var q:SQLStatement = new SQLStatement(); q.sqlConnection = c; q.text = 'SELECT o FROM t';\n"
                     "var queries:int = 0;\n"
                     "q.addEventListener('result', function(e:SQLEvent):void { if (++queries == 1) q.execute(); });\n"
                     "q.execute();\n"
                     "trace(queries, q.getResult().data.length, q.getResult().data.length);\n"),
              (Lines{"refused 2004 false", "1", "2 1,2 outer inner", "2 3 3"}));
}

TEST_F(SqlConnectionScript, AStatementRunAgainAfterTheTableChangedConvertsForItsNewColumns) {
    // The text of the statement does not change between the two runs, but the column does: first
    // TEXT, then BOOLEAN. A conversion worked out once and kept with the text would store the word
    // 'false' as it is. The expected integer, read back as true, shows that the new column's type
    // was used.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "run('CREATE TABLE t (v TEXT)');\n"
                     "var s:SQLStatement = new SQLStatement(); s.sqlConnection = c;\n"
                     "s.text = 'INSERT INTO t VALUES (\\'false\\')'; s.execute();\n"
                     "run('DROP TABLE t'); run('CREATE TABLE t (v BOOLEAN)');\n"
                     "s.execute();\n"
                     "var r:Object = run('SELECT typeof(v) AS type, v FROM t').data[0];\n"
                     "trace(r.type, r.v);\n"),
              (Lines{"integer true"}));
}

TEST_F(SqlConnectionScript, ScriptSqlMayNotRunTheRuntimesOwnOperations) {
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "fails('PRAGMA cache_size');\n"
                     "fails('ATTACH \\'x.db\\' AS x');\n"
                     "fails('VACUUM');\n"
                     "fails('BEGIN');\n"
                     "fails('ROLLBACK TO x');\n"
                     "fails('RELEASE x');\n"
                     "fails('SELECT * FROM sqlite_master');\n"
                     "trace(c.cacheSize > 0);\n"),
              (Lines{"3115 2005  execute", "3115 2053  execute", "3115 2037  execute", "3115 2083  execute",
                     "3115 2085  execute", "3115 2507  execute", "3115 2013 sqlite_master execute", "true"}));
}

TEST_F(SqlConnectionScript, ReportsEngineFailuresWithTheirDetails) {
    // Positions of unnamed parameters count from 0, so index 1 does not exist in a statement with
    // a single question mark. Names include their prefix: 'a' does not stand for ':a'. When
    // parameters are missing, the arguments are the number needed, the number given and then the
    // names, so "2,0,:a,:b" means two needed and none given. A NOT NULL failure names the table
    // and the column, while a duplicate key has no arguments. The last three lines fix the texts
    // an error shows.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "run('CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)');\n"
                     "run('INSERT INTO t VALUES (1, \\'a\\')');\n"
                     "fails('INSERT INTO t VALUES (1, \\'b\\')');\n"
                     "fails('INSERT INTO t VALUES (2, NULL)');\n"
                     "fails('SELEC 1');\n"
                     "fails('SELECT * FROM missing');\n"
                     "fails('SELECT ?', {1: 5});\n"
                     "fails('SELECT :a', {a: 5});\n"
                     "fails('SELECT :a, :b');\n"
                     "try { run('SELECT * FROM missing'); } catch (e:SQLError) { trace(e.message); trace(e.details); "
                     "trace(e); }\n"),
              (Lines{"3131 2410  execute", "3131 2411 t,v execute", "3115 2003 SELEC execute",
                     "3115 2013 missing execute", "3137 2090 1 execute", "3115 1003 a execute",
                     "3115 1004 2,0,:a,:b execute", "Error #3115", "no such table: missing",
                     "SQLError: 'Error #3115', details:'no such table: missing', operation:'execute', "
                     "detailID:'2013'"}));
}

TEST_F(SqlConnectionScript, ChecksArgumentsAndStates) {
    // The expected numbers follow the calls one by one, so a new check has to be added at the same
    // place in both lists. Some calls depend on the state left by earlier ones: s first lacks a
    // text, then a connection. 1001 is refused as an argument with 3139, while 1000 passes that
    // check and fails in the engine with 3125. A key of 15 bytes is refused for its length, and a
    // key of 16 is refused too when there is no file. Asking for one row leaves the statement
    // executing, which is what makes changing its text an error until cancel.
    EXPECT_EQ(script("function err(f:Function):void { try { f(); trace('no error'); } catch (e:Error) { "
                     "trace(e.errorID); } }\n"
                     "var c:SQLConnection = new SQLConnection();\n"
                     "var s:SQLStatement = new SQLStatement();\n"
                     "err(function():void { c.begin(); });\n"
                     "err(function():void { c.open(null, 'nonsense'); });\n"
                     "err(function():void { c.open(null, SQLMode.CREATE, false, 1001); });\n"
                     "err(function():void { c.open(null, SQLMode.READ, false, 2048); });\n"
                     "err(function():void { c.open({}, SQLMode.CREATE); });\n"
                     "var k:ByteArray = new ByteArray(); k.length = 15;\n"
                     "err(function():void { c.open(" +
                     file("a.db") +
                     ", SQLMode.CREATE, false, 1024, k); });\n"
                     "k.length = 16;\n"
                     "err(function():void { c.open(null, SQLMode.CREATE, false, 1024, k); });\n"
                     "err(function():void { s.execute(); });\n"
                     "s.text = 'SELECT 1';\n"
                     "err(function():void { s.execute(); });\n"
                     "c.open();\n"
                     "err(function():void { c.open(); });\n"
                     "err(function():void { c.commit(); });\n"
                     "err(function():void { c.begin(''); });\n"
                     "err(function():void { c.attach(''); });\n"
                     "err(function():void { c.loadSchema(Object); });\n"
                     "err(function():void { c.reencrypt(null); });\n"
                     "err(function():void { s.next(); });\n"
                     "s.sqlConnection = c;\n"
                     "s.execute(1);\n"
                     "err(function():void { s.text = 'SELECT 2'; });\n"
                     "s.cancel();\n"
                     "c.close();\n"
                     "err(function():void { s.execute(); });\n"
                     "trace(c.lastInsertRowID, c.columnNameStyle);\n"
                     // A multiple of 8 the engine does not take (not a power of two).
                     "try { c.open(null, SQLMode.CREATE, false, 1000); } catch (e:SQLError) { trace(e.errorID, "
                     "e.detailID, c.connected); }\n"),
              (Lines{"3104", "3114", "3139", "3139", "3113", "3140", "3141", "3108", "3109", "3101", "3105", "3112",
                     "3102", "3111", "2007", "3107", "3106", "3104", "0 default", "3125 1006 false"}));
}

TEST_F(SqlConnectionScript, TransactionsAndSavepoints) {
    // Row 2 is inserted after the unnamed savepoint and goes away with the rollback to it, while
    // rows 1 and 3 are committed. The odd savepoint name holds a quote, a semicolon and a second
    // statement; it has to reach the engine as one quoted name, the same in both calls, or the
    // release would not find it. In the second transaction the rollback brings both deleted rows
    // back, so the count is 2.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "run('CREATE TABLE t (a)');\n"
                     "c.begin();\n"
                     "trace(c.inTransaction);\n"
                     "run('INSERT INTO t VALUES (1)');\n"
                     "c.setSavepoint();\n"
                     "run('INSERT INTO t VALUES (2)');\n"
                     "c.rollbackToSavepoint();\n"
                     "c.setSavepoint('odd \"name\"; ATTACH \\'x.db\\' AS x; --');\n"
                     "run('INSERT INTO t VALUES (3)');\n"
                     "c.releaseSavepoint('odd \"name\"; ATTACH \\'x.db\\' AS x; --');\n"
                     "c.commit();\n"
                     "trace(c.inTransaction, run('SELECT group_concat(a) AS g FROM t').data[0].g);\n"
                     "c.begin(SQLTransactionLockType.IMMEDIATE);\n"
                     "run('DELETE FROM t');\n"
                     "c.rollback();\n"
                     "trace(run('SELECT count(*) AS n FROM t').data[0].n);\n"
                     "c.close();\n"),
              (Lines{"true", "false 1,3", "2"}));
}

TEST_F(SqlConnectionScript, ClosingInsideATransactionRollsItBack) {
    // The first row is stored outside any transaction and the second inside one that is never
    // committed. Closing must not fail and must not commit.
    script(std::string(kRun) + "c.open(" + file("t.db") +
           ");\n"
           "run('CREATE TABLE t (a)'); run('INSERT INTO t VALUES (1)');\n"
           "c.begin(); run('INSERT INTO t VALUES (2)'); c.close();\n");
    // Counted from outside after the close: the first row alone is left.
    EXPECT_EQ(testing::sqliteTool(path("t.db"), "SELECT count(*) FROM t;"), "1\n");
}

TEST_F(SqlConnectionScript, EncryptedDatabasesOpenOnlyWithTheirKey) {
    // key(b) gives 16 rising bytes, so different arguments give different keys. tryOpen uses the
    // update mode, which does not create a file, and runs a query as well, so "open 1" means that
    // the contents could be read and not merely that a connection was made.
    std::string keys =
        "function key(b:int):ByteArray { var k:ByteArray = new ByteArray(); for (var i:int = 0; i < 16; i++) "
        "k.writeByte(b + i); return k; }\n"
        "function tryOpen(k:ByteArray):void { var d:SQLConnection = new SQLConnection(); try { d.open(" +
        file("secret.db") +
        ", SQLMode.UPDATE, false, 1024, k); var s:SQLStatement = new SQLStatement(); s.sqlConnection = d; "
        "s.text = 'SELECT count(*) AS n FROM t'; s.execute(); trace('open', s.getResult().data[0].n); d.close(); } "
        "catch (e:SQLError) { trace(e.errorID, e.detailID); } }\n";
    // A wrong key and a missing key give the same error, 3138. After the change to key 3, the old
    // key is refused in that same way and the row is still there. A database created without a key
    // can neither be given one later (3143) nor be opened with one (3125 with detail 1011), and
    // after such a failed open the connection stays closed.
    EXPECT_EQ(script(std::string(kRun) + keys + "c.open(" + file("secret.db") +
                     ", SQLMode.CREATE, false, 1024, key(1));\n"
                     "run('CREATE TABLE t (a)'); run('INSERT INTO t VALUES (1)'); c.close();\n"
                     "tryOpen(key(1)); tryOpen(key(2)); tryOpen(null);\n"
                     "c.open(" +
                     file("secret.db") +
                     ", SQLMode.UPDATE, false, 1024, key(1));\n"
                     "c.reencrypt(key(3)); c.close();\n"
                     "tryOpen(key(1)); tryOpen(key(3));\n"
                     "c.open(" +
                     file("plain.db") +
                     "); run('CREATE TABLE p (a)');\n"
                     "try { c.reencrypt(key(4)); } catch (e:SQLError) { trace(e.errorID, e.operation); }\n"
                     "c.close();\n"
                     "try { c.open(" +
                     file("plain.db") +
                     ", SQLMode.UPDATE, false, 1024, key(4)); } catch (e:SQLError) { trace(e.errorID, e.detailID, "
                     "c.connected); }\n"),
              (Lines{"open 1", "3138 -1", "3138 -1", "3138 -1", "open 1", "3143 reencrypt", "3125 1011 false"}));
    std::vector<uint8_t> bytes = testing::fileBytes(path("secret.db"));
    // Makes sure that the byte read next exists.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes[20], 32);  // reserved bytes, in plain text
}

TEST_F(SqlConnectionScript, AttachedDatabasesAreQueriedTogether) {
    // Attached databases share the main database's text encoding (UTF-16).
    std::string other = path("other.db");
    // The SQL goes to the tool inside double quotes on a shell command line, so it has to use
    // single quotes itself.
    testing::sqliteTool(other, "PRAGMA encoding = 'UTF-16'; CREATE TABLE o (v); INSERT INTO o VALUES ('there');");
    // The database name contains quotes: script passes it as it is, and in SQL each quote is
    // doubled inside the quoted name. After the detach the table o can no longer be found. A file
    // without encryption is refused when attached with a key. The sealed file does not exist
    // before its first attach; it is then detached and attached again, so the last line reads the
    // value from the file and not from the earlier session.
    EXPECT_EQ(script(std::string(kRun) +
                     "function key():ByteArray { var k:ByteArray = new ByteArray(); k.length = 16; return k; }\n"
                     "c.open();\n"
                     "c.attach('other \"one\"', " +
                     file("other.db") +
                     ");\n"
                     "trace(run('SELECT v FROM \"other \"\"one\"\"\".o').data[0].v);\n"
                     "c.detach('other \"one\"');\n"
                     "fails('SELECT v FROM o');\n"
                     "try { c.attach('k', " +
                     file("other.db") +
                     ", null, key()); } catch (e:SQLError) { trace(e.errorID, e.detailID, e.operation); }\n"
                     "c.attach('sealed', " +
                     file("sealed.db") +
                     ", null, key());\n"
                     "run('CREATE TABLE sealed.s (v TEXT)'); run('INSERT INTO sealed.s VALUES (\\'hidden\\')');\n"
                     "c.detach('sealed');\n"
                     "c.attach('sealed', " +
                     file("sealed.db") +
                     ", null, key());\n"
                     "trace(run('SELECT v FROM sealed.s').data[0].v);\n"),
              (Lines{"there", "3115 2013 o execute", "3125 1011 attach", "hidden"}));
    // The attached file still holds its single table, so neither the tables made elsewhere nor the
    // refused attach with a key left anything in it.
    EXPECT_EQ(testing::sqliteTool(other, "SELECT count(*) FROM sqlite_master;"), "1\n");
    std::vector<uint8_t> sealed = testing::fileBytes(path("sealed.db"));
    ASSERT_GE(sealed.size(), 24u);
    // The reserved bytes per page show that an attached file gets the same layout as an encrypted
    // main database.
    EXPECT_EQ(sealed[20], 32);
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), std::begin("hidden"), std::end("hidden") - 1), sealed.end());
}

TEST_F(SqlConnectionScript, SchemaResultsListTheCatalogue) {
    // AUTOINCREMENT makes SQLite keep a table of its own, sqlite_sequence, which must not be
    // listed; mysqlite2 must be, although its name contains "sqlite". That leaves two tables. The
    // second getSchemaResult on the same line gives null, because the first one took the result. A
    // column without a type has null as its data type. The columns of a view are reported without
    // type, and the NOT NULL and the collation of name do not carry over to them. An unknown
    // database is reported with its name, the kind of object asked for and the database that
    // exists.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "run('CREATE TABLE t1 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE, "
                     "v)');\n"
                     "run('CREATE TABLE mysqlite2 (x)');\n"
                     "run('CREATE INDEX ix ON t1 (name)');\n"
                     "run('CREATE VIEW w AS SELECT id, name FROM t1');\n"
                     "run('CREATE TRIGGER tr AFTER INSERT ON t1 BEGIN SELECT 1; END');\n"
                     "run('INSERT INTO t1 (name) VALUES (\\'a\\')');\n"
                     "c.loadSchema();\n"
                     "var r:SQLSchemaResult = c.getSchemaResult();\n"
                     "trace(r.tables.length, r.views.length, r.indices.length, r.triggers.length, c.getSchemaResult());\n"
                     "var t:SQLTableSchema = r.tables[0];\n"
                     "trace(t.name, t.database, t.columns.length);\n"
                     "for each (var col:SQLColumnSchema in t.columns) trace(col.name, col.dataType, col.primaryKey, "
                     "col.allowNull, col.autoIncrement, col.defaultCollationType);\n"
                     "trace(r.indices[0].name, r.indices[0].table, r.triggers[0].table);\n"
                     "for each (var vc:SQLColumnSchema in r.views[0].columns) trace(vc.name, vc.dataType, vc.allowNull, "
                     "vc.defaultCollationType);\n"
                     "try { c.loadSchema(SQLTableSchema, 'x'); } catch (e:SQLError) { trace(e.errorID, e.detailID, "
                     "e.detailArguments.join(','), e.operation); }\n"),
              (Lines{"2 1 1 1 null", "t1 main 3", "id INTEGER true true true binary",
                     "name TEXT false false false noCase", "v null false true false binary", "ix t1 t1",
                     "id null true binary", "name null true binary", "3115 1007 x,table,main schema"}));
}

TEST_F(SqlConnectionScript, PagesOfRowsWithNextAndItemClasses) {
    // Five rows fetched two at a time give pages of 2, 2 and 1; only the last is complete, and its
    // one row holds 5. Three calls of getResult empty the statement, so a fourth gives null. With
    // long names the column t.a becomes t_a, while an expression, which belongs to no table, keeps
    // its own text as its name. The last execute asks for one row and so leaves the statement open
    // until cancel, after which it is neither executing nor prepared.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "run('CREATE TABLE t (a)');\n"
                     "for (var i:int = 1; i <= 5; i++) run('INSERT INTO t VALUES (' + i + ')');\n"
                     "var s:SQLStatement = new SQLStatement(); s.sqlConnection = c;\n"
                     "s.text = 'SELECT t.a, a * 10 FROM t';\n"
                     "s.execute(2);\n"
                     "s.next(2);\n"
                     "s.next(2);\n"
                     // The latest result comes first.
                     "var third:SQLResult = s.getResult(), second:SQLResult = s.getResult(), first:SQLResult = "
                     "s.getResult();\n"
                     "trace(first.complete, first.data.length, second.complete, third.complete, third.data[0].a);\n"
                     "trace(first.data[0]['a * 10'], s.getResult());\n"
                     "c.columnNameStyle = SQLColumnNameStyle.LONG;\n"
                     "s.execute();\n"
                     "var names:Array = []; for (var k:String in s.getResult().data[0]) names.push(k);\n"
                     "trace(names.sort().join(','));\n"
                     "s.itemClass = Array;\n"
                     "s.execute(1);\n"
                     "trace(s.getResult().data[0] is Array, s.itemClass == Array);\n"
                     "s.cancel();\n"
                     "trace(s.executing, s.prepared);\n"),
              (Lines{"false 2 false true 5", "10 null", "a * 10,t_a", "true true", "false false"}));
}

TEST_F(SqlConnectionScript, TheCacheSizeIsToldInPages) {
    // The engine's default (2000 KiB) in pages of 1024 bytes; a keyed
    // database keeps 16 MiB of decrypted pages.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open(); trace(c.cacheSize); c.cacheSize = 500; trace(c.cacheSize); c.close();\n"
                     "var key:ByteArray = new ByteArray(); key.length = 16;\n"
                     "c.open(" +
                     file("cache.db") + ", SQLMode.CREATE, false, 4096, key); trace(c.cacheSize, c.pageSize);\n"),
              (Lines{"2000", "500", "4096 4096"}));
}

TEST_F(SqlConnectionScript, RowChangesAreReportedOnceTheStatementHasStepped) {
    // The events come after the engine is done with the statement, so that
    // a listener may use the connection.
    EXPECT_EQ(script(std::string(kRun) +
                     "c.open();\n"
                     "run('CREATE TABLE t (a)');\n"
                     "c.addEventListener(SQLUpdateEvent.INSERT, function(e:SQLUpdateEvent):void {\n"
                     "  trace(e.type, e.table, e.rowID, run('SELECT count(*) AS n FROM t').data[0].n); });\n"
                     "var s:SQLStatement = new SQLStatement(); s.sqlConnection = c;\n"
                     "s.text = 'INSERT INTO t VALUES (1), (2)';\n"
                     "s.addEventListener(SQLEvent.RESULT, function(e:SQLEvent):void { trace('result'); });\n"
                     "s.execute();\n"),
              (Lines{"insert t 1 2", "insert t 2 2", "result"}));
}

TEST_F(SqlConnectionScript, AStatementMovedToAnotherConnectionRunsThere) {
    // Each in-memory database is separate, so each needs its own table t. Between the last two
    // runs only the connection changes and the text stays the same. A prepared form kept from the
    // first connection would count its row again and give 1; the expected 0 shows that the
    // statement was prepared anew on the second.
    EXPECT_EQ(script("function open():SQLConnection { var c:SQLConnection = new SQLConnection(); c.open(); "
                     "return c; }\n"
                     "var one:SQLConnection = open(), two:SQLConnection = open();\n"
                     "var s:SQLStatement = new SQLStatement();\n"
                     "for each (var c:SQLConnection in [one, two]) { s.sqlConnection = c; s.text = 'CREATE TABLE t (a)'; "
                     "s.execute(); }\n"
                     "s.sqlConnection = one; s.text = 'INSERT INTO t VALUES (1)'; s.execute();\n"
                     "s.text = 'SELECT count(*) AS n FROM t'; s.execute(); trace('one', s.getResult().data[0].n);\n"
                     "s.sqlConnection = two; s.execute(); trace('two', s.getResult().data[0].n);\n"),
              (Lines{"one 1", "two 0"}));
}

TEST_F(SqlConnectionScript, AFullFileSystemFailsCleanlyAndKeepsTheLastCommit) {
    // Declared outside the block so that the comparison and the tool below run after the limit
    // object is gone.
    Lines lines;
    {
        // Room for the table and its first row, not for the transaction.
        testing::FileSizeLimit limit(16 * 1024);
        // Two hundred blobs of 1000 bytes come to about 200 kilobytes, far beyond the 16 allowed,
        // yet they fit into the page cache. The test accepts either of two error numbers for the
        // failure. A failed commit may or may not leave the transaction open, so the script asks
        // before it rolls back. The count of 1 afterwards shows that the connection can still be
        // used.
        lines = script(std::string(kRun) + "c.open(" + file("full.db") +
                       ");\n"
                       "run('CREATE TABLE t (v BLOB)');\n"
                       "run('INSERT INTO t VALUES (\\'kept\\')');\n"
                       "c.begin();\n"
                       "try { for (var i:int = 0; i < 200; i++) run('INSERT INTO t VALUES (zeroblob(1000))'); "
                       "c.commit(); trace('committed'); }\n"
                       "catch (e:SQLError) { trace('failed', e.errorID == 3124 || e.errorID == 3128, e.operation); }\n"
                       "if (c.inTransaction) c.rollback();\n"
                       "trace(run('SELECT count(*) AS n FROM t').data[0].n);\n"
                       "c.close();\n");
    }
    // The rows wait in the cache: the commit is what fails.
    EXPECT_EQ(lines, (Lines{"failed true commit", "1"}));
    // The file must be whole as seen from outside, and must hold the row stored before the
    // transaction.
    EXPECT_EQ(testing::sqliteTool(path("full.db"), "PRAGMA integrity_check; SELECT v FROM t;"), "ok\nkept\n");
}

}  // namespace
}  // namespace tuvo
