#include "player/storage/sql/engine/SqlStoreTargets.h"

#include <algorithm>
#include <map>
#include <string>

#include <sqlite3.h>

#include "player/storage/sql/engine/EngineConnection.h"
#include "player/storage/sql/engine/SqlAffinity.h"
#include "player/storage/sql/engine/SqlTokens.h"

namespace tuvo {

namespace {

constexpr size_t kNoToken = size_t(-1);

// One value the statement stores: the tokens [first, last) of its
// expression and its column, by name or by its position among the columns
// an INSERT without a column list fills (-1: neither, no column).
struct StoredValue {
    size_t first = 0;
    size_t last = 0;
    std::u16string column;
    int32_t position = -1;
};

// Reads the statement's form: its table, the values it stores, and where
// an INSERT's rows and column list end (where the columns it leaves out
// can be added).
class FormReader {
public:
    explicit FormReader(const std::vector<SqlToken>& tokens) : t_(tokens) {}

    bool read() {
        if (isWord("WITH") && !skipCommonTables())
            return false;
        if (isWord("INSERT") || isWord("REPLACE"))
            return readInsert();
        if (isWord("UPDATE"))
            return readUpdate();
        return false;
    }

    std::u16string schema;
    bool hasSchema = false;
    std::u16string table;
    std::vector<StoredValue> values;
    // INSERT: its column list (and the token of its ')'), the ')' of each
    // row of VALUES, the tokens of a SELECT's rows, the token DEFAULT of
    // DEFAULT VALUES.
    bool insert = false;
    bool hasList = false;
    std::vector<std::u16string> listed;
    size_t listClose = kNoToken;
    std::vector<size_t> rowCloses;
    size_t selectFirst = kNoToken;
    size_t selectLast = kNoToken;
    size_t defaultValues = kNoToken;

private:
    bool more() const { return i_ < t_.size(); }
    bool isWord(const char* w) const { return more() && t_[i_].isWord(w); }
    bool nextIsWord(const char* w) const { return i_ + 1 < t_.size() && t_[i_ + 1].isWord(w); }
    bool isPunct(char16_t c) const { return more() && t_[i_].isPunct(c); }
    bool isName() const { return more() && t_[i_].isName(); }
    bool atUpsert() const { return isWord("ON") && nextIsWord("CONFLICT"); }

    // WITH [RECURSIVE] name [(columns)] AS [NOT] [MATERIALIZED] (...), ...:
    // to the statement's own first word.
    bool skipCommonTables() {
        ++i_;
        int32_t depth = 0;
        for (; more(); ++i_) {
            const SqlToken& k = t_[i_];
            if (k.isPunct('('))
                ++depth;
            else if (k.isPunct(')'))
                --depth;
            else if (depth == 0 && (k.isWord("INSERT") || k.isWord("REPLACE") || k.isWord("UPDATE") ||
                                    k.isWord("DELETE") || k.isWord("SELECT") || k.isWord("VALUES")))
                return true;
        }
        return false;
    }

    bool readTableName() {
        if (!isName())
            return false;
        table = t_[i_++].text;
        if (isPunct('.')) {
            ++i_;
            if (!isName())
                return false;
            schema = table;
            hasSchema = true;
            table = t_[i_++].text;
        }
        if (isWord("AS")) {
            ++i_;
            if (!isName())
                return false;
            ++i_;
        }
        return true;
    }

    void skipParentheses() {
        int32_t depth = 0;
        for (; more(); ++i_) {
            if (t_[i_].isPunct('('))
                ++depth;
            else if (t_[i_].isPunct(')') && --depth == 0) {
                ++i_;
                return;
            }
        }
    }

    // Skips an expression: to a ',' or ')' outside its own parentheses, or
    // to one of the end words.
    void skipExpression(const char* const* endWords) {
        int32_t depth = 0;
        for (; more(); ++i_) {
            const SqlToken& k = t_[i_];
            if (k.isPunct('(')) {
                ++depth;
            } else if (k.isPunct(')')) {
                if (depth == 0)
                    return;
                --depth;
            } else if (k.isPunct(',') && depth == 0) {
                return;
            } else if (k.kind == SqlTokenKind::Word && depth == 0 && endWords) {
                for (const char* const* w = endWords; *w; ++w)
                    if (k.isWord(*w))
                        return;
            }
        }
    }

