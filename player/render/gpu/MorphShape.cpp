/*
 * Keeps a morphing path as a byte stream of commands beside a flat list of coordinates that holds
 * a start and an end value for each number, and turns it into a mesh for one ratio at a time. The
 * recorder appends to both lists between begin() and finish(); draw() plays them back through the
 * MeshBuilder with the coordinates interpolated. The lists carry no references to each other, so
 * recorder and replay() must agree exactly on how many values each command takes. The mesh only
 * borrows the styles, which the shape deletes.
 */
#include "player/render/gpu/MorphShape.h"

#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

MorphShape::~MorphShape() {
    // The mesh goes first, while the styles it points at still exist.
    releaseMesh();
    for (GpuPaint* p : fillStyles_)
        delete p;
    for (GpuLineStyle* l : lineStyles_)
        delete l;
}

void MorphShape::initStyles(uint32_t fills, uint32_t lines) {
    // One slot more than the count, because draw() hands out styles from number 1: with 3 fills
    // the slots are 0 to 3, and slot 0 never reaches the mesh.
    fillStyles_.assign(fills + 1, nullptr);
    lineStyles_.assign(lines + 1, nullptr);
}

void MorphShape::setFillStyle(uint32_t index, GpuPaint* paint) {
    if (index < fillStyles_.size()) {
        delete fillStyles_[index];
        fillStyles_[index] = paint;
    }
}

void MorphShape::setLineStyle(uint32_t index, GpuLineStyle* style) {
    if (index < lineStyles_.size()) {
        delete lineStyles_[index];
        lineStyles_[index] = style;
    }
}

void MorphShape::appendIndex(uint8_t shortForm, uint32_t index) {
    if (index < 256) {
        commands_.push_back(shortForm);
        commands_.push_back(static_cast<uint8_t>(index));
        return;
    }
    // The long forms lie three above the short ones and the index follows in four bytes, lowest
    // first: index 300 recorded with kMorphFill1 becomes 7, 44, 1, 0, 0.
    commands_.push_back(static_cast<uint8_t>(shortForm + 3));
    for (int k = 0; k < 4; ++k)
        commands_.push_back(static_cast<uint8_t>(index >> (8 * k)));
}

size_t MorphShape::memorySize() const {
    return coordinates_.capacity() * 4 + commands_.capacity() + (fillStyles_.capacity() + lineStyles_.capacity()) * 8 +
           (mesh_ ? mesh_->memorySize() : 0);
}

void MorphShape::releaseMesh() {
    if (!mesh_)
        return;
    // The styles belong to the morph shape, not to the mesh built from it.
    for (uint32_t i = 0; i < mesh_->fillStyleCount(); ++i)
        mesh_->setFillStyle(i, nullptr);
    for (uint32_t i = 0; i < mesh_->lineStyleCount(); ++i)
        mesh_->setLineStyle(i, nullptr);
    delete mesh_;
    mesh_ = nullptr;
}

// Walks the commands with c and the coordinates with k. It relies on each command having been
// recorded together with all its values.
void MorphShape::replay(float r) {
    size_t c = 0, k = 0;
    auto point = [&](int32_t& x, int32_t& y) {
        int32_t sx = coordinates_[k], sy = coordinates_[k + 1], ex = coordinates_[k + 2], ey = coordinates_[k + 3];
        // The product is cut toward zero before it is added: from 100 to 201 at ratio 0.5 gives
        // 100 + 50 = 150.
        x = sx + static_cast<int32_t>(r * static_cast<float>(ex - sx));
        y = sy + static_cast<int32_t>(r * static_cast<float>(ey - sy));
        k += 4;
    };
    while (c < commands_.size()) {
        uint8_t command = commands_[c++];
        uint32_t index = 0;
        if (command >= kMorphFill0 && command <= kMorphLine) {
            index = commands_[c++];
        } else if (command >= kMorphFill0Long) {
            for (int b = 0; b < 4; ++b)
                index |= static_cast<uint32_t>(commands_[c++]) << (8 * b);
            // From here on a long form is handled as its short one, 7 becoming 4.
            command = static_cast<uint8_t>(command - 3);
        }
        switch (command) {
        case kMorphMoveTo:
        case kMorphLineTo: {
            int32_t x, y;
            point(x, y);
            if (command == kMorphMoveTo)
                builder_->moveTo(x, y);
            else
                builder_->lineTo(x, y);
            break;
        }
        case kMorphCurveTo: {
            // Start control and anchor, then end control and anchor.
            int32_t scx = coordinates_[k], scy = coordinates_[k + 1], sx = coordinates_[k + 2], sy = coordinates_[k + 3];
            int32_t ecx = coordinates_[k + 4], ecy = coordinates_[k + 5], ex = coordinates_[k + 6], ey = coordinates_[k + 7];
            k += 8;
            auto lerp = [&](int32_t s, int32_t e) { return s + static_cast<int32_t>(r * static_cast<float>(e - s)); };
            builder_->curveTo(lerp(scx, ecx), lerp(scy, ecy), lerp(sx, ex), lerp(sy, ey));
            break;
        }
        case kMorphFill0:
            builder_->setFill0(index, MeshBuilder::EvenOdd::Yes);
            break;
        case kMorphFill1:
            builder_->setFill1(index, MeshBuilder::EvenOdd::Yes);
            break;
        default:
            builder_->setLine(index);
            break;
        }
    }
}

