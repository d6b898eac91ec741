/*
 * Works out, before a statement is prepared, what the connection's version changes about it: a
 * refusal, a shortened text, or nothing. The text is split into tokens once and
 * CompatibilityReader scans them by index. A quoted column default ends the work at once with a
 * refusal. Otherwise the trigger and join scans append spans to one shared list, which is sorted
 * and applied in a single forward copy of the text. The scans change neither tokens nor text, and
 * a result with empty text and no refusal means the statement stands as it is.
 */
#include "player/storage/sql/engine/CompatibilityChecks.h"

#include <algorithm>
#include <vector>

#include <sqlite3.h>

#include "player/storage/sql/engine/SqlTokens.h"

namespace tuvo {

namespace {

// The three limits are compared in different ways (above, at or below, below), and their ranges
// overlap: version 250000 gets the default check and both cutting scans, 199999 only the cutting
// scans, and 300000 only the default check.
constexpr int32_t kUnquotedDefaults = 199999;
constexpr int32_t kTriggerQualifiers = 299999;
constexpr int32_t kJoinRequired = 300000;

// A half-open span of UTF-16 offsets into the statement's text: the character at `at` goes, the
// one at `to` stays.
struct Cut {
    int32_t at;
    int32_t to;
};

// Borrows both the token list and the text, so both must outlive the reader. Token offsets index
// into that same text.
class CompatibilityReader {
public:
    CompatibilityReader(const std::vector<SqlToken>& tokens, const char16_t* text) : t_(tokens), text_(text) {}

    // This and isPunct answer false past the last token, which lets the scans look several tokens
    // ahead in a statement that breaks off early.
    bool isWord(size_t i, const char* w) const { return i < t_.size() && t_[i].isWord(w); }
    bool isPunct(size_t i, char16_t c) const { return i < t_.size() && t_[i].isPunct(c); }

    // The index after the parenthesized group that starts at i.
    size_t afterGroup(size_t i) const {
        // Token i must be the opening parenthesis. For ( a ( b ) ) c starting at 0, depth returns
        // to 0 at token 5 and the result is 6. A group that never closes gives the token count,
        // which callers can use as an exclusive end.
        int32_t depth = 0;
        for (; i < t_.size(); ++i) {
            if (t_[i].isPunct('('))
                ++depth;
            else if (t_[i].isPunct(')') && --depth == 0)
                return i + 1;
        }
        return i;
    }

    bool doubleQuoted(size_t i) const {
        // The token kind does not tell which quote was used, so the character at the token's start
        // decides.
        return i < t_.size() && t_[i].kind == SqlTokenKind::QuotedName && text_[t_[i].begin] == '"';
    }

    // CREATE TABLE's column definitions and ALTER TABLE ... ADD: a DEFAULT
    // that is, or holds, a double-quoted name.
    bool quotedDefault(std::u16string& column) const {
        // The name is stored as each definition begins, so on true `column` is the one whose
        // default was found. On false it may hold the last column passed and means nothing.
        size_t i = 0;
        bool create = isWord(0, "CREATE");
        if (create) {
            i = 1;
            if (isWord(i, "TEMP") || isWord(i, "TEMPORARY"))
                ++i;
            if (!isWord(i, "TABLE"))
                return false;
        } else if (!isWord(0, "ALTER") || !isWord(1, "TABLE")) {
            return false;
        }
        // Column definitions sit at depth 1 in CREATE TABLE, inside its parentheses, and at depth
        // 0 in ALTER TABLE. In CREATE TABLE t(a INTEGER DEFAULT "x"), the parenthesis makes depth
        // 1, a becomes the column, and DEFAULT at that depth is followed by a double-quoted name,
        // so the result is true.
        int32_t depth = 0;
        bool columnNext = false;
        for (; i < t_.size(); ++i) {
            const SqlToken& k = t_[i];
            if (k.isPunct('(')) {
                columnNext = create && depth == 0;
                ++depth;
                continue;
            }
            if (k.isPunct(')')) {
                --depth;
                continue;
            }
            // Only a comma between definitions starts a new column. The one in DECIMAL(10, 2) is
            // at depth 2 and leaves the current name in place.
            if (create && depth == 1 && k.isPunct(',')) {
                columnNext = true;
                continue;
            }
            // The word COLUMN is optional after ADD. With it, the next branch marks the name, so
            // that COLUMN itself is not taken for one.
            if (!create && depth == 0 && k.isWord("ADD")) {
                columnNext = !isWord(i + 1, "COLUMN");
                continue;
            }
            if (!create && depth == 0 && k.isWord("COLUMN")) {
                columnNext = true;
                continue;
            }
            if (columnNext) {
                column = k.text;
                columnNext = false;
                continue;
            }
            if (k.isWord("DEFAULT") && depth == (create ? 1 : 0)) {
                // A sign may stand before the value, so it is stepped over before the quote or
                // parenthesis is looked for.
                size_t e = i + 1;
                if (isPunct(e, '-') || isPunct(e, '+'))
                    ++e;
                if (doubleQuoted(e))
                    return true;
                if (isPunct(e, '(')) {
                    // A parenthesized default is searched at every nesting level, so DEFAULT (1 +
                    // "x") counts as well. The outer loop then goes on from DEFAULT itself and
                    // meets the group's parentheses again, which keeps its depth in balance.
                    size_t end = afterGroup(e);
                    for (size_t q = e; q < end; ++q)
                        if (doubleQuoted(q))
                            return true;
                }
            }
        }
        return false;
    }

