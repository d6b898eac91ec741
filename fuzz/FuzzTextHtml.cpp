// The HTML import and export of text fields over arbitrary text: the
// markup (elements, attributes, entities, img elements with their records)
// is read into a field of a fixed-advance font, wrapped, written back and
// read again. With the input's switch, a text format of any values (what a
// script's TextFormat or a style sheet's declarations give) serves as the
// style of every tag and class and is applied to a range, and the field may
// lay out at a device scale. Besides memory safety, termination and no
// undefined arithmetic: a field keeps at most its limit of images, their
// sizes and spaces stay within their clamps, and every image's anchor lies
// inside the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "player/text/DeviceTextRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFormatRecord.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

class FixedAdvance final : public DeviceTextRenderer {
public:
    void selectFormat(const ECharFormat& format, uint32_t) override { spacing_ = format.letterSpacing; }
    void computeMetrics(ECharFormat& format, uint32_t) override {
        format.ascent = 160;
        format.descent = 40;
        format.tabUnit = 10;
    }
    double measureText(const char16_t*, char16_t, int32_t count, double) override {
        return double(count) * (100.0 + spacing_);
    }

private:
    int32_t spacing_ = 0;
};

// Records what it is asked; a symbol "reports" a size of 20 x 10.
class Host final : public InlineObjectHost {
public:
    bool allowsImage(const std::u16string& src) override { return src.find(u"deny") == std::u16string::npos; }
    void load(InlineObject& o) override {
        o.clip = reinterpret_cast<void*>(intptr_t(++made_));
        if (!o.loadable && (o.width == 0 || o.height == 0)) {
            o.width = 20;
            o.height = 10;
        }
    }
    void place(InlineObject&, double, double) override {}
    void remove(InlineObject&) override {}

private:
    intptr_t made_ = 0;
};

// Every tag and class has the same style.
class OneStyle final : public TextStyleSource {
public:
    explicit OneStyle(const TextFormatRecord& style) : style_(style) {}
    bool findStyle(const std::string&, TextFormatRecord* style) override {
        *style = style_;
        return true;
    }

private:
    TextFormatRecord style_;
};

int32_t int32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}

// 44 bytes: which fields are set, then the values as a script may give them.
constexpr size_t kFormatBytes = 44;
TextFormatRecord formatOf(const uint8_t* p) {
    TextFormatRecord r;
    r.setMask = uint32_t(int32At(p));
    r.size = int32At(p + 4);
    r.align = p[8] & 3;
    r.bullet = p[9] & 1;
    r.kerning = p[10] & 1;
    r.leftMargin = int32At(p + 12);
    r.rightMargin = int32At(p + 16);
    r.indent = int32At(p + 20);
    r.blockIndent = int32At(p + 24);
    r.leading = int32At(p + 28);
    r.letterSpacing = double(int32At(p + 32));
    r.tabStops = {int32At(p + 36), int32At(p + 40)};
    r.font = u"_sans";
    return r;
}

void checkObjects(const RichEdit& e) {
    check(e.inlineObjects().size() <= 1000);
    for (const auto& o : e.inlineObjects()) {
        check(o->anchor >= 0 && o->anchor < e.length());
        check(o->width >= 0 && o->width <= 8192 && o->height >= 0 && o->height <= 8192);
        check(o->hspace >= 0 && o->vspace >= 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16))
        return 0;
    // Byte 0: the SWF version (5 to 20) and the field's kind. With its top
    // bit, byte 1 chooses the device scale and the next kFormatBytes are the
    // format. The text follows, one byte a unit (Latin-1), so that markup is
    // found often.
    uint32_t version = 5 + data[0] % 16;
    uint32_t flags = kEditHtml | kEditUseOutlines;
    if (data[0] & 0x10)
        flags |= kEditWordWrap | kEditMultiline;
    if (data[0] & 0x20)
        flags |= kEditMultiline;
    bool formatted = (data[0] & 0x80) && size >= 2 + kFormatBytes;
    size_t textStart = formatted ? 2 + kFormatBytes : 1;
    std::u16string text(data + textStart, data + size);
    FixedAdvance renderer;
    Host host;
    RichEdit edit(&renderer, version);
    edit.flags = flags;
    edit.objectHost = &host;
    edit.setBounds({0, 4000, 0, 4000});
    edit.condenseWhite = (data[0] & 0x40) != 0;
    TextFormatRecord format;
    if (formatted) {
        format = formatOf(data + 2);
        if (data[1] & 0x80) {
            // Device fonts laid out at a scale of 1/16 to 8 (16.16).
            edit.flags &= ~uint32_t(kEditUseOutlines);
            int32_t scale = 1 << (12 + (data[1] & 7));
            edit.deviceMatrix = SMATRIX{scale, 0, 0, scale, 0, 0, 0};
        }
        edit.hasStyleSheet = (data[1] & 1) != 0;
    }
    OneStyle styles(format);
    {
        StyleSourceScope scope(edit, formatted ? &styles : nullptr);
        edit.setText(text.data(), int64_t(text.size()), TextMarkup::Html);
    }
    checkObjects(edit);
    if (formatted) {
        format.applyToRange(edit, data[1] & 0x0E, edit.length(), (data[1] & 0x10) ? FontSizeCap::Uncapped
                                                                                  : FontSizeCap::Cap127);
        edit.textWidth();
        edit.charX(edit.lineCount() - 1, 1, nullptr, Alignment::Apply);
    }
    edit.placeInlineObjects();
    std::u16string written = edit.htmlText();
    RichEdit again(&renderer, version);
    again.flags = flags;
    again.objectHost = &host;
    again.setBounds({0, 4000, 0, 4000});
    again.setText(written.data(), int64_t(written.size()), TextMarkup::Html);
    checkObjects(again);
    // Edits move or drop the images with the text.
    if (again.length() > 2) {
        again.deleteRange(1, again.length() / 2);
        checkObjects(again);
    }
    return 0;
}
