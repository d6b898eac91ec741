// Encrypted databases through the encryption layer, checked from outside:
// python's AES decrypts every page by the format and the stock sqlite3 tool
// reads what it decrypted; the file's header keeps its layout bytes in
// plain text; a changed byte, a page moved to another place, a wrong key
// and a missing key all fail; a
// re-encryption keeps the data and only the new key opens it afterwards,
// also when it fails half-way; the journal holds no page in clear and a
// crash is recovered under the key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/storage/files/tests/FileSizeLimit.h"
#include "player/storage/sql/engine/PageCipherVfs.h"
#include "player/storage/sql/engine/SqlEncryption.h"
#include "player/storage/sql/engine/tests/SqlEngineTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

using testing::Connection;
using testing::ScratchFolder;

const std::vector<uint8_t> kKey = {0x05, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                   0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Opens (creating) a database with a key, laid out as the runtime makes
// them: the key first, then the page size, then the first read.
int openKeyed(Connection& c, const std::string& path, const std::vector<uint8_t>& key, int pageSize = 1024) {
    int rc = c.open(path);
    if (rc != SQLITE_OK)
        return rc;
    if ((rc = sqliteSetKey(c.db(), "main", key.data(), key.size())) != SQLITE_OK)
        return rc;
    if ((rc = c.exec("PRAGMA page_size = " + std::to_string(pageSize))) != SQLITE_OK)
        return rc;
    return c.exec("SELECT count(*) FROM sqlite_master");
}

// A table of n rows whose text says where it came from.
void fill(Connection& c, int rows, const std::string& marker = "PLAINMARK") {
    ASSERT_EQ(c.exec("CREATE TABLE t (a TEXT, b INTEGER)"), SQLITE_OK) << sqlite3_errmsg(c.db());
    ASSERT_EQ(c.exec("BEGIN"), SQLITE_OK);
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(c.exec("INSERT INTO t VALUES ('" + marker + std::to_string(i) + "', " + std::to_string(i) + ")"),
                  SQLITE_OK);
    ASSERT_EQ(c.exec("COMMIT"), SQLITE_OK);
}

bool contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(PageEncryption, PagesFollowTheFormatAndDecryptToADatabaseTheStockToolReads) {
    ScratchFolder folder;
    std::string path = folder.file("secret.db");
    {
        Connection c;
        ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK) << sqlite3_errmsg(c.db());
        fill(c, 200);
    }
    std::vector<uint8_t> bytes = testing::fileBytes(path);
    ASSERT_GE(bytes.size(), 1024u * 3);
    EXPECT_EQ(bytes.size() % 1024, 0u);
    // The header's layout fields are in plain text: page size 1024, file
    // format versions 1 and 1, 32 reserved bytes, payload fractions 64, 32
    // and 32; the magic text before them is not.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 24),
              (std::vector<uint8_t>{0x04, 0x00, 1, 1, 32, 64, 32, 32}));
    EXPECT_NE(std::memcmp(bytes.data(), "SQLite format 3", 15), 0);
    EXPECT_FALSE(contains(bytes, "PLAINMARK"));

    std::string plain = folder.file("plain.db");
    std::string report = testing::commandOutput("python3 '" + tuvo::test::testDataPath("TUVO_PAGE_ORACLE") + "' '" +
                                                path + "' " + hex(kKey) + " '" + plain + "'");
    size_t pages = bytes.size() / 1024;
    std::string expected;
    for (size_t i = 1; i <= pages; ++i)
        expected += std::to_string(i) + " ok\n";
    EXPECT_EQ(report, expected);
    EXPECT_EQ(testing::sqliteTool(plain, "PRAGMA integrity_check; SELECT count(*), sum(b) FROM t; "
                                         "SELECT a FROM t WHERE b = 7;"),
              "ok\n200|19900\nPLAINMARK7\n");
}

