// What a text line's display node draws: the line's glyphs, replayed from
// its glyph program, painted with coverage from the font engine's glyph
// scaler into a picture that the paint walk (and the GPU path's software
// tiles) draws as a bitmap fill, as text fields are drawn.
#pragma once

#include <memory>

#include "player/display/NodeContent.h"

namespace tuvo {

class TextLineObject;
class TextPicture;

class TextLineContent final : public NodeContent {
public:
    explicit TextLineContent(TextLineObject* line);
    ~TextLineContent() override;
    TextLineContent(const TextLineContent&) = delete;
    TextLineContent& operator=(const TextLineContent&) = delete;

    // The line was laid out again: the picture is made anew.
    void changed();

    SRECT localBounds() override;
    NodePaintData* paintData(const SMATRIX& matrix, const SCXFORM& colorTransform, RasterContext* context) override;

private:
    TextLineObject* line_;
    std::unique_ptr<TextPicture> picture_;
};

}  // namespace tuvo
