// What the engine's tests share: a scratch folder, the oracles run as
// commands (the stock sqlite3 tool, python), and small helpers over the
// engine's own calls.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "player/storage/sql/engine/SqlEncryption.h"

namespace tuvo::testing {

// A folder removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/tuvo-sql-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The standard output of a shell command.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// What the stock sqlite3 tool prints for the statements (one argument,
// list mode, "|" between columns).
inline std::string sqliteTool(const std::string& database, const std::string& sql) {
    return commandOutput("sqlite3 -batch '" + database + "' \"" + sql + "\" 2>&1");
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A connection opened through the encryption layer, closed at the end.
class Connection {
public:
    Connection() = default;
    Connection(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) { open(path, flags); }
    ~Connection() { close(); }
    int open(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        close();
        return sqliteOpenDatabase(path.c_str(), flags, &db_);
    }
    void close() {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* db() const { return db_; }
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    // The rows of a query, a line each, columns joined by "|"; the error
    // message after "error: " when it fails.
    std::string query(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
        std::string out;
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            if ((rc = sqlite3_step(stmt)) != SQLITE_ROW)
                break;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i)
                    out += "|";
                const unsigned char* text = sqlite3_column_text(stmt, i);
                out += text ? reinterpret_cast<const char*>(text) : "";
            }
            out += "\n";
        }
        if (rc != SQLITE_DONE)
            out += std::string("error: ") + sqlite3_errmsg(db_) + "\n";
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace tuvo::testing
