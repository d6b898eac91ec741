/*
 * Derives a detail id and arguments from an engine message and its extended result code. Five
 * constraint codes are settled by the code alone. For the rest, the message is compared with a
 * table of forms from top to bottom, and the first form that fits the whole message gives the id,
 * while the text behind its placeholders becomes the arguments in order. The matcher is a pair of
 * functions that call each other: matchFormAt walks the form, and matchForm undoes the arguments
 * of a failed try. The message itself is kept unchanged in each case.
 */
#include "player/storage/sql/engine/ErrorDetail.h"

#include <cctype>
#include <cstring>

#include <sqlite3.h>

namespace tuvo {

namespace {

// The engine's messages as its library writes them: "%s" stands for any
// text, "%d" for a number; each becomes an argument of the detail.
struct MessageForm {
    // Not unique in the table: wordings with and without a name can share an id, as the two of
    // 2013 do, so the id does not fix the number of arguments.
    int32_t id;
    const char* form;
};

// Order matters, since the first fitting form wins. "access to main.t.a is prohibited" fits the
// form with three placeholders and gives main, t and a. It would also fit the one with two, as
// main and t.a, so the longer form stands first. Likewise "too many columns in result set" stands
// before the form ending in a placeholder, which would take "result set" as an argument. Put a new
// form before any looser one that could also match its messages.
const MessageForm kMessageForms[] = {
    {2001, "parser stack overflow"},
    {2002, "too many arguments on function %s"},
    {2003, "near \"%s\": syntax error"},
    {2009, "a NATURAL join may not have an ON or USING clause"},
    {2010, "cannot have both ON and USING clauses in the same join"},
    {2011, "cannot join using column %s - column not present in both tables"},
    {2013, "no such table: %s"},
    {2013, "no such table"},
    {2014, "no tables specified"},
    {2015, "too many columns on %s"},
    {2015, "too many columns in result set"},
    {2015, "too many columns in %s"},
    {2016, "%s %s BY term out of range - should be between 1 and %d"},
    {2017, "too many terms in ORDER BY clause"},
    {2019, "%s ORDER BY term does not match any column in the result set"},
    {2020, "ORDER BY clause should come after %s not before"},
    {2021, "LIMIT clause should come after %s not before"},
    {2022, "SELECTs to the left and right of %s do not have the same number of result columns"},
    {2024, "aggregate functions are not allowed in the GROUP BY clause"},
    {2025, "DISTINCT aggregates must have exactly one argument"},
    {2026, "too many terms in compound SELECT"},
    {2027, "too many terms in %s BY clause"},
    {2028, "temporary trigger may not have qualified name"},
    {2029, "cannot create triggers on virtual tables"},
    {2030, "trigger %s already exists"},
    {2031, "cannot create trigger on system table"},
    {2032, "cannot create %s trigger on view: %s"},
    {2033, "cannot create INSTEAD OF trigger on table: %s"},
    {2034, "no such trigger: %s"},
    {2036, "no such table column: %s.%s"},
    {2036, "no such column: %s"},
    {2036, "no such column"},
    {2044, "at most %d tables in a join"},
    {2045, "table %s may not be altered"},
    {2046, "Cannot add a PRIMARY KEY column"},
    {2047, "Cannot add a UNIQUE column"},
    {2048, "Cannot add a NOT NULL column with default value NULL"},
    {2049, "Cannot add a column with non-constant default"},
    {2050, "Cannot add a column to a view"},
    {2054, "%s %s cannot reference objects in database %s"},
    {2055, "access to %s.%s.%s is prohibited"},
    {2055, "access to %s.%s is prohibited"},
    {2056, "not authorized"},
    {2058, "no such view"},
    {2060, "temporary table name must be unqualified"},
    {2061, "table %s already exists"},
    {2062, "index %s already exists"},
    {2064, "duplicate column name: %s"},
    {2065, "table \"%s\" has more than one primary key"},
    {2066, "AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY"},
    {2067, "no such collation sequence: %s"},
    {2068, "parameters are not allowed in views"},
    {2069, "view %s is circularly defined"},
    {2070, "table %s may not be dropped"},
    {2071, "use DROP VIEW to delete view %s"},
    {2072, "use DROP TABLE to delete table %s"},
    {2073, "foreign key on %s should reference only one column of table %s"},
    {2074, "number of columns in foreign key does not match the number of columns in the referenced table"},
    {2075, "unknown column \"%s\" in foreign key definition"},
    {2076, "table %s may not be indexed"},
    {2077, "views may not be indexed"},
    {2078, "virtual tables may not be indexed"},
    {2080, "conflicting ON CONFLICT clauses specified"},
    {2081, "no such index: %s"},
    {2082, "index associated with UNIQUE or PRIMARY KEY constraint cannot be dropped"},
    {2086, "unable to open a temporary database file for storing temporary tables"},
    {2087, "unable to identify the object to be reindexed"},
    {2088, "table %s may not be modified"},
    {2089, "cannot modify %s because it is a view"},
    {2090, "variable number must be between ?1 and ?%d"},
    {2091, "too many SQL variables"},
    {2092, "misuse of aliased aggregate %s"},
    {2093, "ambiguous column name: %s"},
    {2094, "no such function: %s"},
    {2095, "wrong number of arguments to function %s()"},
    {2096, "subqueries prohibited in CHECK constraints"},
    {2097, "parameters prohibited in CHECK constraints"},
    {2099, "RAISE() may only be used within a trigger-program"},
    {2100, "table %s has %d columns but %d values were supplied"},
    {2100, "table %s has %d values for %d columns"},
    {2100, "%d values for %d columns"},
    {2101, "database schema is locked: %s"},
    {2102, "statement too long"},
    {2103, "unable to delete/modify collation sequence due to active statements"},
    {2104, "too many attached databases - max %d"},
    {2105, "cannot ATTACH database within transaction"},
    {2106, "database %s is already in use"},
    {2107, "database schema has changed"},
    {2108, "attached databases must use the same text encoding as main database"},
    {2200, "out of memory"},
    {2201, "unable to open database: %s"},
    {2201, "unable to open database file"},
    {2202, "cannot DETACH database within transaction"},
    {2203, "cannot detach database %s"},
    {2204, "database %s is locked"},
    {2207, "malformed database schema (%s)"},
    {2208, "unsupported file format"},
    {2209, "unrecognized token: \"%s\""},
    {2303, "cannot rollback transaction - SQL statements in progress"},
    {2304, "cannot commit transaction - SQL statements in progress"},
    {2305, "database table is locked: %s"},
    {2305, "database table is locked"},
    {2307, "string or blob too big"},
    {2402, "object name reserved for internal use: %s"},
    {2403, "view %s may not be altered"},
    {2404, "default value of column [%s] is not constant"},
    {2300, "could not convert text value to numeric value."},
    {2301, "could not convert string value to date"},
    {2302, "could not convert floating point value to integer without loss of data."},
    {2414, "could not convert blob value to ByteArray without loss of data."},
    {2512, "qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within triggers"},
    {2513, "the INDEXED BY clause is not allowed on UPDATE or DELETE statements within triggers"},
    {2514, "the NOT INDEXED clause is not allowed on UPDATE or DELETE statements within triggers"},
    {2515, "a JOIN clause is required before %s"},
    {2405, "not authorized to use function: %s"},
    {2406, "misuse of aggregate function %s()"},
    {2407, "misuse of aggregate: %s()"},
    {2408, "no such database: %s"},
    {2408, "unknown database %s"},
    {2409, "table %s has no column named %s"},
    {2501, "no such module: %s"},
    {2503, "virtual tables may not be altered"},
    {2504, "vtable constructor failed: %s"},
    {2505, "vtable constructor did not declare schema: %s"},
    {2508, "no such savepoint: %s"},
    {2509, "cannot start a transaction within a transaction"},
    {2510, "cannot rollback - no transaction is active"},
    {2511, "cannot commit - no transaction is active"},
};

// Matches text against a form, collecting what stands for each
// placeholder; a placeholder takes as little as lets the rest match. Only
// the placeholders recurse, and a text placeholder tries only the ends
// where the form's next character follows.
bool matchForm(const char* form, const char* text, std::vector<std::string>& arguments);

// May return false with arguments still appended, for example when a number matched and the text
// after it did not. It is therefore entered through matchForm, which trims them.
bool matchFormAt(const char* form, const char* text, std::vector<std::string>& arguments) {
    for (;;) {
        if (form[0] == '%' && form[1] == 's') {
            // The form's next character limits which ends are worth trying. When the placeholder
            // closes the form, that character is the terminator, so the placeholder takes all the
            // remaining text. When another placeholder follows directly, every end is tried. An
            // empty argument is possible, since the first end tried is the start itself.
            const char next = form[2];
            for (const char* end = text;; ++end) {
                if (*end == next || next == '%') {
                    arguments.emplace_back(text, size_t(end - text));
                    // Tries the shortest argument first and goes on if the rest does not fit. For
                    // near "a"b": syntax error, the quote after a is tried first, but the form
                    // then wants a colon and finds b. The next quote fits, and the argument is
                    // a"b.
                    if (matchForm(form + 2, end, arguments))
                        return true;
                    // matchForm has already removed whatever the deeper tries added, so the last
                    // element is the one appended just above.
                    arguments.pop_back();
                }
                // Tested after the try, not before, because the terminator is itself a valid end
                // for a placeholder that closes the form.
                if (!*end)
                    return false;
            }
        }
        if (form[0] == '%' && form[1] == 'd') {
            // Takes an optional minus and then as many digits as there are, at least one, with no
            // second try at a shorter number. That loses no match as long as no form has a digit
            // right after the placeholder. "at most 64 tables in a join" gives the argument 64,
            // kept as text.
            const char* end = text;
            if (*end == '-')
                ++end;
            const char* digits = end;
            while (std::isdigit(static_cast<unsigned char>(*end)))
                ++end;
            if (end == digits)
                return false;
            arguments.emplace_back(text, size_t(end - text));
            form += 2;
            text = end;
            continue;
        }
        // Also fails when only one side has ended, so a form never matches just the start of a
        // message: "no such table" does not fit "no such table: t", and that message is left to
        // the form with the name.
        if (*form != *text)
            return false;
        if (!*form)
            return true;
        ++form;
        ++text;
    }
}

bool matchForm(const char* form, const char* text, std::vector<std::string>& arguments) {
    // Remembers how many arguments the caller had, so that a failed match takes back its own and
    // leaves the earlier ones.
    size_t mark = arguments.size();
    if (matchFormAt(form, text, arguments))
        return true;
    arguments.resize(mark);
    return false;
}

// Messages this long (a syntax error near a huge literal) are not matched:
// their detail id stays unknown.
constexpr size_t kLongestMatchedMessage = 64 * 1024;

// The constraint failures, told apart by the extended result code: the
// message names what failed, and only NOT NULL carries arguments (the
// table and the column).
bool constraintDetail(const std::string& message, int extendedCode, ErrorDetail& out) {
    // True means the id is settled and the table is not consulted. That matters for triggers,
    // whose message is the text given to RAISE: a trigger raising "no such table: x" is 2412 here,
    // not 2013. Other constraint codes, such as a foreign key's, return false and go on to the
    // table.
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        out.id = 2410;
        return true;
    case SQLITE_CONSTRAINT_UNIQUE:
        out.id = 2413;
        return true;
    case SQLITE_CONSTRAINT_CHECK:
        out.id = 2206;
        return true;
    case SQLITE_CONSTRAINT_TRIGGER:
        out.id = 2412;
        return true;
    case SQLITE_CONSTRAINT_NOTNULL: {
        out.id = 2411;
        // The id holds even if the message does not fit, and then there are no arguments. "NOT
        // NULL constraint failed: t.a" gives t and a. With more than one dot the table's part ends
        // at the first, so a.b.c gives a and b.c.
        std::vector<std::string> parts;
        if (matchForm("NOT NULL constraint failed: %s.%s", message.c_str(), parts))
            out.arguments = parts;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

ErrorDetail detailOfEngineMessage(const std::string& message, int extendedCode) {
    ErrorDetail detail;
    detail.message = message;
    if (constraintDetail(message, extendedCode, detail))
        return detail;
    // Comes after the constraint check, so a constraint failure keeps its id however long its
    // message is. Beyond the limit the many ends a placeholder can try would cost too much, and
    // the detail goes back with the message alone.
    if (message.size() > kLongestMatchedMessage)
        return detail;
    // Each form starts with an empty list. If none fits, the id stays -1 and the arguments stay
    // empty.
    for (const MessageForm& form : kMessageForms) {
        std::vector<std::string> arguments;
        if (matchForm(form.form, message.c_str(), arguments)) {
            detail.id = form.id;
            detail.arguments = std::move(arguments);
            break;
        }
    }
    return detail;
}

ErrorDetail sqliteErrorDetail(sqlite3* db) {
    // There may be no handle at all, as when opening fails for lack of memory. The detail then has
    // this fixed message and keeps the id -1, as the table is not asked.
    if (!db) {
        ErrorDetail detail;
        detail.message = "out of memory";
        return detail;
    }
    // The engine keeps the message and the code only for the latest call on the connection, so
    // this has to run before any other call on the same handle replaces them. The message is
    // copied into the detail, which stays valid afterwards.
    const char* message = sqlite3_errmsg(db);
    return detailOfEngineMessage(message ? message : "", sqlite3_extended_errcode(db));
}

}  // namespace tuvo