    bool readInsert() {
        ++i_;
        if (isWord("OR"))
            i_ += 2;
        if (!isWord("INTO"))
            return false;
        ++i_;
        if (!readTableName())
            return false;
        insert = true;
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
            listClose = i_++;
        }
        if (isWord("DEFAULT")) {
            if (!nextIsWord("VALUES"))
                return false;
            defaultValues = i_;
            i_ += 2;
            return readTail();
        }
        size_t start = i_;
        if (isWord("VALUES") && readRows())
            return readTail();
        // A SELECT (VALUES followed by more is one too): its rows are stored
        // as they come, up to an upsert, RETURNING or the end.
        values.clear();
        rowCloses.clear();
        i_ = start;
        selectFirst = i_;
        for (int32_t depth = 0; more(); ++i_) {
            if (t_[i_].isPunct('('))
                ++depth;
            else if (t_[i_].isPunct(')'))
                --depth;
            else if (depth == 0 && (atUpsert() || isWord("RETURNING")))
                break;
        }
        selectLast = i_;
        return selectLast > selectFirst && readTail();
    }

    // VALUES (...)[, (...)], when nothing but an upsert, RETURNING or the
    // end follows.
    bool readRows() {
        ++i_;
        while (isPunct('(')) {
            ++i_;
            for (int32_t k = 0; more() && !isPunct(')'); ++k) {
                StoredValue v;
                v.first = i_;
                skipExpression(nullptr);
                v.last = i_;
                if (!hasList)
                    v.position = k;
                else if (size_t(k) < listed.size())
                    v.column = listed[size_t(k)];
                values.push_back(std::move(v));
                if (isPunct(','))
                    ++i_;
            }
            if (!isPunct(')'))
                return false;
            rowCloses.push_back(i_++);
            if (!isPunct(','))
                break;
            ++i_;
        }
        return !more() || atUpsert() || isWord("RETURNING");
    }

    // Upserts and RETURNING.
    bool readTail() {
        static const char* const kUpdateEnds[] = {"WHERE", "RETURNING", "ON", nullptr};
        static const char* const kWhereEnds[] = {"RETURNING", "ON", nullptr};
        while (atUpsert()) {
            i_ += 2;
            if (isPunct('('))
                skipParentheses();
            if (isWord("WHERE")) {
                ++i_;
                skipExpression(nullptr);
                while (more() && !isWord("DO"))
                    ++i_;
            }
            if (!isWord("DO"))
                return false;
            ++i_;
            if (isWord("NOTHING")) {
                ++i_;
                continue;
            }
            if (!isWord("UPDATE") || !nextIsWord("SET"))
                return false;
            i_ += 2;
            if (!readSetList(kUpdateEnds))
                return false;
            if (isWord("WHERE")) {
                ++i_;
                skipExpression(kWhereEnds);
            }
        }
        return !more() || isWord("RETURNING");
    }

    bool readUpdate() {
        static const char* const kEnds[] = {"FROM", "WHERE", "RETURNING", "ORDER", "LIMIT", nullptr};
        ++i_;
        if (isWord("OR"))
            i_ += 2;
        if (!readTableName())
            return false;
        if (isWord("INDEXED"))
            i_ += 3;
        else if (isWord("NOT"))
            i_ += 2;
        if (!isWord("SET"))
            return false;
        ++i_;
        return readSetList(kEnds);
    }

    // col = expr, (col, col) = (expr, expr), ...: a row of columns set from
    // a subquery keeps the engine's affinity.
    bool readSetList(const char* const* ends) {
        while (more()) {
            if (isName() && i_ + 1 < t_.size() && t_[i_ + 1].isPunct('=')) {
                StoredValue v;
                v.column = t_[i_].text;
                i_ += 2;
                v.first = i_;
                skipExpression(ends);
                v.last = i_;
                values.push_back(std::move(v));
            } else if (isPunct('(')) {
                ++i_;
                std::vector<std::u16string> columns;
                while (isName()) {
                    columns.push_back(t_[i_++].text);
                    if (isPunct(','))
                        ++i_;
                }
                if (!isPunct(')') || i_ + 1 >= t_.size() || !t_[i_ + 1].isPunct('='))
                    return false;
                i_ += 2;
                bool row = isPunct('(') && i_ + 1 < t_.size() && !t_[i_ + 1].isWord("SELECT") &&
                           !t_[i_ + 1].isWord("VALUES") && !t_[i_ + 1].isWord("WITH");
                if (row) {
                    ++i_;
                    for (size_t k = 0; more() && !isPunct(')'); ++k) {
                        StoredValue v;
                        v.first = i_;
                        skipExpression(nullptr);
                        v.last = i_;
                        if (k < columns.size())
                            v.column = columns[k];
                        values.push_back(std::move(v));
                        if (isPunct(','))
                            ++i_;
                    }
                    if (!isPunct(')'))
                        return false;
                    ++i_;
                } else {
                    skipExpression(ends);
                }
            } else {
                return false;
            }
            if (!isPunct(','))
                break;
            ++i_;
        }
        return true;
    }

