// The page encryption of databases on outside bytes: the page codec alone,
// and a keyed database file read through the encryption layer with the
// engine's queries. Byte 0 of the input chooses:
//   bits 0-1: 0 the rest is one page for the codec (decrypted under both
//             bindings at the page number of byte 1, then sealed and opened
//             again, which must give the plain page back); 1 the rest is
//             the database file as it lies on disk; 2 the rest is the plain
//             pages of a database (its header says their layout), sealed as
//             the layer writes them, bound or, with bit 2, in the older
//             unbound form; 3 a small database of the harness with the rest
//             as its hot journal;
//   bit 3:   a rewrite to bind the pages (what opening for writing does).
// Besides memory safety and undefined arithmetic: a page that does not
// verify is never handed on as data, and reading ends in a result code.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzProcessState.h"
#include "player/storage/sql/engine/PageCipherVfs.h"
#include "player/storage/sql/engine/PageCodec.h"
#include "player/storage/sql/engine/SqlEncryption.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

const uint8_t kKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};

struct Folder {
    Folder() {
        // In memory: the rollback of a hot journal and a rewrite sync.
        char pattern[] = "/dev/shm/tuvo-fuzz-pages-XXXXXX";
        path = mkdtemp(pattern);
        makeSmallDatabase();
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
    // A keyed database of a table and an index, its bytes kept.
    void makeSmallDatabase() {
        std::string p = file("small.db");
        sqlite3* db = nullptr;
        check(sqliteOpenDatabase(p.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db) == SQLITE_OK);
        check(sqliteSetKey(db, "main", kKey, sizeof kKey) == SQLITE_OK);
        sqlite3_exec(db,
                     "PRAGMA page_size = 1024; CREATE TABLE t (a, b); CREATE INDEX i ON t (b);"
                     "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 60)"
                     "INSERT INTO t SELECT x, hex(randomblob(20)) FROM n;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::ifstream in(p, std::ios::binary);
        small.assign(std::istreambuf_iterator<char>(in), {});
        ::unlink(p.c_str());
    }
    std::string path;
    std::vector<uint8_t> small;
};

Folder& folder() { return fuzz::processState<Folder>(); }

void writeFile(const std::string& path, const uint8_t* bytes, size_t length) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(length));
}

// The key, bound or not (made once).
const PageSeal& sealOf(PageBinding binding) {
    static PageSeal* seals = [] {
        auto* made = new PageSeal[2];
        for (int i = 0; i < 2; ++i) {
            check(made[i].key.set(kKey, sizeof kKey));
            made[i].binding = i == 0 ? PageBinding::PageNumber : PageBinding::None;
        }
        return made;
    }();
    return seals[binding == PageBinding::PageNumber ? 0 : 1];
}

void onePage(const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    uint32_t pageNumber = 1 + data[0] % 8;
    const uint8_t* page = data + 1;
    size_t length = size - 1;
    for (int32_t pageSize : {512, 1024, 4096}) {
        if (length < size_t(pageSize))
            continue;
        PageCodec codec(pageSize, kPageCodecReservedBytes);
        std::vector<uint8_t> bytes(page, page + pageSize);
        for (PageBinding binding : {PageBinding::PageNumber, PageBinding::None}) {
            std::vector<uint8_t> tried = bytes;
            codec.decrypt(sealOf(binding), tried.data(), pageNumber);
            // Sealed and opened again: the page's usable bytes come back.
            std::vector<uint8_t> sealed(static_cast<size_t>(pageSize));
            check(codec.encrypt(sealOf(binding), bytes.data(), pageNumber, sealed.data()));
            check(codec.decrypt(sealOf(binding), sealed.data(), pageNumber));
            size_t usable = size_t(codec.usableSize());
            check(std::memcmp(sealed.data(), bytes.data(), usable) == 0 ||
                  (pageNumber == 1 && std::memcmp(sealed.data() + 24, bytes.data() + 24, usable - 24) == 0));
            // Moved to another place it does not open (bound pages only).
            if (binding == PageBinding::PageNumber) {
                check(codec.encrypt(sealOf(binding), bytes.data(), pageNumber, sealed.data()));
                check(!codec.decrypt(sealOf(binding), sealed.data(), pageNumber + 1));
            }
        }
    }
}

// The plain pages sealed as the layer writes them, under the page layout
// their header gives (a layout the codec cannot serve is written plain).
std::vector<uint8_t> sealedPages(const uint8_t* data, size_t size, PageBinding binding) {
    std::vector<uint8_t> out(data, data + size);
    if (size < 24)
        return out;
    int32_t pageSize = (data[16] << 8) | data[17];
    if (pageSize == 1)
        pageSize = 65536;
    int32_t reserved = data[20];
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) || !pageLayoutFitsCodec(pageSize, reserved))
        return out;
    PageCodec codec(pageSize, reserved);
    std::vector<uint8_t> sealed(static_cast<size_t>(pageSize));
    for (size_t at = 0; at + size_t(pageSize) <= size; at += size_t(pageSize)) {
        check(codec.encrypt(sealOf(binding), data + at, uint32_t(at / size_t(pageSize)) + 1, sealed.data()));
        std::memcpy(out.data() + at, sealed.data(), sealed.size());
    }
    return out;
}

void query(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return;
    for (int rows = 0; rows < 10000 && sqlite3_step(stmt) == SQLITE_ROW; ++rows)
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            sqlite3_column_bytes(stmt, i);
    sqlite3_finalize(stmt);
}

void throughTheLayer(const std::vector<uint8_t>& database, const uint8_t* journal, size_t journalLength,
                     bool bind) {
    Folder& f = folder();
    std::string path = f.file("fuzz.db");
    writeFile(path, database.data(), database.size());
    if (journal)
        writeFile(path + "-journal", journal, journalLength);
    sqlite3* db = nullptr;
    if (sqliteOpenDatabase(path.c_str(), SQLITE_OPEN_READWRITE, &db) == SQLITE_OK &&
        sqliteSetKey(db, "main", kKey, sizeof kKey) == SQLITE_OK) {
        // A small cache, so that pages are read again from the file.
        sqlite3_exec(db, "PRAGMA cache_size = 4", nullptr, nullptr, nullptr);
        query(db, "SELECT * FROM sqlite_master");
        if (bind)
            sqliteBindPages(db, "main", kKey, sizeof kKey);
        query(db, "PRAGMA integrity_check");
        query(db, "SELECT * FROM t WHERE b > 'A' ORDER BY a DESC");
    }
    sqlite3_close(db);
    ::unlink(path.c_str());
    ::unlink((path + "-journal").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18))
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    bool bind = (mode & 8) != 0;
    switch (mode & 3) {
    case 0: onePage(rest, length); break;
    case 1: throughTheLayer(std::vector<uint8_t>(rest, rest + length), nullptr, 0, bind); break;
    case 2:
        throughTheLayer(sealedPages(rest, length, (mode & 4) ? PageBinding::None : PageBinding::PageNumber), nullptr,
                        0, bind);
        break;
    default: throughTheLayer(folder().small, rest, length, bind); break;
    }
    return 0;
}