    // The body of CREATE TRIGGER: each INSERT's, UPDATE's and DELETE's
    // qualifier, and an UPDATE's or DELETE's index clause.
    void triggerCuts(std::vector<Cut>& cuts) const {
        size_t i = 1;
        if (isWord(i, "TEMP") || isWord(i, "TEMPORARY"))
            ++i;
        if (!isWord(0, "CREATE") || !isWord(i, "TRIGGER"))
            return;
        // Skips the trigger's head, with its event, table and WHEN condition, up to the BEGIN
        // outside parentheses. Without a BEGIN the body loop has nothing to read and no cut is
        // made.
        int32_t depth = 0;
        for (; i < t_.size() && !(depth == 0 && t_[i].isWord("BEGIN")); ++i) {
            if (t_[i].isPunct('('))
                ++depth;
            else if (t_[i].isPunct(')'))
                --depth;
        }
        bool statementStart = true;
        // Counts open CASE expressions, since END closes both them and the trigger body. In UPDATE
        // t SET a = CASE WHEN b THEN 1 ELSE 2 END; END the first END takes the count from 1 to 0
        // and the second ends the scan.
        int32_t cases = 0;
        for (++i; i < t_.size(); ++i) {
            const SqlToken& k = t_[i];
            if (k.isWord("CASE"))
                ++cases;
            if (k.isWord("END")) {
                if (cases == 0)
                    return;
                --cases;
            }
            if (k.isPunct(';')) {
                statementStart = true;
                continue;
            }
            if (!statementStart)
                continue;
            // Only the first token of each body statement is examined, so a later word such as the
            // REPLACE of a function call is not mistaken for a statement.
            statementStart = false;
            size_t name = 0;
            bool indexed = false;
            if (k.isWord("INSERT") || k.isWord("REPLACE")) {
                name = i + 1;
                // Steps over OR and the conflict word after it, as in INSERT OR IGNORE INTO.
                if (isWord(name, "OR"))
                    name += 2;
                if (!isWord(name, "INTO"))
                    continue;
                ++name;
            } else if (k.isWord("UPDATE")) {
                name = i + 1;
                if (isWord(name, "OR"))
                    name += 2;
                indexed = true;
            } else if (k.isWord("DELETE") && isWord(i + 1, "FROM")) {
                name = i + 2;
                indexed = true;
            } else {
                continue;
            }
            // The cut runs from the qualifier to the start of the table's own name, taking the dot
            // and any space around it. `name` then moves to the table, because the index clause is
            // looked for right behind it.
            if (name + 2 < t_.size() && t_[name].isName() && t_[name + 1].isPunct('.') && t_[name + 2].isName()) {
                cuts.push_back({t_[name].begin, t_[name + 2].begin});
                name += 2;
            }
            size_t after = name + 1;
            if (!indexed)
                continue;
            // The cut ends with the index name, so that token has to exist before its end can be
            // read.
            if (isWord(after, "INDEXED") && isWord(after + 1, "BY") && after + 2 < t_.size())
                cuts.push_back({t_[after].begin, t_[after + 2].end});
            else if (isWord(after, "NOT") && isWord(after + 1, "INDEXED"))
                cuts.push_back({t_[after].begin, t_[after + 1].end});
        }
    }