    const std::vector<SqlToken>& t_;
    size_t i_ = 0;
};

// The parameter number of each parameter token, as the engine gives them:
// "?" takes the next number, "?NNN" the number NNN, a name the number it
// got where it first appeared (or the next one). False when the count does
// not agree with the prepared statement.
bool numberParameters(sqlite3_stmt* statement, const std::vector<SqlToken>& tokens, std::vector<int32_t>& numbers) {
    numbers.assign(tokens.size(), 0);
    std::map<std::u16string, int32_t> named;
    int32_t count = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        if (t.kind != SqlTokenKind::Parameter)
            continue;
        int32_t number;
        if (t.text == u"?") {
            number = ++count;
        } else if (t.text[0] == '?') {
            number = 0;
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
    if (count != sqlite3_bind_parameter_count(statement))
        return false;
    for (const auto& [name, number] : named)
        if (sqlite3_bind_parameter_index(statement, utf8OfSql(name).c_str()) != number)
            return false;
    return true;
}

struct TableColumn {
    std::u16string name;
    char affinity;
    bool listed;  // takes a value of an INSERT without a column list
    bool hasDefault;
    std::u16string defaultText;
};

struct TableOfStatement {
    // A table whose rows are records (not a view or a virtual table).
    bool storesRecords = false;
    std::vector<TableColumn> columns;
};

std::u16string textColumn(sqlite3_stmt* query, int column) {
    const void* text = sqlite3_column_text16(query, column);
    return text ? std::u16string(static_cast<const char16_t*>(text)) : std::u16string();
}

// The table the statement names, as the engine finds it (an unqualified
// name: temp first, then main, then the attached databases).
TableOfStatement tableOfStatement(sqlite3* db, const std::u16string* schema, const std::u16string& table) {
    TableOfStatement out;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT schema, type FROM pragma_table_list(?1)", -1, &query, nullptr) != SQLITE_OK)
        return out;
    sqlite3_bind_text16(query, 1, table.data(), int(table.size() * 2), SQLITE_TRANSIENT);
    int32_t best = -1;
    std::u16string type;
    while (sqlite3_step(query) == SQLITE_ROW) {
        std::u16string where = textColumn(query, 0);
        int32_t rank = schema ? (sameSqlName(where, *schema) ? 0 : -1)
                              : (sameSqlName(where, "temp") ? 0 : sameSqlName(where, "main") ? 1 : 2);
        if (rank >= 0 && (best < 0 || rank < best)) {
            best = rank;
            type = textColumn(query, 1);
        }
    }
    sqlite3_finalize(query);
    if (best < 0 || !sameSqlName(type, "table"))
        return out;
    out.storesRecords = true;
    const char* sql = schema ? "SELECT name, type, hidden, dflt_value FROM pragma_table_xinfo(?1, ?2)"
                             : "SELECT name, type, hidden, dflt_value FROM pragma_table_xinfo(?1)";
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) != SQLITE_OK)
        return out;
    sqlite3_bind_text16(query, 1, table.data(), int(table.size() * 2), SQLITE_TRANSIENT);
    if (schema)
        sqlite3_bind_text16(query, 2, schema->data(), int(schema->size() * 2), SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW) {
        TableColumn c;
        c.name = textColumn(query, 0);
        c.affinity = declaredTypeAffinity(reinterpret_cast<const char*>(sqlite3_column_text(query, 1)));
        c.listed = sqlite3_column_int(query, 2) == 0;
        c.hasDefault = sqlite3_column_type(query, 3) != SQLITE_NULL;
        c.defaultText = textColumn(query, 3);
        out.columns.push_back(std::move(c));
    }
    sqlite3_finalize(query);
    return out;
}

