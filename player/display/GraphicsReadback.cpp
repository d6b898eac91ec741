#include "player/display/GraphicsReadback.h"

#include <algorithm>
#include <cmath>

#include "player/display/CubicGeometry.h"
#include "player/display/GraphicsRecorder.h"

namespace tuvo {

namespace {

bool samePoint(FloatPoint a, FloatPoint b) { return a.x == b.x && a.y == b.y; }

// Walks the commands as the software paint replays them (the same fills,
// groups, closing and copy rules), keeping outlines instead of edges.
class Reader {
public:
    Reader(const GraphicsRecorder& recorder, const SMATRIX& matrix, int32_t contentVersion)
        : recorder_(recorder), matrix_(matrix), cubicPaths_(contentVersion >= 13) {}

    std::vector<ReadbackPath> run() {
        paths_ = recorder_.pathData();
        walkGraphicsCommands(recorder_, *this);
        closeFill();
        // Fills in drawing order: a group's fill, then its lines.
        std::vector<size_t> order(records_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys_[a] < keys_[b]; });
        std::vector<ReadbackPath> out;
        for (size_t i : order)
            if (!records_[i].commands.empty())
                out.push_back(std::move(records_[i]));
        return out;
    }


    // The commands, as walkGraphicsCommands hands them over.
    void onMoveTo(const uint8_t* c) {
        closeFill();
        if (c[2] == 0)
            pen_ = start_ = pointAt(c, 4);
    }
    void onLineTo(const uint8_t* c) { segment(pen_, nullptr, pointAt(c, 4), fill_); }
    void onCurveTo(const uint8_t* c) {
        FloatPoint control = pointAt(c, 4);
        segment(pen_, &control, pointAt(c, 12), fill_);
    }
    void onCubicTo(const uint8_t* c) { cubic({pen_, pointAt(c, 4), pointAt(c, 12), pointAt(c, 20)}, fill_); }
    void onLineStyle(const uint8_t* c) {
        lineVisible_ = c[2] == 0;
        line_ = -1;
        lineFillCommand_ = nullptr;
        lineColour_ = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12)) & 0xffffff;
        lineAlpha_ = static_cast<uint32_t>(std::clamp(GraphicsRecorder::int16At(c, 10) / 100, 0, 255));
        lineWidth_ = static_cast<uint16_t>(GraphicsRecorder::int16At(c, 8));
    }
    void onEndFill(const uint8_t*) {
        closeFill();
        fill_ = -1;
        fillCommand_ = nullptr;
    }
    void onFill(const uint8_t* c) { fillCommand(c); }
    void onPath(const uint8_t* c) { path(c); }
    void onTriangles(const uint8_t* c) { triangles(c); }

