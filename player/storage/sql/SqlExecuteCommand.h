// One execution of an SQLStatement, or one request for its next rows: it
// prepares the script's text under the restrictions of script SQL, binds
// the parameters (each converted for the column it is stored into), steps
// the statement, hands the rows to the statement (at once on the main
// thread, or in pages of about 51200 bytes from the worker thread, all
// before the command's own report) and reports the outcome.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/storage/sql/SQLConnectionObject.h"
#include "player/storage/sql/SqlCommand.h"
#include "player/storage/sql/engine/SqlValue.h"

typedef struct sqlite3_stmt sqlite3_stmt;

namespace tuvo {

class PlayerTopScope;
class SQLStatementObject;
class SqlRowCopy;
class SqlStatementState;
struct SqlColumnNames;

// One value of the parameters object, with its key: a named parameter
// (the key as written, its prefix character included) or an indexed one
// (the key, counted from 0).
struct SqlParameter {
    std::string name;
    int32_t index = -1;
    SqlValue value;
};

class SqlExecuteCommand final : public SqlCommand {
public:
    // text null: a request for the next rows (nothing is bound).
    SqlExecuteCommand(SQLConnectionObject* connection, SQLStatementObject* statement, String* text,
                      ScriptValue parameters, bool prepareAgain, int32_t prefetch, ResponderObject* responder);

    // The command of a synchronous run made ready for the statement's next
    // execution (its constructor's work again), so that a statement run
    // again and again makes no new command.
    void restart(SQLConnectionObject* connection, SQLStatementObject* statement, String* text, ScriptValue parameters,
                 bool prepareAgain, int32_t prefetch, ResponderObject* responder);
    // Drops what it holds when its start fails (main thread).
    void abandon() { releaseReferences(); }

    // ---- what the worker's messages bring (main thread) ----
    void deliverRows(std::vector<SqlRowCopy>& rows);
    void deliverChange(const SqlRowChange& change);

    // The engine's update hook, while the command steps.
    void rowChanged(int operation, const char* table, int64_t rowId);

protected:
    void execute() override;
    void report() override;
    void releaseReferences() override;
    bool isCancelled() override;

private:
    void start(SQLConnectionObject* connection, SQLStatementObject* statement, String* text, ScriptValue parameters,
               bool prepareAgain, int32_t prefetch);
    void collectParameters(PlayerTopScope* scope, ScriptValue parameters);
    // The engine's number of a named parameter (remembered per prepared
    // statement); 0 when the statement has no such parameter.
    int32_t parameterNumber(const std::string& name);
    bool prepare();
    bool bindParameters();
    void stepRows();
    // Ends the command as cancelled: the prepared statement goes.
    void endCancelled();

    RCMember<SQLStatementObject> statement_;
    SqlStatementState* state_ = nullptr;
    bool hasText_ = false;
    std::u16string text_;
    std::vector<SqlParameter> parameters_;
    bool prepareAgain_ = false;
    int32_t prefetch_ = -1;
    double rowsAffected_ = 0;
    double lastInsertRowId_ = 0;
    bool watchesChanges_ = false;
    // A synchronous run's row changes, dispatched once the statement has
    // stepped (script may not run inside the engine's hook).
    std::vector<SqlRowChange> changes_;
    std::shared_ptr<const SqlColumnNames> columns_;
};

}  // namespace tuvo
