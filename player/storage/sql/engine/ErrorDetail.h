// Error details: besides the engine's message, a failure carries a stable
// detail id and the text arguments of its message, which the script's
// SQLError reports as detailID and detailArguments. The engine's library
// records neither, so the id and the arguments are read off the engine's
// message text (and, for constraint failures, its extended result code) by
// a table of the engine's messages; a message the table does not know keeps
// the id -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct sqlite3 sqlite3;

namespace tuvo {

struct ErrorDetail {
    // -1 when the failure has no known detail.
    int32_t id = -1;
    std::string message;
    std::vector<std::string> arguments;

    bool empty() const { return id == -1 && message.empty() && arguments.empty(); }
};

// The detail ids the runtime gives its own failures.
enum SqlDetailId : int32_t {
    kDetailConnectionClosed = 1001,
    kDetailDatabaseNotOpen = 1002,
    kDetailParameterNameNotFound = 1003,
    kDetailParameterCountMismatch = 1004,
    kDetailAutoCompactFailed = 1005,
    kDetailPageSizeFailed = 1006,
    kDetailSchemaObjectOfTypeNotFound = 1007,
    kDetailSchemaObjectNotFound = 1008,
    kDetailSchemaTypeNotFound = 1009,
    kDetailSchemaEmpty = 1010,
    kDetailKeyForUnencrypted = 1011,
    kDetailPragmaNotAllowed = 2005,
    kDetailNoSuchTable = 2013,
    kDetailVacuumNotAllowed = 2037,
    kDetailVirtualTableNotAllowed = 2038,
    kDetailAnalyzeNotAllowed = 2051,
    kDetailAttachNotAllowed = 2053,
    kDetailNoSuchView = 2058,
    kDetailBeginNotAllowed = 2083,
    kDetailCommitNotAllowed = 2084,
    kDetailRollbackNotAllowed = 2085,
    kDetailParameterNumberOutOfRange = 2090,
    kDetailUnableToOpenAttached = 2201,
    kDetailTextNotNumeric = 2300,
    kDetailTextNotDate = 2301,
    kDetailRealNotInteger = 2302,
    kDetailBlobTooLong = 2414,
    kDetailSavepointNotAllowed = 2506,
    kDetailReleaseNotAllowed = 2507,
};

// The detail of the connection's last engine failure: the engine's message
// with the id and arguments the table gives it.
ErrorDetail sqliteErrorDetail(sqlite3* db);

// The id and arguments of an engine message (and its extended result code,
// which tells the constraint failures apart); id -1 when unknown.
ErrorDetail detailOfEngineMessage(const std::string& message, int extendedCode);

}  // namespace tuvo
