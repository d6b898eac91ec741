// The corpus and the baseline of the text layout benchmarks: 100 KB of
// Latin, Arabic and Devanagari paragraphs, and their layout by HarfBuzz
// shaping plus ICU line breaking with a greedy fit over the advances into
// lines of a fixed width. The oracle libraries are linked into benchmarks
// only.
#pragma once

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tuvo::bench {

struct LayoutScript {
    const char* font;
    const char* family;
    const char* sentence;
};

inline const LayoutScript kLayoutScripts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans",
     "The office staff waved at the fluffy affine AVA Tower, then walked on to the river. "},
    {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", "Noto Sans Arabic",
     "\xD9\x83\xD8\xAA\xD8\xA8 \xD8\xA7\xD9\x84\xD8\xB7\xD8\xA7\xD9\x84\xD8\xA8 \xD8\xA7\xD9\x84\xD8\xAF\xD8\xB1\xD8\xB3 "
     "\xD9\x81\xD9\x8A \xD8\xA7\xD9\x84\xD9\x85\xD9\x83\xD8\xAA\xD8\xA8\xD8\xA9 \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9. "},
    {"/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf", "Noto Sans Devanagari",
     "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 "
     "\xE0\xA4\xB5\xE0\xA4\xBF\xE0\xA4\xA6\xE0\xA5\x8D\xE0\xA4\xAF\xE0\xA4\xBE\xE0\xA4\xB2\xE0\xA4\xAF \xE0\xA4\xA7\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xAE "
     "\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA5\x80\xE0\xA5\xA4 "},
};

constexpr int32_t kLayoutLineWidth = 400;  // pixels at 12 px
constexpr int32_t kLayoutSize = 12;

struct LayoutParagraph {
    int script;
    std::string utf8;
    std::u16string utf16;
};

inline std::u16string layoutUtf16Of(const std::string& s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), size_t(u.length()));
}

// Paragraphs of eight sentences, the scripts in turn, up to 100 KB.
inline const std::vector<LayoutParagraph>& layoutParagraphs() {
    static std::vector<LayoutParagraph> list = [] {
        std::vector<LayoutParagraph> out;
        size_t bytes = 0;
        for (int k = 0; bytes < 100 * 1024; ++k) {
            LayoutParagraph p;
            p.script = k % 3;
            for (int s = 0; s < 8; ++s) p.utf8 += kLayoutScripts[p.script].sentence;
            p.utf16 = layoutUtf16Of(p.utf8);
            bytes += p.utf8.size();
            out.push_back(std::move(p));
        }
        return out;
    }();
    return list;
}

inline int64_t layoutTotalUnits() {
    int64_t n = 0;
    for (const LayoutParagraph& p : layoutParagraphs()) n += int64_t(p.utf16.size());
    return n;
}

inline std::vector<uint8_t> readLayoutFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Shapes one run of text with HarfBuzz and appends its clusters (UTF-16
// position from offset, advance in the font's units).
inline void appendShapedClusters(hb_buffer_t* buffer, hb_font_t* font, const std::u16string& text, uint32_t offset,
                                 std::vector<std::pair<uint32_t, int64_t>>& clusters) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                        int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; ++i)
        clusters.emplace_back(offset + info[i].cluster, pos[i].x_advance);
}

// ICU's line-break opportunities of a text: 1 before each break position.
inline std::vector<uint8_t> lineBreakMarks(icu::BreakIterator* breaker, const std::u16string& utf16) {
    icu::UnicodeString text(false, reinterpret_cast<const UChar*>(utf16.data()), int32_t(utf16.size()));
    breaker->setText(text);
    std::vector<uint8_t> breakBefore(utf16.size() + 1, 0);
    for (int32_t b = breaker->first(); b != icu::BreakIterator::DONE; b = breaker->next())
        breakBefore[size_t(b)] = 1;
    return breakBefore;
}

// Greedy lines over advances (in one unit) with break opportunities before
// the given UTF-16 positions.
inline int64_t greedyLines(const std::vector<std::pair<uint32_t, int64_t>>& clusters,
                           const std::vector<uint8_t>& breakBefore, int64_t width) {
    int64_t lines = 1, used = 0, sinceBreak = 0;
    for (const auto& [position, advance] : clusters) {
        if (position < breakBefore.size() && breakBefore[position]) sinceBreak = 0;
        used += advance;
        sinceBreak += advance;
        if (used > width && sinceBreak < used) {
            ++lines;
            used = sinceBreak;
        }
    }
    return lines;
}

// HarfBuzz shaping and ICU line breaking of the corpus.
class HarfBuzzIcuLayout {
public:
    HarfBuzzIcuLayout() {
        for (int s = 0; s < 3; ++s) {
            data_[s] = readLayoutFile(kLayoutScripts[s].font);
            hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data_[s].data()), unsigned(data_[s].size()),
                                             HB_MEMORY_MODE_READONLY, nullptr, nullptr);
            hb_face_t* face = hb_face_create(blob, 0);
            fonts_[s] = hb_font_create(face);
            hb_font_set_scale(fonts_[s], kLayoutSize * 2048, kLayoutSize * 2048);
            hb_face_destroy(face);
            hb_blob_destroy(blob);
        }
        UErrorCode status = U_ZERO_ERROR;
        breaker_.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        buffer_ = hb_buffer_create();
    }
    ~HarfBuzzIcuLayout() {
        hb_buffer_destroy(buffer_);
        for (hb_font_t* f : fonts_) hb_font_destroy(f);
    }
    HarfBuzzIcuLayout(const HarfBuzzIcuLayout&) = delete;
    HarfBuzzIcuLayout& operator=(const HarfBuzzIcuLayout&) = delete;

    // One pass over the corpus; the number of lines.
    int64_t run() {
        int64_t lines = 0;
        for (const LayoutParagraph& p : layoutParagraphs()) {
            std::vector<std::pair<uint32_t, int64_t>> clusters;
            appendShapedClusters(buffer_, fonts_[p.script], p.utf16, 0, clusters);
            std::vector<uint8_t> breakBefore = lineBreakMarks(breaker_.get(), p.utf16);
            lines += greedyLines(clusters, breakBefore, int64_t(kLayoutLineWidth) * 2048);
        }
        return lines;
    }

private:
    std::vector<uint8_t> data_[3];
    hb_font_t* fonts_[3];
    std::unique_ptr<icu::BreakIterator> breaker_;
    hb_buffer_t* buffer_ = nullptr;
};

}  // namespace tuvo::bench