bool MorphShape::draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, float ratio) {
    // A shape whose last build gave no mesh is built again at each draw, even when the ratio stays
    // the same.
    if (!mesh_ || ratio != ratio_) {
        releaseMesh();
        ratio_ = ratio;
        // Rebuilt at each new ratio: its fills draw from memory.
        builder_->setClientArrays(true);
        // The counts leave out slot 0; the test keeps the subtraction from wrapping around when
        // the tables were never sized.
        builder_->begin(fillStyleCount() ? fillStyleCount() - 1 : 0, lineStyleCount() ? lineStyleCount() - 1 : 0);
        replay(ratio);
        mesh_ = builder_->finish();
        builder_->setClientArrays(false);
        ++meshBuilds_;
        if (mesh_) {
            for (uint32_t i = 1; i < fillStyles_.size(); ++i)
                if (fillStyles_[i]) {
                    // The styles morph too, so they follow the ratio the path was built for,
                    // including the fill inside a line style below.
                    fillStyles_[i]->setRatio(ratio);
                    mesh_->setFillStyle(i, fillStyles_[i]);
                }
            for (uint32_t i = 1; i < lineStyles_.size(); ++i)
                if (lineStyles_[i]) {
                    lineStyles_[i]->setRatio(ratio);
                    if (lineStyles_[i]->fill)
                        lineStyles_[i]->fill->setRatio(ratio);
                    mesh_->setLineStyle(i, lineStyles_[i]);
                }
        }
    }
    // Without a mesh there is nothing to draw, which counts as success.
    return mesh_ ? mesh_->draw(renderer, state, grid, nullptr) != 0 : true;
}

MorphRecorder::~MorphRecorder() { delete shape_; }

void MorphRecorder::setLargeCoordinates(bool on) { builder_->setLargeCoordinates(on); }

void MorphRecorder::begin(uint32_t fillCount, uint32_t lineCount) {
    // A shape begun earlier but never finished is dropped here.
    delete shape_;
    shape_ = new MorphShape(builder_);
    shape_->initStyles(fillCount, lineCount);
}

MorphShape* MorphRecorder::finish() {
    MorphShape* out = shape_;
    // Cleared so that neither the destructor nor the next begin() deletes what the caller now
    // owns. Recording again needs a new begin() first.
    shape_ = nullptr;
    return out;
}

void MorphRecorder::moveTo(int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    shape_->appendCommand(kMorphMoveTo);
    shape_->appendCoordinates({sx, sy, ex, ey});
}

void MorphRecorder::lineTo(int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    shape_->appendCommand(kMorphLineTo);
    shape_->appendCoordinates({sx, sy, ex, ey});
}

void MorphRecorder::curveTo(int32_t scx, int32_t scy, int32_t sx, int32_t sy, int32_t ecx, int32_t ecy, int32_t ex,
                            int32_t ey) {
    shape_->appendCommand(kMorphCurveTo);
    // The four start values come before the four end values, the order in which replay() reads
    // them back.
    shape_->appendCoordinates({scx, scy, sx, sy, ecx, ecy, ex, ey});
}

}  // namespace tuvo