// Whether the engine's own affinity does not do what the column's does:
// those values are converted. (TEXT differs only for a bound Date, which a
// parameter's conversion handles; NONE, OBJECT, XML and XMLLIST keep what
// they get.)
bool converts(char affinity) {
    switch (affinity) {
    case kAffinityNumeric:
    case kAffinityInteger:
    case kAffinityReal:
    case kAffinityDate:
    case kAffinityBoolean:
    case kAffinityByteArray:
        return true;
    default:
        return false;
    }
}

// Whether the expression is a literal the conversion would keep as it is:
// NULL, or a number (an integer one for INTEGER; none for BOOLEAN, which
// makes every number 0 or 1).
bool keptAsWritten(const std::vector<SqlToken>& t, size_t first, size_t last, char affinity) {
    if (last == first + 1 && t[first].isWord("NULL"))
        return true;
    if (affinity == kAffinityBoolean)
        return false;
    if (last == first + 2 && (t[first].isPunct('-') || t[first].isPunct('+')))
        ++first;
    if (last != first + 1 || t[first].kind != SqlTokenKind::Number)
        return false;
    if (affinity != kAffinityInteger)
        return true;
    const std::u16string& n = t[first].text;
    return n.find_first_of(u".eE") == std::u16string::npos;
}

struct TextEdit {
    int32_t at;
    int32_t to;  // the end of the text replaced (at: an insertion)
    std::u16string text;
};

std::u16string ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

std::u16string convertedCall(const std::u16string& inner, char affinity) {
    return ascii(kColumnAffinityFunction) + u"(" + inner + u", '" + char16_t(affinity) + u"')";
}

}  // namespace