TEST(PageEncryption, OnlyTheRightKeyOpensTheDatabase) {
    ScratchFolder folder;
    std::string path = folder.file("secret.db");
    {
        Connection c;
        ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
        fill(c, 20);
    }
    {
        Connection c;
        ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
        EXPECT_EQ(c.query("SELECT count(*) FROM t"), "20\n");
        EXPECT_TRUE(sqliteDatabaseIsEncrypted(c.db(), "main"));
    }
    std::vector<uint8_t> wrong = kKey;
    wrong[15] ^= 1;
    {
        Connection c;
        EXPECT_EQ(openKeyed(c, path, wrong), SQLITE_NOTADB);
    }
    {
        Connection c(path);
        EXPECT_EQ(c.exec("SELECT count(*) FROM sqlite_master"), SQLITE_NOTADB);
    }
    // The stock tool cannot read it either.
    EXPECT_NE(testing::sqliteTool(path, "SELECT count(*) FROM t;").find("file is not a database"), std::string::npos);
}

TEST(PageEncryption, AChangedByteIsAnErrorAndNeverData) {
    ScratchFolder folder;
    std::string path = folder.file("secret.db");
    {
        Connection c;
        ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
        fill(c, 200);
    }
    std::vector<uint8_t> original = testing::fileBytes(path);
    struct Case {
        size_t offset;
        int expected;  // of the first read that meets the page
    };
    // A byte of a leaf page's data, one of its tag, one of its nonce, and
    // one of page 1 (which then reads as no database at all).
    const size_t lastPage = original.size() - 1024;
    for (Case k : {Case{lastPage + 500, SQLITE_IOERR_DATA}, Case{lastPage + 1024 - 20, SQLITE_IOERR_DATA},
                   Case{lastPage + 1024 - 8, SQLITE_IOERR_DATA}, Case{200, SQLITE_NOTADB}}) {
        std::vector<uint8_t> bytes = original;
        bytes[k.offset] ^= 0x40;
        testing::writeFileBytes(path, bytes);
        Connection c;
        int rc = openKeyed(c, path, kKey);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(c.db(), 1);
            rc = c.exec("SELECT sum(b) FROM t");
            if (rc == SQLITE_OK)
                rc = c.exec("PRAGMA integrity_check");
            rc = sqlite3_extended_errcode(c.db());
        }
        EXPECT_EQ(rc, k.expected) << "byte " << k.offset;
    }
}

// Each tag is bound to its page's number: two leaf pages swapped, or one
// copied over another, are refused as changed ones are. Every lookup by id
// finds its row or fails; none finds nothing where its row should be.
TEST(PageEncryption, APageMovedToAnotherPlaceIsAnErrorAndNeverData) {
    ScratchFolder folder;
    std::string path = folder.file("secret.db");
    constexpr int kRows = 2000;
    {
        Connection c;
        ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
        ASSERT_EQ(c.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT)"), SQLITE_OK);
        ASSERT_EQ(c.exec("BEGIN"), SQLITE_OK);
        for (int i = 1; i <= kRows; ++i)
            ASSERT_EQ(c.exec("INSERT INTO t VALUES (" + std::to_string(i) + ", 'row" + std::to_string(i) + "')"),
                      SQLITE_OK);
        ASSERT_EQ(c.exec("COMMIT"), SQLITE_OK);
    }
    const std::vector<uint8_t> original = testing::fileBytes(path);
    const size_t pages = original.size() / 1024;
    ASSERT_GT(pages, 20u);
    auto pageAt = [&](const std::vector<uint8_t>& b, size_t number) {
        return std::vector<uint8_t>(b.begin() + long((number - 1) * 1024), b.begin() + long(number * 1024));
    };
    auto putPage = [&](std::vector<uint8_t>& b, size_t number, const std::vector<uint8_t>& page) {
        std::copy(page.begin(), page.end(), b.begin() + long((number - 1) * 1024));
    };
    std::vector<uint8_t> swapped = original;
    putPage(swapped, pages - 3, pageAt(original, pages - 8));
    putPage(swapped, pages - 8, pageAt(original, pages - 3));
    std::vector<uint8_t> copied = original;
    putPage(copied, pages - 5, pageAt(original, pages - 6));
    for (const std::vector<uint8_t>* damaged : {&swapped, &copied}) {
        testing::writeFileBytes(path, *damaged);
        Connection c;
        ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
        sqlite3_extended_result_codes(c.db(), 1);
        EXPECT_EQ(c.exec("SELECT count(*), sum(length(a)) FROM t"), SQLITE_IOERR_DATA);
        int found = 0, failed = 0, missing = 0;
        for (int i = 1; i <= kRows; ++i) {
            std::string row = c.query("SELECT a FROM t WHERE id = " + std::to_string(i));
            if (row == "row" + std::to_string(i) + "\n")
                ++found;
            else if (row.rfind("error: ", 0) == 0)
                ++failed;
            else
                ++missing;
        }
        EXPECT_EQ(missing, 0);
        EXPECT_GT(failed, 0);
        EXPECT_EQ(found + failed, kRows);
    }
}

