// Asynchronous connections from script: the commands run on the
// connection's worker thread and their events reach script on the main
// thread in the order the commands were submitted; a cancel reports once,
// after what was queued before it, and stops the statements it finds
// stepping; errors arrive as events, responder calls or the unhandled
// report; row changes arrive as update events before the result. Nothing
// here waits on the clock: the pump waits for the worker's posts.
#include <gtest/gtest.h>

#include "player/storage/sql/tests/SqlScriptTestSupport.h"

namespace tuvo {
namespace {

using testing::Lines;

// Listeners that trace the events of a connection or statement, named; the
// connection c is watched, and traces "done" when it closes. The kinds
// watched are all of them unless a program gives its own.
std::string watching(const std::string& kinds = "'open', 'close', 'begin', 'commit', 'rollback', 'result', "
                                                "'cancel', 'schema', 'attach', 'reencrypt', 'error', 'insert', "
                                                "'update', 'delete'") {
    // Returns the opening part of a script, to which a test adds its own commands. The "done"
    // listener is added after watch(c, 'c'), so it runs after the traced "c close" and marks the
    // end for pumpUntil. The result listener takes the result out of the statement with getResult,
    // so a statement made by statement() has no result left for a listener added later. Statements
    // that return no rows trace no row count.
    return "var c:SQLConnection = new SQLConnection();\n"
           "var kinds:Array = [" +
           kinds +
           "];\n"
           "function watch(d:EventDispatcher, name:String):void {\n"
           "  for each (var t:String in kinds)\n"
           "    d.addEventListener(t, function(e:Event):void {\n"
           "      var r:SQLResult = e.target is SQLStatement && e.type == 'result' ? "
           "SQLStatement(e.target).getResult() : null;\n"
           "      var u:SQLUpdateEvent = e as SQLUpdateEvent;\n"
           "      var x:SQLErrorEvent = e as SQLErrorEvent;\n"
           "      trace(name + ' ' + e.type + (r && r.data ? ' rows ' + r.data.length : '') +\n"
           "            (u ? ' ' + u.table + ' ' + u.rowID : '') +\n"
           "            (x ? ' ' + x.error.errorID + ' ' + x.error.detailID + ' ' + x.error.operation : ''));\n"
           "    });\n"
           "}\n"
           "function statement(sql:String, name:String):SQLStatement {\n"
           "  var s:SQLStatement = new SQLStatement(); s.sqlConnection = c; s.text = sql; watch(s, name); return s;\n"
           "}\n"
           "watch(c, 'c');\n"
           "c.addEventListener('close', function(e:Event):void { trace('done'); });\n";
}

class SqlAsyncScript : public testing::SqlScriptHost {};

TEST_F(SqlAsyncScript, ThreadEventsArriveInTheOrderOfTheCommands) {
    // All commands are submitted in one go from the open listener, without waiting for each other,
    // so their order in the trace comes from the queue and not from the script. The transaction's
    // begin and commit are queued in the same way.
    script(watching() +
           "c.addEventListener('open', function(e:Event):void {\n"
           "  statement('CREATE TABLE t (a)', 's1').execute();\n"
           "  statement('INSERT INTO t VALUES (1)', 's2').execute();\n"
           "  c.begin();\n"
           "  statement('INSERT INTO t VALUES (2)', 's3').execute();\n"
           "  c.commit();\n"
           "  statement('SELECT a FROM t', 's4').execute();\n"
           "  c.close();\n"
           "});\n"
           "c.openAsync(" +
           file("async.db") + ");\n"
                              "trace('opening', c.connected);\n");
    // The "opening" line is traced while the script itself runs and is not part of what the pump
    // returns. The row event of an insert comes before the result of its statement, and the last
    // query sees both rows, the one from before the transaction and the one from inside it.
    EXPECT_EQ(pumpUntil("done"), (Lines{"c open", "s1 result", "c insert t 1", "s2 result", "c begin", "c insert t 2",
                                        "s3 result", "c commit", "s4 result rows 2", "c close", "done"}));
    // The close event has arrived by now, so the file can be read from outside.
    EXPECT_EQ(testing::sqliteTool(path("async.db"), "SELECT group_concat(a) FROM t;"), "1,2\n");
}

TEST_F(SqlAsyncScript, ThreadACancelReportsOnceAfterTheQueuedCommands) {
    // The two cancels in a row give one "c cancel" in the trace. The first statement counts
    // upwards without a limit, so the test can finish only if the cancel stops it.
    script(watching() +
           "c.addEventListener('open', function(e:Event):void {\n"
           // It ends only by the cancel.
           "  statement('WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n', "
           "'s1').execute();\n"
           "  c.cancel(); c.cancel();\n"
           "  statement('SELECT 1 AS one', 's2').execute();\n"
           "  c.close();\n"
           "});\n"
           "c.openAsync();\n");
    // The statement queued before the cancel stops (an abort, 3118); the
    // one queued after it runs as usual.
    EXPECT_EQ(pumpUntil("done"), (Lines{"c open", "s1 error 3118 -1 execute", "c cancel", "s2 result rows 1",
                                        "c close", "done"}));
}

TEST_F(SqlAsyncScript, ThreadACancelStopsAStatementThatSteps) {
    // The responder takes the place of the event: "responder cancel" appears and "c cancel" does
    // not, although c is watched for it. The connection is closed from inside the responder, so
    // the close is submitted after the cancel has been reported.
    script(watching() +
           "c.addEventListener('open', function(e:Event):void {\n"
           "  var s:SQLStatement = statement('WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
           "SELECT x FROM n', 'long');\n"
           "  s.execute();\n"
           "  c.cancel(new Responder(function(e:SQLEvent):void { trace('responder ' + e.type); c.close(); }));\n"
           "});\n"
           "c.openAsync();\n");
    EXPECT_EQ(pumpUntil("done"), (Lines{"c open", "long error 3118 -1 execute", "responder cancel", "c close", "done"}));
}

TEST_F(SqlAsyncScript, ThreadRowsComeInPagesWithTheirValues) {
    // The shorter list of kinds keeps a hundred insert events out of the trace. The query does not
    // use statement(), because the listener added there would take the result before this one
    // could read it. Row k + 1 holds 1000 times the letter x followed by its number, so row 100
    // has a text of 1003 characters, and the whole result is over 100 kilobytes. The day number
    // 2455624.9375 is 10:30 on the 4th, which getDate() confirms.
    script(watching("'open', 'close', 'result', 'error'") +
           "c.addEventListener('open', function(e:Event):void {\n"
           "  statement('CREATE TABLE t (i INTEGER, s TEXT, d DATE)', 'create').execute();\n"
           "  var fill:SQLStatement = statement('INSERT INTO t WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + "
           "1 FROM n WHERE x < 100) SELECT x, printf(\\'%.1000c\\', \\'x\\') || x, 2455624.9375 FROM n', 'fill');\n"
           "  fill.execute();\n"
           "  var s:SQLStatement = new SQLStatement(); s.sqlConnection = c; s.text = 'SELECT * FROM t ORDER BY i';\n"
           "  s.addEventListener('result', function(e:Event):void {\n"
           "    var rows:Array = s.getResult().data, ok:Boolean = rows.length == 100;\n"
           "    for (var k:int = 0; ok && k < rows.length; k++) ok = rows[k].i == k + 1 && rows[k].s.length == 1000 + "
           "String(k + 1).length && rows[k].d.getDate() == 4;\n"
           "    trace('rows', rows.length, ok); c.close();\n"
           "  });\n"
           "  s.execute();\n"
           "});\n"
           "c.openAsync();\n");
    EXPECT_EQ(pumpUntil("done"),
              (Lines{"c open", "create result", "fill result", "rows 100 true", "c close", "done"}));
}

TEST_F(SqlAsyncScript, ThreadErrorsReachListenersRespondersOrTheUnhandledReport) {
    // The same failing query goes three ways: to a listener on the statement, to the status
    // function of a responder whose result function is null, and, where neither exists, to the
    // unhandled report. The connection is watched for errors too, yet no "c error" is expected: a
    // statement's failure is not repeated on its connection.
    script(watching() +
           "c.addEventListener('open', function(e:Event):void {\n"
           "  statement('SELECT * FROM missing', 'heard').execute();\n"
           "  var s:SQLStatement = new SQLStatement(); s.sqlConnection = c; s.text = 'SELECT * FROM missing';\n"
           "  s.execute(-1, new Responder(null, function(x:SQLError):void { trace('status', x.errorID, x.detailID); "
           "}));\n"
           "  var u:SQLStatement = new SQLStatement(); u.sqlConnection = c; u.text = 'SELECT * FROM missing';\n"
           "  u.execute();\n"
           "  c.close();\n"
           "});\n"
           "c.openAsync();\n");
    EXPECT_EQ(pumpUntil("done"),
              (Lines{"c open", "heard error 3115 2013 execute", "status 3115 2013",
                     // Without the player's message texts, message 2044 is its number.
                     "Error #2044 errorID=3115, operation=execute , message=Error #3115 , details=no such table: "
                     "missing",
                     "c close", "done"}));
}

TEST_F(SqlAsyncScript, ThreadRowChangesArriveBeforeTheResult) {
    // The DELETE has a condition that holds for both rows, whose values are 1 and 12 by then.
    // SQLite can clear a table at once when a DELETE has no WHERE, and calls no update hook for
    // those rows; with the condition it visits them one by one.
    script(watching() +
           "c.addEventListener('open', function(e:Event):void {\n"
           "  statement('CREATE TABLE t (a)', 'create').execute();\n"
           "  statement('INSERT INTO t VALUES (1), (2)', 'insert').execute();\n"
           "  statement('UPDATE t SET a = a + 10 WHERE a = 2', 'update').execute();\n"
           "  statement('DELETE FROM t WHERE a > 0', 'delete').execute();\n"
           "  c.close();\n"
           "});\n"
           "c.openAsync();\n");
    // Row events are traced by the connection and results by the statement. The number is the row
    // id and not the value: the update changes a from 2 to 12 and reports row 2.
    EXPECT_EQ(pumpUntil("done"), (Lines{"c open", "create result", "c insert t 1", "c insert t 2", "insert result",
                                        "c update t 2", "update result", "c delete t 1", "c delete t 2",
                                        "delete result", "c close", "done"}));
}

TEST_F(SqlAsyncScript, ThreadSchemaAndEncryptionOnTheWorker) {
    // Both keys have the 16 bytes an encrypted database needs and differ in a byte or two, which
    // is enough to make them different keys. The schema goes to a responder, so no "c schema" line
    // is expected. Changing the key is queued like the other commands and runs before the close.
    script(watching() +
           "var key:ByteArray = new ByteArray(); key.length = 16; key[3] = 7;\n"
           "var other:ByteArray = new ByteArray(); other.length = 16; other[5] = 9;\n"
           "c.addEventListener('open', function(e:Event):void {\n"
           "  statement('CREATE TABLE t (a TEXT NOT NULL)', 'create').execute();\n"
           "  c.loadSchema(SQLTableSchema, null, 'main', true, new Responder(function(r:SQLSchemaResult):void {\n"
           "    trace('schema', r.tables[0].name, r.tables[0].columns[0].allowNull);\n"
           "  }));\n"
           "  c.reencrypt(other);\n"
           "  c.close();\n"
           "});\n"
           "c.openAsync(" +
           file("sealed.db") + ", SQLMode.CREATE, null, false, 1024, key);\n");
    EXPECT_EQ(pumpUntil("done"), (Lines{"c open", "create result", "schema t false", "c reencrypt", "c close", "done"}));
    // Byte 20 of an SQLite file holds the number of bytes reserved at the end of each page. It is
    // expected to read 32 directly from the file after the key was changed. The size check first
    // makes sure that one whole page of 1024 bytes exists.
    std::vector<uint8_t> bytes = testing::fileBytes(path("sealed.db"));
    ASSERT_GE(bytes.size(), 1024u);
    EXPECT_EQ(bytes[20], 32);
}

}  // namespace
}  // namespace tuvo
