/*
 * Works out which parameters of an INSERT, REPLACE or UPDATE are stored straight into a column,
 * and with what affinity. The text is cut into tokens, FormReader notes the target of parameter
 * tokens by token index, numberParameters turns those indexes into the engine's parameter numbers,
 * and tableColumns supplies the affinities. Token indexes are the key that joins these steps, so
 * the token list must stay unchanged between them. A step that cannot follow the statement ends
 * the work with an empty result, which means that nothing is known about its parameters.
 */
#include "player/storage/sql/engine/SqlParameterTargets.h"

#include <map>
#include <string>

#include <sqlite3.h>

#include "player/storage/sql/engine/SqlAffinity.h"

namespace tuvo {

namespace {

enum class TokenKind : uint8_t { Word, QuotedName, String, Number, Blob, Parameter, Punct };

struct Token {
    TokenKind kind;
    // A word as written, a quoted name without its quotes, a parameter
    // with its prefix; a punctuation character alone.
    std::u16string text;
};

// Any unit from 0x80 up counts as part of a name, surrogate halves included, so a name outside
// ASCII stays one token.
bool isNameStart(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool isNameChar(char16_t c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c - 'A' + 'a') : c; }

// Ignores case for ASCII letters only, as the engine does for its names: "É" and "é" remain
// different.
bool sameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The byte goes through uint8_t so that a value from 0x80 up is not sign-extended. Bytes are
// compared with UTF-16 units one to one, so b has to be ASCII to match properly.
bool sameName(const std::u16string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != char16_t(lower(char16_t(uint8_t(b[i])))))
            return false;
    return true;
}

// The tokens of the text's first statement (up to a ';' outside
// parentheses). False for text the scan cannot follow (an unterminated
// quote): nothing is then mapped.
bool tokenize(const char16_t* s, int32_t n, std::vector<Token>& out) {
    int32_t i = 0;
    int32_t depth = 0;
    // Reads from the opening quote at i to past the closing one. A doubled quote stands for one
    // quote character, so 'it''s' yields it's; a ']' has no such escape and closes at once.
    // Reaching the end of the text first gives false, and no token is added.
    auto quoted = [&](char16_t close, TokenKind kind) {
        std::u16string text;
        ++i;
        for (;;) {
            if (i >= n)
                return false;
            if (s[i] == close) {
                if (close != ']' && i + 1 < n && s[i + 1] == close) {
                    text.push_back(close);
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            text.push_back(s[i++]);
        }
        out.push_back({kind, text});
        return true;
    };
    while (i < n) {
        char16_t c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // Comments leave no token, so a '?' inside one is not counted as a parameter.
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/'))
                ++i;
            // For a comment that is never closed this moves i past n; the outer loop then simply
            // ends, and the tokens found so far stand.
            i += 2;
        } else if (c == '"' || c == '`') {
            if (!quoted(c, TokenKind::QuotedName))
                return false;
        } else if (c == '[') {
            if (!quoted(']', TokenKind::QuotedName))
                return false;
        } else if (c == '\'') {
            if (!quoted('\'', TokenKind::String))
                return false;
        } else if ((c == 'x' || c == 'X') && i + 1 < n && s[i + 1] == '\'') {
            // Steps over the x so that the quote is at i, where quoted() expects it. This branch
            // must come before the one for names, since x is also a name start.
            ++i;
            if (!quoted('\'', TokenKind::Blob))
                return false;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            int32_t start = i;
            // A sign belongs to the number only right after an e, so 1e-5 is one token while 1-5
            // is three. The first character always passes one of the first two tests, so s[i - 1]
            // is not read before the start.
            while (i < n && (isNameChar(s[i]) || s[i] == '.' ||
                             ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                ++i;
            out.push_back({TokenKind::Number, std::u16string(s + start, size_t(i - start))});
        } else if (c == '?') {
            int32_t start = i++;
            while (i < n && isDigit(s[i]))
                ++i;
            out.push_back({TokenKind::Parameter, std::u16string(s + start, size_t(i - start))});
        } else if ((c == ':' || c == '@' || c == '#' || c == '$') && i + 1 < n && isNameChar(s[i + 1])) {
            // The prefix stays in the text, because :a and @a are different parameters to the
            // engine. After a '$', the name may also hold "::" and end in a parenthesised suffix,
            // as in $a::b(c), all of it one token.
            int32_t start = i++;
            for (;;) {
                while (i < n && isNameChar(s[i]))
                    ++i;
                if (c == '$' && i + 2 < n && s[i] == ':' && s[i + 1] == ':') {
                    i += 2;
                    continue;
                }
                break;
            }
            if (c == '$' && i < n && s[i] == '(') {
                while (i < n && s[i] != ')')
                    ++i;
                if (i >= n)
                    return false;
                ++i;
            }
            out.push_back({TokenKind::Parameter, std::u16string(s + start, size_t(i - start))});
        } else if (isNameStart(c)) {
            int32_t start = i;
            while (i < n && isNameChar(s[i]))
                ++i;
            out.push_back({TokenKind::Word, std::u16string(s + start, size_t(i - start))});
        } else {
            ++i;
            // The depth counts parentheses of the statement itself, as those inside quotes or
            // comments never get here. A stray ')' makes it negative, and a ';' still ends the
            // statement then.
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (c == ';' && depth <= 0)
                return true;
            out.push_back({TokenKind::Punct, std::u16string(1, c)});
        }
    }
    return true;
}

std::string utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // Joins a surrogate pair into one code point and consumes its second half: d83d de00
        // becomes 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. A half without its partner stays as it
        // is and is written as three bytes below.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (s[++i] - 0xdc00);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xc0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.push_back(char(0xe0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else {
            out.push_back(char(0xf0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

// The parameter number of each parameter token, as the engine gives them:
// "?" takes the next number, "?NNN" the number NNN, a name the number it
// got where it first appeared (or the next one). Empty when the count does
// not agree with the prepared statement.
std::vector<int32_t> numberParameters(sqlite3_stmt* statement, const std::vector<Token>& tokens) {
    // Parallel to the tokens, with 0 for those that are no parameters. For "?, :a, ?5, :a, ?" the
    // numbers are 1, 2, 5, 2 and 6: the explicit 5 raises the count, and the plain "?" after it
    // goes on from there.
    std::vector<int32_t> numbers(tokens.size(), 0);
    std::map<std::u16string, int32_t> named;
    int32_t count = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind != TokenKind::Parameter)
            continue;
        int32_t number;
        if (t.text == u"?") {
            number = ++count;
        } else if (t.text[0] == '?') {
            number = 0;
            // Stopping once the number reaches 1000000 keeps it below ten million, so a long run
            // of digits cannot overflow.
            for (size_t k = 1; k < t.text.size() && number < 1000000; ++k)
                number = number * 10 + (t.text[k] - '0');
            if (number > count)
                count = number;
        } else {
            auto it = named.find(t.text);
            if (it != named.end()) {
                number = it->second;
            } else {
                number = ++count;
                named[t.text] = number;
            }
        }
        numbers[i] = number;
    }
    // The engine's count is its highest parameter number, not how many parameters there are, which
    // is why count follows the maximum.
    if (count != sqlite3_bind_parameter_count(statement))
        return {};
    // The count alone could agree while names are numbered differently, so each name is also
    // checked against the number the engine gave it.
    for (const auto& [name, number] : named)
        if (sqlite3_bind_parameter_index(statement, utf8(name).c_str()) != number)
            return {};
    return numbers;
}

struct TableColumn {
    std::u16string name;
    char affinity;
    bool listed;  // takes a value of an INSERT without a column list
};

// The columns of a table, in order, from the engine's catalogue.
std::vector<TableColumn> tableColumns(sqlite3* db, const std::u16string* schema, const std::u16string& table) {
    // Stays empty when the query cannot be prepared or the table is not found; the caller then
    // gives up.
    std::vector<TableColumn> columns;
    sqlite3_stmt* query = nullptr;
    const char* sql = schema ? "SELECT name, type, hidden FROM pragma_table_xinfo(?1, ?2)"
                             : "SELECT name, type, hidden FROM pragma_table_xinfo(?1)";
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) != SQLITE_OK)
        return columns;
    // The names are bound as values, so they need no quoting whatever characters they hold. The
    // length is in bytes, two per UTF-16 unit.
    sqlite3_bind_text16(query, 1, table.data(), int(table.size() * 2), SQLITE_TRANSIENT);
    if (schema)
        sqlite3_bind_text16(query, 2, schema->data(), int(schema->size() * 2), SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW) {
        TableColumn c;
        if (const void* name = sqlite3_column_text16(query, 0))
            c.name = static_cast<const char16_t*>(name);
        c.affinity = declaredTypeAffinity(reinterpret_cast<const char*>(sqlite3_column_text(query, 1)));
        // A hidden value other than 0 marks hidden and generated columns. They take no value in an
        // INSERT without a column list, but are kept here so that the list holds the whole table.
        c.listed = sqlite3_column_int(query, 2) == 0;
        columns.push_back(std::move(c));
    }
    sqlite3_finalize(query);
    return columns;
}

// Reads the statement's form; each parameter token stored straight into a
// column gets that column's name (or its position, -1 - k, for an INSERT
// without a column list).
class FormReader {
public:
    // Keeps a reference to the tokens, which must outlive the reader.
    explicit FormReader(const std::vector<Token>& tokens) : t_(tokens) {}

    bool read() {
        if (isWord("INSERT") || isWord("REPLACE"))
            return readInsert();
        if (isWord("UPDATE"))
            return readUpdate();
        // Other openings, such as WITH or SELECT, are not followed.
        return false;
    }

    std::u16string schema;
    bool hasSchema = false;
    std::u16string table;
    // Token index of a parameter -> the column's name, or its position.
    std::map<size_t, std::u16string> byName;
    // The position counts from 0 among the values of one row and is resolved against the listed
    // columns later.
    std::map<size_t, int32_t> byPosition;

private:
    bool more() const { return i_ < t_.size(); }
    // Only an unquoted word can be a keyword; a quoted "values" is a name.
    bool isWord(const char* w) const { return more() && t_[i_].kind == TokenKind::Word && sameName(t_[i_].text, w); }
    bool isPunct(char16_t c) const { return more() && t_[i_].kind == TokenKind::Punct && t_[i_].text[0] == c; }
    bool isName() const { return more() && (t_[i_].kind == TokenKind::Word || t_[i_].kind == TokenKind::QuotedName); }

    bool readTableName() {
        if (!isName())
            return false;
        table = t_[i_++].text;
        if (isPunct('.')) {
            ++i_;
            if (!isName())
                return false;
            // The name read first was the schema, and the one after the dot is the table.
            schema = table;
            hasSchema = true;
            table = t_[i_++].text;
        }
        // The alias is passed over, as columns are looked up by the table's own name.
        if (isWord("AS")) {
            ++i_;
            if (!isName())
                return false;
            ++i_;
        }
        return true;
    }

    // Whether the expression at the cursor is one parameter followed by one
    // of the ends; the cursor then stands on the parameter.
    bool loneParameter(const char* const* endWords) const {
        // In "a = ?1, b = ?2 + 1" the first parameter is alone and gets its column's affinity. The
        // second is followed by '+', so its value is only an operand and the column says nothing
        // about it.
        if (!more() || t_[i_].kind != TokenKind::Parameter)
            return false;
        size_t next = i_ + 1;
        if (next >= t_.size())
            return true;
        const Token& n = t_[next];
        if (n.kind == TokenKind::Punct && (n.text[0] == ',' || n.text[0] == ')'))
            return true;
        if (n.kind == TokenKind::Word && endWords)
            for (const char* const* w = endWords; *w; ++w)
                if (sameName(n.text, *w))
                    return true;
        return false;
    }

    // Skips an expression: to a ',' or ')' outside its own parentheses, or
    // to one of the end words.
    void skipExpression(const char* const* endWords) {
        // Commas, closing parentheses and end words count only at depth 0, so the comma in max(?1,
        // 2) or the FROM of a subquery does not end the expression. The cursor is left on the
        // token that ended it, for the caller to examine.
        int32_t depth = 0;
        while (more()) {
            const Token& k = t_[i_];
            if (k.kind == TokenKind::Punct) {
                if (k.text[0] == '(')
                    ++depth;
                else if (k.text[0] == ')') {
                    if (depth == 0)
                        return;
                    --depth;
                } else if (k.text[0] == ',' && depth == 0)
                    return;
            } else if (k.kind == TokenKind::Word && depth == 0 && endWords) {
                for (const char* const* w = endWords; *w; ++w)
                    if (sameName(k.text, *w))
                        return;
            }
            ++i_;
        }
    }

    bool readInsert() {
        ++i_;
        if (isWord("OR")) {
            // Passes OR and the conflict action, such as IGNORE.
            i_ += 2;
        }
        if (!isWord("INTO"))
            return false;
        ++i_;
        if (!readTableName())
            return false;
        std::vector<std::u16string> listed;
        bool hasList = false;
        if (isPunct('(')) {
            hasList = true;
            ++i_;
            while (isName()) {
                listed.push_back(t_[i_++].text);
                if (isPunct(','))
                    ++i_;
            }
            if (!isPunct(')'))
                return false;
            ++i_;
        }
        // An INSERT fed by a SELECT or by DEFAULT VALUES stops here and maps nothing.
        if (!isWord("VALUES"))
            return false;
        ++i_;
        while (isPunct('(')) {
            ++i_;
            // k starts again at 0 for each row, so in VALUES (?1, ?2), (?3, ?4) both ?1 and ?3
            // belong to the first column. It advances for skipped expressions too, which keeps
            // later values on their own columns.
            for (int32_t k = 0; more() && !isPunct(')'); ++k) {
                if (loneParameter(nullptr)) {
                    if (!hasList)
                        byPosition[i_] = k;
                    else if (size_t(k) < listed.size())
                        byName[i_] = listed[size_t(k)];
                    ++i_;
                } else {
                    skipExpression(nullptr);
                }
                if (isPunct(','))
                    ++i_;
            }
            if (!isPunct(')'))
                return false;
            ++i_;
            if (!isPunct(','))
                break;
            ++i_;
        }
        // What follows the rows, such as an ON CONFLICT clause, is not read. Its parameters have
        // no target, which the caller treats as a refusal.
        return true;
    }

    bool readUpdate() {
        // Words that can follow the last assignment; the null pointer ends the list.
        static const char* const kEnds[] = {"FROM", "WHERE", "RETURNING", "ORDER", "LIMIT", nullptr};
        ++i_;
        if (isWord("OR"))
            i_ += 2;
        if (!readTableName())
            return false;
        if (isWord("INDEXED")) {
            // INDEXED BY and the index name are three tokens, NOT INDEXED two. Running past the
            // last token does no harm, as the tests at the cursor check more() first.
            i_ += 3;
        } else if (isWord("NOT")) {
            i_ += 2;
        }
        if (!isWord("SET"))
            return false;
        ++i_;
        while (more()) {
            // The index check comes first, since the name may be the last token.
            if (isName() && i_ + 1 < t_.size() && t_[i_ + 1].kind == TokenKind::Punct && t_[i_ + 1].text[0] == '=') {
                std::u16string column = t_[i_].text;
                i_ += 2;
                if (loneParameter(kEnds)) {
                    byName[i_] = column;
                    ++i_;
                } else {
                    skipExpression(kEnds);
                }
            } else {
                // A row of columns set from a row value: left as it is.
                skipExpression(kEnds);
                if (more() && isPunct(')'))
                    ++i_;
                continue;
            }
            // No comma means that the assignments are over. Parameters in a WHERE clause get no
            // target, so in "SET a = ?1 WHERE b = ?1" the second use makes ?1 unknown.
            if (!isPunct(','))
                break;
            ++i_;
        }
        return true;
    }

    const std::vector<Token>& t_;
    size_t i_ = 0;
};

}  // namespace

// The text must be the one the statement was prepared from. A result that is not empty is indexed
// by parameter number, so it has one more element than there are parameters and element 0 is
// unused. The catalogue is queried last, only after the text has given a target and its numbering
// agrees with the engine's.
std::vector<char> parameterColumnAffinities(sqlite3_stmt* statement, const char16_t* text, int32_t units) {
    int32_t parameters = sqlite3_bind_parameter_count(statement);
    if (parameters == 0)
        return {};
    std::vector<Token> tokens;
    if (!tokenize(text, units, tokens))
        return {};
    FormReader form(tokens);
    if (!form.read() || (form.byName.empty() && form.byPosition.empty()))
        return {};
    std::vector<int32_t> numbers = numberParameters(statement, tokens);
    if (numbers.empty())
        return {};
    std::vector<TableColumn> columns =
        tableColumns(sqlite3_db_handle(statement), form.hasSchema ? &form.schema : nullptr, form.table);
    if (columns.empty())
        return {};
    // Holds pointers into columns, which must not grow or move while they are in use.
    std::vector<TableColumn*> positional;
    for (TableColumn& c : columns)
        if (c.listed)
            positional.push_back(&c);
    // Per parameter: the one affinity of every place it is stored, or none
    // as soon as a place is no column or disagrees.
    std::vector<char> affinities(size_t(parameters) + 1, kAffinityUnknown);
    std::vector<bool> decided(size_t(parameters) + 1, false);
    // A refusal is final. With ?1 stored in an INTEGER, a TEXT and another TEXT column, the second
    // place refuses it; the third agrees with the second but cannot undo that.
    std::vector<bool> refused(size_t(parameters) + 1, false);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Parameter)
            continue;
        int32_t number = numbers[i];
        if (number < 1 || number > parameters)
            return {};
        char affinity = kAffinityUnknown;
        // A name that is not among the table's columns, such as rowid, leaves the affinity unknown
        // and so refuses the parameter.
        if (auto it = form.byName.find(i); it != form.byName.end()) {
            for (const TableColumn& c : columns)
                if (sameName(c.name, it->second))
                    affinity = c.affinity;
        } else if (auto at = form.byPosition.find(i); at != form.byPosition.end()) {
            if (size_t(at->second) < positional.size())
                affinity = positional[size_t(at->second)]->affinity;
        }
        if (affinity == kAffinityUnknown || (decided[size_t(number)] && affinities[size_t(number)] != affinity))
            refused[size_t(number)] = true;
        affinities[size_t(number)] = affinity;
        decided[size_t(number)] = true;
    }
    bool any = false;
    // Refused parameters are cleared only now, because the loop above keeps overwriting the
    // affinity with that of the latest place. Numbers that no token uses, such as 1 to 4 when only
    // ?5 appears, are unknown from the start.
    for (int32_t n = 1; n <= parameters; ++n) {
        if (refused[size_t(n)])
            affinities[size_t(n)] = kAffinityUnknown;
        any = any || affinities[size_t(n)] != kAffinityUnknown;
    }
    // A list with nothing but unknowns is returned as empty, so callers have one form of "nothing
    // known" to test for.
    if (!any)
        return {};
    return affinities;
}

}  // namespace tuvo