    // FROM's first table followed by ON or USING without a join between.
    void strayJoinConstraintCuts(std::vector<Cut>& cuts) const {
        // Unquoted words that are not read as an alias after the first table. Without the list,
        // the ON of FROM t ON a = 1 would be skipped as t's alias and the clause missed. A quoted
        // name is taken as an alias whatever it spells.
        static const char* const kTermFollowers[] = {
            "ON",     "USING", "JOIN",   "LEFT",  "RIGHT",  "FULL",      "INNER",   "CROSS",     "NATURAL",
            "OUTER",  "WHERE", "GROUP",  "HAVING", "ORDER", "LIMIT",     "WINDOW",  "UNION",     "EXCEPT",
            "INTERSECT", "INDEXED", "NOT", "RETURNING", "AS", "SET", "DO", "VALUES", "END", nullptr};
        // Words that end an ON expression outside parentheses. Both lists need their closing
        // nullptr, where `among` stops.
        static const char* const kConstraintEnds[] = {
            "JOIN",  "LEFT",  "RIGHT", "FULL",  "INNER",  "CROSS",     "NATURAL", "WHERE",     "GROUP", "HAVING",
            "ORDER", "LIMIT", "WINDOW", "UNION", "EXCEPT", "INTERSECT", "RETURNING", "ON",      "USING", "END",
            nullptr};
        auto among = [](const SqlToken& k, const char* const* words) {
            for (const char* const* w = words; *w; ++w)
                if (k.isWord(*w))
                    return true;
            return false;
        };
        // Each FROM is tried, a subquery's included. From here j steps over the first source with
        // its qualifier, arguments, alias and index clause, to the place where a join or comma
        // would stand.
        for (size_t f = 0; f < t_.size(); ++f) {
            if (!t_[f].isWord("FROM"))
                continue;
            size_t j = f + 1;
            if (isPunct(j, '(')) {
                j = afterGroup(j);
            } else {
                if (j >= t_.size() || !t_[j].isName())
                    continue;
                ++j;
                if (isPunct(j, '.'))
                    j += 2;
                if (isPunct(j, '('))
                    j = afterGroup(j);
            }
            if (isWord(j, "AS"))
                j += 2;
            else if (j < t_.size() && (t_[j].kind == SqlTokenKind::QuotedName ||
                                       (t_[j].kind == SqlTokenKind::Word && !among(t_[j], kTermFollowers))))
                ++j;
            if (isWord(j, "INDEXED"))
                j += 3;
            else if (isWord(j, "NOT") && isWord(j + 1, "INDEXED"))
                j += 2;
            // `end` is exclusive: the token after the clause.
            size_t end = j + 1;
            if (isWord(j, "USING") && isPunct(j + 1, '(')) {
                end = afterGroup(j + 1);
            } else if (isWord(j, "ON")) {
                // A closing parenthesis at depth 0 belongs to the query around this one and must
                // stay. In (SELECT a FROM t ON a = 1) the cut covers ON a = 1 and stops before it.
                int32_t depth = 0;
                for (; end < t_.size(); ++end) {
                    const SqlToken& k = t_[end];
                    if (k.isPunct('('))
                        ++depth;
                    else if (k.isPunct(')') && depth-- == 0)
                        break;
                    else if (depth == 0 && (k.isPunct(',') || k.isPunct(';') || among(k, kConstraintEnds)))
                        break;
                }
            } else {
                continue;
            }
            // Removing a parameter could change how many the statement has and how later ones are
            // numbered, so such a clause stays and the engine judges it.
            bool parameter = false;
            for (size_t q = j; q < end && q < t_.size(); ++q)
                parameter = parameter || t_[q].kind == SqlTokenKind::Parameter;
            if (!parameter && end > j && end <= t_.size())
                cuts.push_back({t_[j].begin, t_[end - 1].end});
        }
    }

private:
    const std::vector<SqlToken>& t_;
    const char16_t* text_;
};

}  // namespace

CompatibleStatement compatibleStatement(const char16_t* text, int32_t units, int32_t version) {
    CompatibleStatement out;
    std::vector<SqlToken> tokens;
    // Text that cannot be split into tokens comes back with no change and no refusal.
    if (!tokenizeSql(text, units, tokens, nullptr, SqlTokenScope::WholeText))
        return out;
    CompatibilityReader reader(tokens, text);
    std::u16string column;
    if (version > kUnquotedDefaults && reader.quotedDefault(column)) {
        // The message has the wording of form 2404 in the table of ErrorDetail.cpp. The id and
        // argument are set directly, without matching it.
        out.refused = true;
        out.refusal.id = 2404;
        out.refusal.message = "default value of column [" + utf8OfSql(column) + "] is not constant";
        out.refusal.arguments = {utf8OfSql(column)};
        return out;
    }
    std::vector<Cut> cuts;
    if (version <= kTriggerQualifiers)
        reader.triggerCuts(cuts);
    if (version < kJoinRequired)
        reader.strayJoinConstraintCuts(cuts);
    if (cuts.empty())
        return out;
    // The copy below only moves forward, while the two scans each append in their own order, so
    // the spans are put in order of their start.
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.at < b.at; });
    int32_t at = 0;
    for (const Cut& c : cuts) {
        // A span inside one already removed is passed over, as when a cut ON expression holds a
        // subquery with a stray ON of its own: after a cut of 20 to 60, one starting at 40 is
        // skipped.
        if (c.at < at)
            continue;
        out.text.append(text + at, size_t(c.at - at));
        // The space keeps the neighbours apart: INSERT INTO"main".t would otherwise become INTOt.
        // It also means the text is never empty once a cut is made.
        out.text += u' ';
        at = c.to;
    }
    out.text.append(text + at, size_t(units - at));
    return out;
}

}  // namespace tuvo