private:
    FloatPoint pointAt(const uint8_t* c, int offset) const {
        return {static_cast<float>(GraphicsRecorder::int32At(c, offset)),
                static_cast<float>(GraphicsRecorder::int32At(c, offset + 4))};
    }
    FloatPoint coordinateAt(uint32_t i) const { return {paths_->coordinates[i], paths_->coordinates[i + 1]}; }

    // A record for the fill of a command; -1 for one that paints nothing.
    int32_t fillRecord(const uint8_t* c, int32_t key, int32_t strokeWidth) {
        ReadbackPath r;
        r.strokeWidth = strokeWidth;
        switch (GraphicsRecorder::kindOf(c)) {
        case kGraphicsSolidFill:
            if (c[4] != 0)
                return -1;
            r.kind = ReadbackPath::Kind::Solid;
            r.colour = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8)) & 0xffffff;
            r.alpha = static_cast<uint32_t>(std::clamp(GraphicsRecorder::int16At(c, 6) / 100, 0, 255));
            break;
        case kGraphicsGradientFill:
        case kGraphicsBitmapFill: {
            r.kind = GraphicsRecorder::kindOf(c) == kGraphicsGradientFill ? ReadbackPath::Kind::Gradient
                                                                           : ReadbackPath::Kind::Bitmap;
            r.fillCommand = c;
            if (r.kind == ReadbackPath::Kind::Bitmap) {
                r.bitmap = GraphicsRecorder::bitmapAt(c);
                if (!r.bitmap)
                    return -1;
            }
            SMATRIX fillMatrix = *static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
            SMATRIX place = matrix_;
            SMATRIX::concat(fillMatrix, place, r.fillMatrix);
            break;
        }
        default:
            return -1;
        }
        records_.push_back(std::move(r));
        keys_.push_back(key);
        lastPoints_.push_back({{0, 0}, false});
        return static_cast<int32_t>(records_.size() - 1);
    }

    int32_t lineRecord() {
        int32_t width = lineWidth_ > 0 ? lineWidth_ : 0;
        if (lineFillCommand_)
            return fillRecord(lineFillCommand_, group_ * 2 + 1, width);
        ReadbackPath r;
        r.colour = lineColour_;
        r.alpha = lineAlpha_;
        r.strokeWidth = width;
        records_.push_back(std::move(r));
        keys_.push_back(group_ * 2 + 1);
        lastPoints_.push_back({{0, 0}, false});
        return static_cast<int32_t>(records_.size() - 1);
    }

    void fillCommand(const uint8_t* c) {
        bool forLine = GraphicsRecorder::kindOf(c) != kGraphicsSolidFill && c[5] != 0;
        if (forLine) {
            lineFillCommand_ = c;
            line_ = -1;
            return;
        }
        closeFill();
        fill_ = -1;
        fillCommand_ = nullptr;
        if (GraphicsRecorder::kindOf(c) == kGraphicsSolidFill && c[4] != 0)
            return;
        ++group_;
        line_ = -1;
        fillCommand_ = c;
        fill_ = fillRecord(c, group_ * 2, 0);
    }

    // Appends to a record, with a move first when it does not continue
    // from `from`.
    void append(int32_t index, FloatPoint from, const FloatPoint* control, FloatPoint to) {
        if (index < 0)
            return;
        ReadbackPath& r = records_[static_cast<size_t>(index)];
        auto& [last, hasLast] = lastPoints_[static_cast<size_t>(index)];
        auto put = [&](FloatPoint p) {
            double x = matrix_.getA() * p.x + matrix_.getC() * p.y + matrix_.tx;
            double y = matrix_.getB() * p.x + matrix_.getD() * p.y + matrix_.ty;
            r.data.push_back(std::nearbyint(x) / 20.0);
            r.data.push_back(std::nearbyint(y) / 20.0);
        };
        if (!hasLast || !samePoint(last, from)) {
            r.commands.push_back(kPathMoveTo);
            put(from);
        }
        if (control) {
            r.commands.push_back(kPathCurveTo);
            put(*control);
        } else {
            r.commands.push_back(kPathLineTo);
        }
        put(to);
        last = to;
        hasLast = true;
    }

    void segment(FloatPoint from, const FloatPoint* control, FloatPoint to, int32_t fill) {
        if (fill >= 0) {
            append(fill, from, control, to);
            fillHasSegments_ = true;
        }
        if (lineVisible_) {
            if (line_ < 0)
                line_ = lineRecord();
            append(line_, from, control, to);
        }
        pen_ = to;
    }

    void cubic(const CubicCurve& curve, int32_t fill) {
        QuadSplitBuffer pieces;
        // Split as the paint splits at anti-alias factor 4 on an unscaled
        // stage: raster units are a fifth of a twip.
        pieces.matrix[0] = pieces.matrix[3] = 0.2f;
        pieces.matrix[1] = pieces.matrix[2] = pieces.matrix[4] = pieces.matrix[5] = 0;
        splitCubicToQuads(curve, 0, 4.0f, pieces);
        for (int32_t i = 0; i < pieces.pieceCount(); ++i) {
            const float* q = pieces.pieces + 4 * i;
            FloatPoint control = {std::nearbyint(q[0]), std::nearbyint(q[1])};
            FloatPoint to = {std::nearbyint(q[2]), std::nearbyint(q[3])};
            segment(pen_, &control, i + 1 == pieces.pieceCount() ? curve.p3 : to, fill);
        }
    }

    void closeFill() {
        if (fill_ >= 0 && fillHasSegments_ && !samePoint(pen_, start_))
            append(fill_, pen_, nullptr, start_);
        fillHasSegments_ = false;
        start_ = pen_;
    }

    static bool drawsSegment(int32_t command) {
        return command == kPathLineTo || command == kPathCurveTo || command == kPathWideLineTo ||
               command == kPathCubicCurveTo;
    }

    void path(const uint8_t* c) {
        if (!paths_)
            return;
        auto firstCommand = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 4));
        auto endCommand = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8));
        auto at = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12));
        auto endCoordinate = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 16));
        int32_t winding = GraphicsRecorder::int32At(c, 20) == kWindingNonZero ? 2 : 1;
        if (GraphicsRecorder::int32At(c, 24) != 1) {
            pathFill_ = fillCommand_ ? fillRecord(fillCommand_, group_ * 2, 0) : -1;
            pathLine_ = lineVisible_ ? lineRecord() : -1;
            if (pathFill_ >= 0)
                records_[static_cast<size_t>(pathFill_)].winding = winding;
        }
        int32_t savedFill = fill_, savedLine = line_;
        fill_ = -1;
        line_ = pathLine_;
        bool open = false;
        auto move = [&](FloatPoint to) {
            if (open)
                closeFill();
            open = false;
            fill_ = -1;
            pen_ = start_ = to;
            fillHasSegments_ = false;
        };
        for (uint32_t i = firstCommand; i < endCommand; ++i) {
            int32_t command = paths_->commands[i];
            if (command == kPathCubicCurveTo && !cubicPaths_)
                continue;
            int32_t pairs = pathCommandPairs(command);
            if (pairs < 0 || endCoordinate - at < static_cast<uint32_t>(pairs) * 2) {
                move({0, 0});
                break;
            }
            FloatPoint end = pairs > 0 ? coordinateAt(at + (pairs - 1) * 2) : pen_;
            if (i + 1 == endCommand && command == kPathMoveTo) {
                // The appended move ends the last subpath; the pen stays.
                move(pen_);
            } else if (command == kPathMoveTo || command == kPathWideMoveTo) {
                move(end);
            } else if (drawsSegment(command)) {
                if (pathFill_ >= 0 && !open && i + 1 < endCommand && drawsSegment(paths_->commands[i + 1])) {
                    open = true;
                    fill_ = pathFill_;
                    start_ = pen_;
                    fillHasSegments_ = false;
                }
                if (command == kPathCubicCurveTo) {
                    cubic({pen_, coordinateAt(at), coordinateAt(at + 2), end}, fill_);
                } else if (command == kPathCurveTo) {
                    FloatPoint control = coordinateAt(at);
                    segment(pen_, &control, end, fill_);
                } else {
                    segment(pen_, nullptr, end, fill_);
                }
            }
            at += static_cast<uint32_t>(pairs) * 2;
        }
        if (open)
            closeFill();
        pathLine_ = line_;
        fill_ = savedFill;
        line_ = savedLine;
        fillHasSegments_ = false;
    }

    void triangles(const uint8_t* c) {
        if (!paths_)
            return;
        auto firstVertex = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 4));
        auto endVertex = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8));
        auto firstIndex = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12));
        auto endIndex = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 16));
        uint32_t uvtCount = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 24) - GraphicsRecorder::int32At(c, 20));
        uint32_t vertices = (endVertex - firstVertex) / 2;
        uint32_t count = endIndex > firstIndex ? (endIndex - firstIndex) / 3 : (endVertex - firstVertex) / 6;
        bool bitmapFill = fillCommand_ && GraphicsRecorder::kindOf(fillCommand_) == kGraphicsBitmapFill;
        if (uvtCount > 0 && !bitmapFill)
            return;
        // Texture-mapped triangles are painted by a fill of the rasterizer's
        // own kind, which has no data object: only their lines come back.
        bool textured = uvtCount > 0 && (uvtCount == 2 * vertices || uvtCount == 3 * vertices);
        int32_t culling = GraphicsRecorder::int32At(c, 28);
        for (uint32_t t = 0; t < count; ++t) {
            FloatPoint p[3];
            bool valid = true;
            for (uint32_t k = 0; k < 3; ++k) {
                int64_t v = endIndex > firstIndex ? paths_->commands[firstIndex + 3 * t + k] : int64_t(3 * t + k);
                valid = valid && v >= 0 && v < int64_t(vertices);
                if (valid)
                    p[k] = coordinateAt(firstVertex + 2 * static_cast<uint32_t>(v));
            }
            if (!valid)
                break;
            double cross = double(p[1].x - p[0].x) * (p[2].y - p[1].y) - double(p[1].y - p[0].y) * (p[2].x - p[1].x);
            if (culling != 0 && !(cross * culling < 0))
                continue;
            int32_t fill = !textured && fillCommand_ ? fillRecord(fillCommand_, group_ * 2, 0) : -1;
            for (int k = 0; k < 3; ++k)
                segment(p[k], nullptr, p[(k + 1) % 3], fill);
        }
    }

    const GraphicsRecorder& recorder_;
    SMATRIX matrix_;
    bool cubicPaths_;
    const GraphicsPathData* paths_ = nullptr;
    std::vector<ReadbackPath> records_;
    std::vector<int32_t> keys_;
    std::vector<std::pair<FloatPoint, bool>> lastPoints_;
    int32_t group_ = 0;
    int32_t fill_ = -1;
    int32_t line_ = -1;
    int32_t pathFill_ = -1;
    int32_t pathLine_ = -1;
    const uint8_t* fillCommand_ = nullptr;
    const uint8_t* lineFillCommand_ = nullptr;
    bool lineVisible_ = false;
    uint32_t lineColour_ = 0;
    uint32_t lineAlpha_ = 255;
    int32_t lineWidth_ = 0;
    bool fillHasSegments_ = false;
    FloatPoint pen_ = {0, 0};
    FloatPoint start_ = {0, 0};
};

}  // namespace

std::vector<ReadbackPath> readRecordedPaths(const GraphicsRecorder& recorder, const SMATRIX& matrix,
                                            int32_t contentVersion) {
    return Reader(recorder, matrix, contentVersion).run();
}

}  // namespace tuvo