StoredValueConversion storedValueConversion(sqlite3_stmt* statement, const char16_t* text, int32_t units) {
    StoredValueConversion out;
    std::vector<SqlToken> tokens;
    int32_t statementEnd = units;
    if (!tokenizeSql(text, units, tokens, &statementEnd))
        return out;
    FormReader form(tokens);
    if (!form.read())
        return out;
    std::vector<int32_t> numbers;
    if (!numberParameters(statement, tokens, numbers))
        return out;
    TableOfStatement table =
        tableOfStatement(sqlite3_db_handle(statement), form.hasSchema ? &form.schema : nullptr, form.table);
    if (!table.storesRecords || table.columns.empty())
        return out;
    std::vector<const TableColumn*> positional;
    for (const TableColumn& c : table.columns)
        if (c.listed)
            positional.push_back(&c);
    auto columnNamed = [&](const std::u16string& name) -> const TableColumn* {
        for (const TableColumn& c : table.columns)
            if (sameSqlName(c.name, name))
                return &c;
        return nullptr;
    };
    auto columnOf = [&](const StoredValue& v) -> const TableColumn* {
        if (v.position >= 0)
            return size_t(v.position) < positional.size() ? positional[size_t(v.position)] : nullptr;
        return v.column.empty() ? nullptr : columnNamed(v.column);
    };

    // A parameter is converted as it is bound when every place it appears
    // is a value stored as it stands into columns of one affinity.
    int32_t parameters = sqlite3_bind_parameter_count(statement);
    std::vector<char> loneAffinity(tokens.size(), kAffinityUnknown);
    for (const StoredValue& v : form.values)
        if (v.last == v.first + 1 && tokens[v.first].kind == SqlTokenKind::Parameter)
            if (const TableColumn* c = columnOf(v))
                loneAffinity[v.first] = c->affinity;
    std::vector<char> affinities(size_t(parameters) + 1, kAffinityUnknown);
    std::vector<bool> decided(size_t(parameters) + 1, false);
    std::vector<bool> refused(size_t(parameters) + 1, false);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != SqlTokenKind::Parameter)
            continue;
        size_t number = size_t(numbers[i]);
        if (number < 1 || number > size_t(parameters))
            return out;
        char affinity = loneAffinity[i];
        if (affinity == kAffinityUnknown || (decided[number] && affinities[number] != affinity))
            refused[number] = true;
        affinities[number] = affinity;
        decided[number] = true;
    }
    bool anyParameter = false;
    for (size_t n = 1; n <= size_t(parameters); ++n) {
        if (refused[n])
            affinities[n] = kAffinityUnknown;
        anyParameter = anyParameter || affinities[n] != kAffinityUnknown;
    }
    if (anyParameter)
        out.parameterAffinities = affinities;

    // The other values are wrapped where they are written.
    std::vector<TextEdit> edits;
    for (const StoredValue& v : form.values) {
        const TableColumn* c = columnOf(v);
        if (!c || !converts(c->affinity) || v.last <= v.first)
            continue;
        if (v.last == v.first + 1 && tokens[v.first].kind == SqlTokenKind::Parameter &&
            affinities[size_t(numbers[v.first])] != kAffinityUnknown)
            continue;
        if (keptAsWritten(tokens, v.first, v.last, c->affinity))
            continue;
        std::u16string head = ascii(kColumnAffinityFunction) + u"(";
        std::u16string tail = u", '" + std::u16string(1, char16_t(c->affinity)) + u"')";
        edits.push_back({tokens[v.first].begin, tokens[v.first].begin, head});
        edits.push_back({tokens[v.last - 1].end, tokens[v.last - 1].end, tail});
    }

    // The columns an INSERT leaves out take their defaults, which convert
    // too: they are written into the statement.
    std::vector<const TableColumn*> omitted;
    if (form.insert && (form.hasList || form.defaultValues != kNoToken)) {
        for (const TableColumn& c : table.columns) {
            if (!c.listed || !c.hasDefault || !converts(c.affinity))
                continue;
            bool named = false;
            for (const std::u16string& l : form.listed)
                named = named || sameSqlName(l, c.name);
            if (!named)
                omitted.push_back(&c);
        }
    }
    auto defaultCall = [](const TableColumn* c) { return convertedCall(u"(" + c->defaultText + u")", c->affinity); };

    if (form.defaultValues != kNoToken) {
        if (!omitted.empty()) {
            std::u16string names, calls;
            for (const TableColumn* c : omitted) {
                names += (names.empty() ? u"" : u", ") + quotedSqlName(c->name);
                calls += (calls.empty() ? u"" : u", ") + defaultCall(c);
            }
            edits.push_back({tokens[form.defaultValues].begin, tokens[form.defaultValues + 1].end,
                             u"(" + names + u") VALUES (" + calls + u")"});
        }
    } else if (form.selectFirst != kNoToken) {
        // The SELECT's rows pass through a common table whose columns are
        // named here, and each is converted for the column it fills.
        std::vector<const TableColumn*> targets;
        bool anyConverted = !omitted.empty();
        size_t count = form.hasList ? form.listed.size() : positional.size();
        for (size_t k = 0; k < count; ++k) {
            const TableColumn* c = form.hasList ? columnNamed(form.listed[k]) : positional[k];
            targets.push_back(c);
            anyConverted = anyConverted || (c && converts(c->affinity));
        }
        if (anyConverted && count > 0) {
            std::u16string names, items;
            for (size_t k = 0; k < count; ++k) {
                std::u16string name = u"\"tuvo_" + ascii(std::to_string(k + 1).c_str()) + u"\"";
                names += (k ? u", " : u"") + name;
                const TableColumn* c = targets[k];
                items += (k ? u", " : u"") + (c && converts(c->affinity) ? convertedCall(name, c->affinity) : name);
            }
            for (const TableColumn* c : omitted)
                items += u", " + defaultCall(c);
            edits.push_back({tokens[form.selectFirst].begin, tokens[form.selectFirst].begin,
                             u"WITH \"tuvo_rows\"(" + names + u") AS ("});
            // WHERE 1 keeps an upsert's ON from reading as a join's.
            edits.push_back({tokens[form.selectLast - 1].end, tokens[form.selectLast - 1].end,
                             u") SELECT " + items + u" FROM \"tuvo_rows\" WHERE 1"});
        } else {
            omitted.clear();
        }
    } else if (!omitted.empty()) {
        for (size_t close : form.rowCloses) {
            std::u16string calls;
            for (const TableColumn* c : omitted)
                calls += u", " + defaultCall(c);
            edits.push_back({tokens[close].begin, tokens[close].begin, calls});
        }
    }
    if (!omitted.empty() && form.listClose != kNoToken) {
        std::u16string names;
        for (const TableColumn* c : omitted)
            names += u", " + quotedSqlName(c->name);
        edits.push_back({tokens[form.listClose].begin, tokens[form.listClose].begin, names});
    }
    if (edits.empty())
        return out;
    // In the order of the text; at one place, in the order made (a value's
    // closing part before the defaults that follow it).
    std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.at < b.at; });
    std::u16string converted;
    int32_t at = 0;
    for (const TextEdit& e : edits) {
        converted.append(text + at, size_t(e.at - at));
        converted += e.text;
        at = e.to;
    }
    converted.append(text + at, size_t(statementEnd - at));
    out.convertingText = std::move(converted);
    return out;
}

}  // namespace tuvo
