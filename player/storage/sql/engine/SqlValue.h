// One value on its way into the engine (a bound parameter), as plain data
// that any thread may hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

struct SqlValue {
    enum class Type : uint8_t { Null, Integer, Real, Text, Blob, Date };

    Type type = Type::Null;
    int64_t integer = 0;
    // A Real's value, or a Date's Julian day number.
    double real = 0;
    std::u16string text;
    std::vector<uint8_t> blob;

    static SqlValue null() { return SqlValue(); }
    static SqlValue ofInteger(int64_t v) {
        SqlValue s;
        s.type = Type::Integer;
        s.integer = v;
        return s;
    }
    static SqlValue ofReal(double v) {
        SqlValue s;
        s.type = Type::Real;
        s.real = v;
        return s;
    }
    static SqlValue ofDate(double julianDay) {
        SqlValue s;
        s.type = Type::Date;
        s.real = julianDay;
        return s;
    }
    static SqlValue ofText(std::u16string v) {
        SqlValue s;
        s.type = Type::Text;
        s.text = std::move(v);
        return s;
    }
    static SqlValue ofBlob(std::vector<uint8_t> v) {
        SqlValue s;
        s.type = Type::Blob;
        s.blob = std::move(v);
        return s;
    }
};

}  // namespace tuvo