TEST(PageEncryption, EveryWriteOfAPageDrawsAFreshNonce) {
    ScratchFolder folder;
    std::string path = folder.file("secret.db");
    Connection c;
    ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
    ASSERT_EQ(c.exec("CREATE TABLE t (a)"), SQLITE_OK);
    ASSERT_EQ(c.exec("INSERT INTO t VALUES (1)"), SQLITE_OK);
    std::vector<uint8_t> first = testing::fileBytes(path);
    // The same content again: page 2 is written twice and ends with the
    // plain bytes it had.
    ASSERT_EQ(c.exec("UPDATE t SET a = 2"), SQLITE_OK);
    ASSERT_EQ(c.exec("UPDATE t SET a = 1"), SQLITE_OK);
    std::vector<uint8_t> second = testing::fileBytes(path);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(std::vector<uint8_t>(first.begin() + 1024, first.begin() + 2048),
              std::vector<uint8_t>(second.begin() + 1024, second.begin() + 2048));
}

TEST(PageEncryption, AShortKeyIsRepeatedAndALongOneCut) {
    ScratchFolder folder;
    std::vector<uint8_t> eight(kKey.begin(), kKey.begin() + 8);
    std::vector<uint8_t> twice = eight;
    twice.insert(twice.end(), eight.begin(), eight.end());
    std::vector<uint8_t> longer = twice;
    longer.insert(longer.end(), {1, 2, 3, 4});
    std::string path = folder.file("short.db");
    {
        Connection c;
        ASSERT_EQ(openKeyed(c, path, eight), SQLITE_OK);
        fill(c, 3);
    }
    Connection a;
    ASSERT_EQ(openKeyed(a, path, twice), SQLITE_OK);
    EXPECT_EQ(a.query("SELECT count(*) FROM t"), "3\n");
    a.close();
    ASSERT_EQ(openKeyed(a, path, longer), SQLITE_OK);
    EXPECT_EQ(a.query("SELECT count(*) FROM t"), "3\n");
}

