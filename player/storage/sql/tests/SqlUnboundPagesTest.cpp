// An encrypted database written before its pages were bound to their
// numbers (made here from a plain database of the stock sqlite3 tool,
// encrypted page by page by python's AES in that older form) opens with
// its key: read-only it is read as it is; opened for writing it is
// rewritten with every page bound, which the independent reader of the
// format confirms, and the plain form it decrypts is one the stock tool
// finds whole. Afterwards a page moved to another place is refused.
#include <gtest/gtest.h>

#include "player/storage/sql/tests/SqlScriptTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

using testing::Lines;

class SqlUnboundPages : public testing::SqlScriptHost {
protected:
    // What the page oracle reports of the file: "ok" when every page's tag
    // verifies, else the numbers of those that do not. The plain pages go to
    // plain.db.
    std::string oracle(const std::string& database, const std::string& mode = "") {
        std::string report = testing::commandOutput("python3 '" + tuvo::test::testDataPath("TUVO_PAGE_ORACLE") +
                                                    "' '" + path(database) + "' " + kKeyHex + " '" +
                                                    path("plain.db") + "' " + mode);
        std::string bad;
        size_t pages = 0;
        for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1, ++pages) {
            std::string line = report.substr(at, end - at);
            if (line.size() < 3 || line.compare(line.size() - 3, 3, " ok") != 0)
                bad += (bad.empty() ? "" : " ") + line.substr(0, line.find(' '));
        }
        return pages == 0 ? "no pages" : bad.empty() ? "ok" : bad;
    }
    static constexpr const char* kKeyHex = "0102030405060708090a0b0c0d0e0f10";
    static constexpr const char* kKeyScript =
        "var key:ByteArray = new ByteArray(); for (var i:int = 1; i <= 16; i++) key.writeByte(i);\n";
};

TEST_F(SqlUnboundPages, AnOlderFileOpensAndIsRewrittenBoundToItsPages) {
    ASSERT_EQ(testing::commandOutput(
                  "sqlite3 -batch -cmd '.filectrl reserve_bytes 32' '" + path("made.db") +
                  "' \"PRAGMA page_size = 1024; CREATE TABLE t (id INTEGER PRIMARY KEY, b TEXT);"
                  " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                  " INSERT INTO t SELECT i, 'row' || i FROM n; SELECT count(*) FROM t;\" 2>&1"),
              "32\n3000\n");
    ASSERT_EQ(testing::commandOutput("python3 '" + tuvo::test::testDataPath("TUVO_PAGE_ORACLE") +
                                     "' --encrypt-unbound '" + path("made.db") + "' " + kKeyHex + " '" +
                                     path("secret.db") + "'"),
              "");
    ASSERT_EQ(oracle("secret.db", "unbound"), "ok");
    ASSERT_NE(oracle("secret.db"), "ok");
    std::string sum = "var s:SQLStatement = new SQLStatement(); s.sqlConnection = c;\n"
                      "s.text = 'SELECT count(*) AS n, sum(length(b)) AS l FROM t'; s.execute();\n"
                      "var row:Object = s.getResult().data[0]; trace(row.n, row.l);\n";
    // Read-only: read as it is, left as it is.
    EXPECT_EQ(script(std::string(kKeyScript) + "var c:SQLConnection = new SQLConnection();\n"
                     "c.open(" + file("secret.db") + ", SQLMode.READ, false, 1024, key);\n" + sum +
                     "c.close();\n"),
              Lines{"3000 19893"});
    EXPECT_EQ(oracle("secret.db", "unbound"), "ok");
    // For writing: rewritten bound, and written on.
    EXPECT_EQ(script(std::string(kKeyScript) + "var c:SQLConnection = new SQLConnection();\n"
                     "c.open(" + file("secret.db") + ", SQLMode.UPDATE, false, 1024, key);\n" + sum +
                     "s.text = \"INSERT INTO t VALUES (3001, 'last')\"; s.execute();\n" + sum + "c.close();\n"),
              (Lines{"3000 19893", "3001 19897"}));
    EXPECT_EQ(oracle("secret.db"), "ok");
    EXPECT_EQ(testing::sqliteTool(path("plain.db"), "PRAGMA integrity_check; SELECT count(*), max(id) FROM t;"
                                                    " SELECT b FROM t WHERE id = 1234;"),
              "ok\n3001|3001\nrow1234\n");
    // Bound now: two pages swapped are refused with an error (the disk I/O
    // error of a page that does not verify).
    std::vector<uint8_t> bytes = testing::fileBytes(path("secret.db"));
    size_t pages = bytes.size() / 1024;
    ASSERT_GT(pages, 12u);
    std::swap_ranges(bytes.begin() + long((pages - 2) * 1024), bytes.begin() + long((pages - 1) * 1024),
                     bytes.begin() + long((pages - 11) * 1024));
    testing::writeFileBytes(path("secret.db"), bytes);
    EXPECT_EQ(script(std::string(kKeyScript) + "var c:SQLConnection = new SQLConnection();\n"
                     "c.open(" + file("secret.db") + ", SQLMode.READ, false, 1024, key);\n"
                     "try {\n" + sum + "} catch (e:SQLError) { trace('refused', e.errorID); }\n"
                     "c.close();\n"),
              Lines{"refused 3128"});
}

}  // namespace
}  // namespace tuvo
