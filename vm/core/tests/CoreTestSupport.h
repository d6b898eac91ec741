// A fresh heap, an entered collector and the core's constant strings for one
// test, with helpers to make and read strings.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo::test {

class CoreTest : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        core = std::make_unique<StringCore>(gc);
        kept.assign(kKeepCapacity, nullptr);
        keptRoot = new RootRegion(gc, kept.data(), kept.size() * sizeof(void*));
    }
    void TearDown() override {
        for (RefCountedObject*& s : kept) {
            if (s)
                s->decrementRef();
            s = nullptr;
        }
        delete keptRoot;
        core.reset();
        GCTest::TearDown();
    }

    // Latin-1 bytes as a dynamic 8-bit string.
    String* latin1(const std::string& s) {
        return String::createLatin1(core.get(), s.data(), static_cast<int32_t>(s.size()));
    }
    // UTF-16 units; the narrower width that holds them.
    String* utf16(const std::u16string& s) {
        return String::createUTF16(core.get(), s.data(), static_cast<int32_t>(s.size()));
    }
    String* utf8(const std::string& s, WidthRequest width = WidthRequest::Narrowest, TextDecoding decoding = TextDecoding::Lenient) {
        return String::createUTF8(core.get(), reinterpret_cast<const uint8_t*>(s.data()),
                                  static_cast<int32_t>(s.size()), width, StringStorage::Copied, decoding);
    }

    // Keeps a string alive while the test runs: test containers live in
    // malloc memory, which the collector neither scans nor counts.
    template <class T>
    T* keep(T* s) {
        if (s) {
            EXPECT_LT(keptCount, kKeepCapacity);
            s->incrementRef();
            kept[keptCount++] = s;
        }
        return s;
    }

    static constexpr size_t kKeepCapacity = 100000;
    std::unique_ptr<StringCore> core;
    std::vector<RefCountedObject*> kept;
    size_t keptCount = 0;
    RootRegion* keptRoot = nullptr;
};

// The code units of a string.
inline std::u16string unitsOf(const String* s) {
    std::u16string out;
    for (int32_t i = 0; i < s->length(); i++)
        out.push_back(static_cast<char16_t>(s->charAt(i)));
    return out;
}

// The ASCII text of a string (non-ASCII units as \uXXXX), for messages.
inline std::string printable(const std::u16string& s) {
    std::string out;
    char buffer[8];
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

// Undoes the \uXXXX escapes of the generated tables ("\e" is the empty text).
inline std::u16string unescape(const std::string& s) {
    std::u16string out;
    if (s == "\\e")
        return out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 5 < s.size() + 0 && s[i + 1] == 'u') {
            out.push_back(static_cast<char16_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
            i += 5;
        } else {
            out.push_back(static_cast<unsigned char>(s[i]));
        }
    }
    return out;
}

// The tab-separated rows of a table under the test data folder (comment
// lines skipped).
inline std::vector<std::vector<std::string>> readTable(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace tuvo::test
