// The commands that open, attach, re-encrypt and close databases
// (SqlCommand.h says how commands run and report).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/storage/sql/SqlCommand.h"

namespace tuvo {

// The user_version this runtime stamps into every database it creates.
constexpr int32_t kSqlDatabaseVersion = 5100103;

// The key bytes a command holds until it gives them to the engine; wiped
// when they go.
class SqlKeyBytes {
public:
    SqlKeyBytes() = default;
    explicit SqlKeyBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~SqlKeyBytes() { wipe(); }
    SqlKeyBytes(const SqlKeyBytes&) = delete;
    SqlKeyBytes& operator=(const SqlKeyBytes&) = delete;
    bool empty() const { return bytes_.empty(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    void wipe();

private:
    std::vector<uint8_t> bytes_;
};

// Stamps a database the runtime created with its version (the database
// name quoted as an identifier).
int stampDatabaseVersion(sqlite3* db, const std::string& databaseName);

class SqlOpenCommand final : public SqlCommand {
public:
    SqlOpenCommand(SQLConnectionObject* connection, ResponderObject* responder, std::string path, bool fileExisted,
                   std::vector<uint8_t> key, bool autoCompact, int flags, int32_t pageSize);

protected:
    void execute() override;
    void report() override;

private:
    bool openAndConfigure(sqlite3* db);

    std::string path_;
    bool fileExisted_;
    SqlKeyBytes key_;
    bool autoCompact_;
    int flags_;
    int32_t pageSize_;
};

class SqlAttachCommand final : public SqlCommand {
public:
    SqlAttachCommand(SQLConnectionObject* connection, ResponderObject* responder, std::string name, std::string path,
                     bool fileExisted, std::vector<uint8_t> key);

protected:
    void execute() override;
    void report() override;

private:
    std::string name_;
    std::string path_;
    bool fileExisted_;
    SqlKeyBytes key_;
};

class SqlReencryptCommand final : public SqlCommand {
public:
    SqlReencryptCommand(SQLConnectionObject* connection, ResponderObject* responder, std::vector<uint8_t> key);

protected:
    void execute() override;

private:
    SqlKeyBytes key_;
};

// Closes the handle the connection had when close() was called (the
// connection has let go of it already).
class SqlCloseCommand final : public SqlCommand {
public:
    SqlCloseCommand(SQLConnectionObject* connection, ResponderObject* responder, sqlite3* db);
    // A close dropped before it ran still closes the handle.
    ~SqlCloseCommand() override;

protected:
    void execute() override;
    void report() override;

private:
    sqlite3* closing_;
};

}  // namespace tuvo
