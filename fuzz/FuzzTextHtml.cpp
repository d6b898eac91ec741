// The HTML import and export of text fields over arbitrary text: the
// markup (elements, attributes, entities, img elements with their records)
// is read into a field of a fixed-advance font, wrapped, written back and
// read again. Besides memory safety and termination: a field keeps at most
// its limit of images, their sizes and spaces stay within their clamps, and
// every image's anchor lies inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/text/DeviceTextRenderer.h"
#include "player/text/RichEdit.h"

using namespace tuvo;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

class FixedAdvance final : public DeviceTextRenderer {
public:
    void selectFormat(const ECharFormat& format, uint32_t) override { spacing_ = format.letterSpacing; }
    void computeMetrics(ECharFormat& format, uint32_t) override {
        format.ascent = 160;
        format.descent = 40;
        format.tabUnit = 10;
    }
    double measureText(const char16_t*, char16_t, int32_t count, double) override {
        return double(count) * (100 + spacing_);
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
    // Byte 0: the SWF version (5 to 20) and the field's kind; the text
    // follows, one byte a unit (Latin-1), so that markup is found often.
    uint32_t version = 5 + data[0] % 16;
    uint32_t flags = kEditHtml | kEditUseOutlines;
    if (data[0] & 0x10)
        flags |= kEditWordWrap | kEditMultiline;
    if (data[0] & 0x20)
        flags |= kEditMultiline;
    std::u16string text(data + 1, data + size);
    FixedAdvance renderer;
    Host host;
    RichEdit edit(&renderer, version);
    edit.flags = flags;
    edit.objectHost = &host;
    edit.setBounds({0, 4000, 0, 4000});
    edit.condenseWhite = (data[0] & 0x40) != 0;
    edit.setText(text.data(), int64_t(text.size()), TextMarkup::Html);
    checkObjects(edit);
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
