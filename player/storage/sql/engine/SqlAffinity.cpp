/*
 * Derives an affinity code from a column's declared type and converts values to suit that code.
 * resultColumnAffinity traces a result column to its table column and passes the declared type to
 * declaredTypeAffinity; applyColumnAffinity takes such a code and rewrites the value in place.
 * Text goes through parseEngineNumber or parseEngineDate, and blobs for a ByteArray column are
 * framed with appendU29, whose format isAmf3ByteArray reads back. Failures fill an ErrorDetail
 * through mismatch, and by then the value may already have been changed. The date parser keeps one
 * private in-memory connection per thread.
 */
#include "player/storage/sql/engine/SqlAffinity.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sqlite3.h>

#include "player/storage/sql/engine/SqlDates.h"

namespace tuvo {

namespace {

// Packs four characters with the first in the top byte, the layout of the rolling hash in
// declaredTypeAffinity: "date" is 0x64617465.
constexpr uint32_t word(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

bool isEngineSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\v' || c == '\r'; }

// Whether the text is a number as the engine's text-to-number conversion
// takes one (blanks around it, a sign, digits with an optional point and
// exponent, nothing else), and its value: an integer when the text has no
// point or exponent and fits 64 bits, else a real.
bool parseEngineNumber(const std::u16string& text, SqlValue& out) {
    size_t i = 0, n = text.size();
    while (i < n && isEngineSpace(text[i]))
        ++i;
    size_t end = n;
    while (end > i && isEngineSpace(text[end - 1]))
        --end;
    // Only units below 0x80 are copied, so the narrowing to char loses nothing and the C parsers
    // below can read the result.
    std::string ascii;
    for (size_t k = i; k < end; ++k) {
        if (text[k] >= 0x80)
            return false;
        ascii.push_back(char(text[k]));
    }
    size_t p = 0;
    if (p < ascii.size() && (ascii[p] == '+' || ascii[p] == '-'))
        ++p;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while "." and an
    // empty text are not.
    size_t digits = 0;
    bool integral = true;
    while (p < ascii.size() && std::isdigit(static_cast<unsigned char>(ascii[p])))
        ++p, ++digits;
    if (p < ascii.size() && ascii[p] == '.') {
        integral = false;
        ++p;
        while (p < ascii.size() && std::isdigit(static_cast<unsigned char>(ascii[p])))
            ++p, ++digits;
    }
    if (digits == 0)
        return false;
    if (p < ascii.size() && (ascii[p] == 'e' || ascii[p] == 'E')) {
        integral = false;
        ++p;
        if (p < ascii.size() && (ascii[p] == '+' || ascii[p] == '-'))
            ++p;
        size_t exponent = 0;
        while (p < ascii.size() && std::isdigit(static_cast<unsigned char>(ascii[p])))
            ++p, ++exponent;
        if (exponent == 0)
            return false;
    }
    // Anything left over refuses the text: "12abc" stops at 2 of 5 characters. This also keeps
    // forms that strtod alone would accept, such as "inf" or "0x10", from reaching it.
    if (p != ascii.size())
        return false;
    if (integral) {
        // strtoll sets errno only on failure, so it is cleared first. "9223372036854775808" is one
        // too large for 64 bits, reports ERANGE and falls through to become a real.
        errno = 0;
        char* stop = nullptr;
        long long v = std::strtoll(ascii.c_str(), &stop, 10);
        if (errno == 0 && stop && *stop == 0) {
            out = SqlValue::ofInteger(v);
            return true;
        }
    }
    out = SqlValue::ofReal(std::strtod(ascii.c_str(), nullptr));
    return true;
}

// The engine's date parser (what julianday() reads), on a connection of
// this thread's own so that the script's connection sees nothing of it.
bool parseEngineDate(const std::u16string& text, double& julianDay) {
    // Compiles the query once and reuses it for the life of the thread. The statement is finalized
    // before the close, since sqlite3_close refuses a connection that still has statements.
    struct Parser {
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        Parser() {
            if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
                sqlite3_prepare_v2(db, "SELECT julianday(?1)", -1, &statement, nullptr);
        }
        ~Parser() {
            sqlite3_finalize(statement);
            sqlite3_close(db);
        }
    };
    thread_local Parser parser;
    // If the connection or the query could not be made, each text on this thread is reported as no
    // date.
    if (!parser.statement)
        return false;
    sqlite3_bind_text16(parser.statement, 1, text.data(), int(text.size() * 2), SQLITE_TRANSIENT);
    // julianday() answers NULL for text it cannot read, so a row alone does not mean success.
    bool parsed = sqlite3_step(parser.statement) == SQLITE_ROW && sqlite3_column_type(parser.statement, 0) != SQLITE_NULL;
    if (parsed)
        julianDay = sqlite3_column_double(parser.statement, 0);
    // Comes after the column is read, because a reset ends the row. Clearing the binding then
    // releases the copy of the text.
    sqlite3_reset(parser.statement);
    sqlite3_clear_bindings(parser.statement);
    return parsed;
}

// Fills the detail and returns the result code, so that a caller can fail in one return statement.
int mismatch(ErrorDetail& detail, int32_t id, const char* message) {
    detail.id = id;
    detail.message = message;
    detail.arguments.clear();
    return SQLITE_MISMATCH;
}

// The AMF3 ByteArray marker and the U29 of a length: 7 bits a byte with the
// high bit saying more follows, the fourth byte carrying 8.
constexpr uint8_t kAmf3ByteArrayMarker = 12;
constexpr uint32_t kU29Limit = uint32_t(1) << 29;

// Writes the high bits first in the shortest form: 300 becomes 0x82 0x2C. The value must be below
// kU29Limit, or the first byte of the four-byte form would lose bits; the caller's size check
// ensures it.
void appendU29(std::vector<uint8_t>& out, uint32_t v) {
    if (v < 0x80) {
        out.push_back(uint8_t(v));
    } else if (v < 0x4000) {
        out.push_back(uint8_t((v >> 7) | 0x80));
        out.push_back(uint8_t(v & 0x7f));
    } else if (v < 0x200000) {
        out.push_back(uint8_t((v >> 14) | 0x80));
        out.push_back(uint8_t(((v >> 7) & 0x7f) | 0x80));
        out.push_back(uint8_t(v & 0x7f));
    } else {
        out.push_back(uint8_t((v >> 22) | 0x80));
        out.push_back(uint8_t(((v >> 15) & 0x7f) | 0x80));
        out.push_back(uint8_t(((v >> 8) & 0x7f) | 0x80));
        out.push_back(uint8_t(v & 0xff));
    }
}

// Reverses appendU29: 0x82 gives 2, then 0x2C gives 2 * 128 + 44 = 300. It moves at past the bytes
// read, and fails if they run out before the number ends.
bool readU29(const uint8_t* bytes, size_t length, size_t& at, uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= length)
            return false;
        uint8_t b = bytes[at++];
        // The fourth byte gives all its 8 bits and has no continuation flag, which makes 7 + 7 + 7
        // + 8 = 29 bits.
        if (i == 3) {
            v = (v << 8) | b;
            return true;
        }
        v = (v << 7) | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return true;
}

// Text is parsed first and then treated like any other number, so "12.0" ends as the integer 12
// for NUMERIC and INTEGER but stays the real 12.0 for REAL. When text such as "1.5" fails for
// INTEGER, value already holds the parsed real.
int numericConversion(SqlValue& value, char affinity, ErrorDetail& detail) {
    if (value.type == SqlValue::Type::Text) {
        SqlValue number;
        if (!parseEngineNumber(value.text, number))
            return mismatch(detail, kDetailTextNotNumeric, "could not convert text value to numeric value.");
        value = number;
    } else if (value.type == SqlValue::Type::Blob) {
        return mismatch(detail, kDetailTextNotNumeric, "could not convert text value to numeric value.");
    } else if (value.type == SqlValue::Type::Date) {
        // A date already holds its Julian day in the real field, so only the type changes.
        value.type = SqlValue::Type::Real;
    }
    if (value.type != SqlValue::Type::Real || affinity == kAffinityReal)
        return SQLITE_OK;
    double r = value.real;
    // The bound lies just under 2^63 (about 9.22e18), so the cast to int64_t cannot overflow;
    // infinities and NaN are excluded too. An integral real beyond it, such as 1e19, stays real
    // for NUMERIC and fails for INTEGER.
    bool integral = std::isfinite(r) && r == std::floor(r) && std::fabs(r) < 9.2e18;
    if (integral) {
        value = SqlValue::ofInteger(int64_t(r));
        return SQLITE_OK;
    }
    if (affinity == kAffinityInteger)
        return mismatch(detail, kDetailRealNotInteger,
                        "could not convert floating point value to integer without loss of data.");
    return SQLITE_OK;
}

}  // namespace

char declaredTypeAffinity(const char* declaredType) {
    char code = kAffinityNumeric;
    if (!declaredType)
        return code;
    uint32_t h = 0;
    for (const char* p = declaredType; *p; ++p) {
        // Shifting by 8 drops the oldest of the four characters. For "XMLList" the window "xml"
        // sets XML and the next one, "xmll", replaces it with XMLLIST; no later window matches.
        h = (h << 8) + uint8_t(std::tolower(static_cast<unsigned char>(*p)));
        // Three-letter names are compared without the oldest character, so they match anywhere in
        // the type: "POINT" ends in "int" and gives INTEGER.
        uint32_t low3 = h & 0xffffff;
        if (h == word('c', 'h', 'a', 'r') || h == word('c', 'l', 'o', 'b') || h == word('t', 'e', 'x', 't'))
            code = kAffinityText;
        else if (h == word('b', 'l', 'o', 'b') && (code == kAffinityNumeric || code == kAffinityReal))
            code = kAffinityNone;
        else if ((h == word('r', 'e', 'a', 'l') || h == word('f', 'l', 'o', 'a') || h == word('d', 'o', 'u', 'b')) &&
                 code == kAffinityNumeric)
            code = kAffinityReal;
        else if (h == word('d', 'a', 't', 'e') && code == kAffinityNumeric)
            code = kAffinityDate;
        else if (h == word('b', 'o', 'o', 'l') && code == kAffinityNumeric)
            code = kAffinityBoolean;
        else if (low3 == (word(0, 'x', 'm', 'l') & 0xffffff))
            code = kAffinityXml;
        else if (h == word('o', 'b', 'j', 'e'))
            code = kAffinityObject;
        else if (h == word('x', 'm', 'l', 'l'))
            code = kAffinityXmlList;
        else if (h == word('s', 't', 'r', 'i'))
            code = kAffinityText;
        else if (h == word('b', 'y', 't', 'e'))
            code = kAffinityByteArray;
        else if (h == word('n', 'o', 'n', 'e'))
            code = kAffinityNone;
        else if (low3 == (word(0, 'i', 'n', 't') & 0xffffff))
            return kAffinityInteger;
    }
    return code;
}

char resultColumnAffinity(sqlite3_stmt* statement, int column) {
    const char* database = sqlite3_column_database_name(statement, column);
    const char* table = sqlite3_column_table_name(statement, column);
    const char* origin = sqlite3_column_origin_name(statement, column);
    // An expression has no table or origin name, and so no declared type to go by.
    if (!table || !origin)
        return kAffinityNone;
    const char* declared = nullptr;
    // A column found without a declared type leaves declared null, which gives NUMERIC, not NONE.
    if (sqlite3_table_column_metadata(sqlite3_db_handle(statement), database, table, origin, &declared, nullptr,
                                      nullptr, nullptr, nullptr) != SQLITE_OK)
        return kAffinityNone;
    return declaredTypeAffinity(declared);
}

// The low bit of the header marks a value written inline (0 would be a reference), and the rest is
// the byte count. In 0C 07 01 02 03 the header 7 means 3 bytes, and exactly 3 follow.
bool isAmf3ByteArray(const uint8_t* bytes, size_t length) {
    if (length < 2 || bytes[0] != kAmf3ByteArrayMarker)
        return false;
    size_t at = 1;
    uint32_t header;
    if (!readU29(bytes, length, at, header) || !(header & 1))
        return false;
    return length - at == size_t(header >> 1);
}

int applyColumnAffinity(SqlValue& value, char affinity, ErrorDetail& detail) {
    // NULL is stored as NULL under each affinity and cannot fail.
    if (value.type == SqlValue::Type::Null)
        return SQLITE_OK;
    switch (affinity) {
    case kAffinityText:
        if (value.type == SqlValue::Type::Date) {
            // The string is widened character by character, which keeps it intact as long as it is
            // ASCII.
            std::string text = julianDayText(value.real);
            value = SqlValue::ofText(std::u16string(text.begin(), text.end()));
        }
        return SQLITE_OK;
    case kAffinityNumeric:
    case kAffinityInteger:
    case kAffinityReal:
        return numericConversion(value, affinity, detail);
    case kAffinityDate:
        if (value.type == SqlValue::Type::Text) {
            double julianDay = 0;
            if (!parseEngineDate(value.text, julianDay)) {
                // On failure the value is left as date 0, no longer as the text, for a caller that
                // goes on in spite of the error.
                value = SqlValue::ofDate(0);
                return mismatch(detail, kDetailTextNotDate, "could not convert string value to date");
            }
            value = SqlValue::ofDate(julianDay);
        }
        return SQLITE_OK;
    case kAffinityBoolean:
        if (value.type == SqlValue::Type::Text)
            value = SqlValue::ofInteger(value.text.empty() ? 0 : 1);
        else if (value.type == SqlValue::Type::Integer)
            value = SqlValue::ofInteger(value.integer != 0);
        else if (value.type == SqlValue::Type::Real || value.type == SqlValue::Type::Date)
            value = SqlValue::ofInteger(value.real != 0);
        return SQLITE_OK;
    case kAffinityByteArray: {
        if (value.type != SqlValue::Type::Blob || isAmf3ByteArray(value.blob.data(), value.blob.size()))
            return SQLITE_OK;
        size_t n = value.blob.size();
        // The header is 2n + 1 and must stay below 2^29. The largest size let through is
        // 268435454, whose header is 536870909.
        if (n >= (kU29Limit - 1) / 2)
            return mismatch(detail, kDetailBlobTooLong,
                            "could not convert blob value to ByteArray without loss of data.");
        std::vector<uint8_t> wrapped;
        // One marker byte and at most four length bytes come before the data.
        wrapped.reserve(n + 5);
        wrapped.push_back(kAmf3ByteArrayMarker);
        // The added 1 is the inline flag that isAmf3ByteArray tests, so a wrapped blob is
        // recognized and not wrapped again.
        appendU29(wrapped, uint32_t(n * 2 + 1));
        wrapped.insert(wrapped.end(), value.blob.begin(), value.blob.end());
        value.blob = std::move(wrapped);
        return SQLITE_OK;
    }
    default:
        return SQLITE_OK;
    }
}

}  // namespace tuvo
