// Movies for the movie tests: descriptions compiled by moviec, and a walk of
// a movie's records with the player's reader.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "player/movie/swf/SwfReader.h"
#include "tools/moviec/Description.h"
#include "tools/moviec/MovieCompiler.h"

namespace tuvo::test {

// A matrix's words, for comparisons in tests.
inline std::array<int32_t, 7> matrixWords(const SMATRIX& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty, m.mode}; }

// The SWF of a description; a description error fails the test.
inline std::vector<uint8_t> compileDescription(const std::string& text, const moviec::CompileOptions& options = {}) {
    try {
        return moviec::compileMovie(text, "test.movie", options).bytes;
    } catch (const moviec::DescriptionError& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
}

// The error text of a description that must fail.
inline std::string descriptionError(const std::string& text, const moviec::CompileOptions& options = {}) {
    try {
        moviec::compileMovie(text, "test.movie", options);
    } catch (const moviec::DescriptionError& e) {
        return e.what();
    }
    return "(no error)";
}

struct TagRecord {
    int code;
    int32_t start;      // the record header
    int32_t bodyStart;  // the body
    int32_t length;     // the body's length
    bool longHeader;
};

// The records of a tag stream from `start` up to and including End (or the
// end of the data); a bad header ends the walk.
inline std::vector<TagRecord> walkTags(const std::vector<uint8_t>& bytes, int32_t start, int32_t end = -1) {
    std::vector<TagRecord> out;
    SwfReader r;
    r.init(bytes.data(), start, static_cast<int32_t>(bytes.size()));
    int32_t available = end < 0 ? static_cast<int32_t>(bytes.size()) : end;
    while (true) {
        int32_t length = 0;
        int code = r.readTagHeader(available, &length);
        if (code < 0)
            break;
        out.push_back({code, r.tagStart, r.position, length, r.position - r.tagStart == 6});
        r.position = r.end;
        if (code == 0)
            break;
    }
    return out;
}

// The first record of a code, or null.
inline const TagRecord* findTag(const std::vector<TagRecord>& tags, int code, int nth = 0) {
    for (const TagRecord& t : tags) {
        if (t.code == code && nth-- == 0)
            return &t;
    }
    return nullptr;
}

// A reader bounded to one record's body.
struct RecordReader {
    SwfReader reader;
    RecordReader(const std::vector<uint8_t>& bytes, const TagRecord& tag) {
        reader.init(bytes.data(), tag.bodyStart, static_cast<int32_t>(bytes.size()));
        reader.end = tag.bodyStart + tag.length;
        reader.enterRecord();
    }
};

// The movie header of an uncompressed movie: the frame rectangle, the rate
// and the count, and where the first record starts.
struct MovieHeader {
    int version = 0;
    uint32_t fileLength = 0;
    SRECT frame = {};
    uint32_t rate = 0;  // 8.8
    uint32_t frameCount = 0;
    int32_t firstTag = 0;
};

inline MovieHeader readMovieHeader(const std::vector<uint8_t>& bytes) {
    MovieHeader h;
    SwfReader r;
    r.init(bytes.data(), 3, static_cast<int32_t>(bytes.size()));
    h.version = static_cast<int>(r.readU8());
    h.fileLength = r.readU32();
    r.readRect(h.frame);
    h.rate = r.readU16();
    h.frameCount = r.readU16();
    h.firstTag = r.position;
    return h;
}

}  // namespace tuvo::test