TEST(PageEncryption, ReencryptionKeepsTheDataAndOnlyTheNewKeyOpensIt) {
    ScratchFolder folder;
    std::string path = folder.file("secret.db");
    std::vector<uint8_t> newKey(16, 0x5a);
    {
        Connection c;
        ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
        fill(c, 300);
        // Gaps in the row ids: a rebuild must keep them.
        ASSERT_EQ(c.exec("DELETE FROM t WHERE b % 3 = 0"), SQLITE_OK);
        std::string before = c.query("SELECT rowid, a FROM t ORDER BY rowid");
        ASSERT_EQ(sqliteRekey(c.db(), newKey.data(), newKey.size()), SQLITE_OK) << sqlite3_errmsg(c.db());
        EXPECT_EQ(c.query("SELECT rowid, a FROM t ORDER BY rowid"), before);
    }
    Connection old;
    EXPECT_EQ(openKeyed(old, path, kKey), SQLITE_NOTADB);
    Connection c;
    ASSERT_EQ(openKeyed(c, path, newKey), SQLITE_OK);
    EXPECT_EQ(c.query("PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(c.query("SELECT count(*) FROM t"), "200\n");
    std::string plain = folder.file("plain.db");
    std::string report = testing::commandOutput("python3 '" + tuvo::test::testDataPath("TUVO_PAGE_ORACLE") + "' '" +
                                                path + "' " + hex(newKey) + " '" + plain + "'");
    EXPECT_EQ(report.find("bad"), std::string::npos) << report;
}

TEST(PageEncryption, AnUnencryptedDatabaseIsNotReencrypted) {
    ScratchFolder folder;
    Connection c(folder.file("plain.db"));
    ASSERT_EQ(c.exec("CREATE TABLE t (a)"), SQLITE_OK);
    EXPECT_FALSE(sqliteDatabaseIsEncrypted(c.db(), "main"));
    EXPECT_EQ(sqliteRekey(c.db(), kKey.data(), kKey.size()), kSqlNotEncrypted);
    ASSERT_EQ(c.exec("BEGIN; INSERT INTO t VALUES (1)"), SQLITE_OK);
    EXPECT_EQ(sqliteRekey(c.db(), kKey.data(), kKey.size()), SQLITE_BUSY);
}

TEST(PageEncryption, AReencryptionThatFailsHalfWayLeavesTheDatabaseUnderTheOldKey) {
    ScratchFolder folder;
    std::string path = folder.file("secret.db");
    std::vector<uint8_t> newKey(16, 0x5a);
    Connection c;
    ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
    fill(c, 2000);
    std::string before = c.query("SELECT rowid, a, b FROM t ORDER BY rowid");
    size_t size = testing::fileBytes(path).size();
    // A small cache writes rebuilt pages to the file before the commit; the
    // journal then outgrows the limit, and the rollback puts the old pages
    // back over them.
    ASSERT_EQ(c.exec("PRAGMA cache_size = 8"), SQLITE_OK);
    int rc;
    {
        testing::FileSizeLimit limit(size / 2);
        rc = sqliteRekey(c.db(), newKey.data(), newKey.size());
    }
    EXPECT_NE(rc, SQLITE_OK);
    EXPECT_EQ(c.query("SELECT rowid, a, b FROM t ORDER BY rowid"), before);
    c.close();
    Connection reopened;
    ASSERT_EQ(openKeyed(reopened, path, kKey), SQLITE_OK);
    EXPECT_EQ(reopened.query("PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(reopened.query("SELECT rowid, a, b FROM t ORDER BY rowid"), before);
}

TEST(PageEncryption, TheJournalHoldsNoPageInClearAndACrashIsRecoveredUnderTheKey) {
    ScratchFolder folder;
    std::string path = folder.file("secret.db");
    Connection c;
    ASSERT_EQ(openKeyed(c, path, kKey), SQLITE_OK);
    fill(c, 2000, "ORIGINAL");
    std::string before = c.query("SELECT a FROM t ORDER BY rowid");
    ASSERT_EQ(c.exec("PRAGMA cache_size = 8"), SQLITE_OK);
    ASSERT_EQ(c.exec("BEGIN; UPDATE t SET a = 'CHANGED' || b"), SQLITE_OK);
    // The moment of a crash: the spilled pages are in the file, the old ones
    // in the journal.
    std::vector<uint8_t> journal = testing::fileBytes(path + "-journal");
    ASSERT_GT(journal.size(), 4096u);
    EXPECT_FALSE(contains(journal, "ORIGINAL"));
    EXPECT_FALSE(contains(journal, "CHANGED"));
    std::string copy = folder.file("copy.db");
    std::vector<uint8_t> database = testing::fileBytes(path);
    EXPECT_FALSE(contains(database, "CHANGED"));
    testing::writeFileBytes(copy, database);
    testing::writeFileBytes(copy + "-journal", journal);
    ASSERT_EQ(c.exec("ROLLBACK"), SQLITE_OK);
    Connection recovered;
    ASSERT_EQ(openKeyed(recovered, copy, kKey), SQLITE_OK);
    EXPECT_EQ(recovered.query("PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(recovered.query("SELECT a FROM t ORDER BY rowid"), before);
}

}  // namespace
}  // namespace tuvo
