// A view of the bytes of one box of a media file: reads stay inside the
// box. A read that would pass the box's end moves the underlying source on
// by the count asked for and fails, so that a parser reading past a
// damaged box's end finds nothing there. A view over a view takes that
// view's source.
#pragma once

#include "player/media/MediaDataSource.h"

namespace tuvo {

class MediaDataSubrange final : public MediaDataSource {
public:
    // The view starts at the source's position and covers length bytes.
    MediaDataSubrange(MediaDataSource* source, int64_t length);

    bool open() override { return source_->open(); }
    bool seek(int64_t offset, int32_t origin, int64_t* newPosition) override {
        return source_->seek(offset, origin, newPosition);
    }
    bool read(void* destination, size_t count, size_t* bytesRead) override;
    bool write(const void* bytes, size_t length) override { return source_->write(bytes, length); }
    bool tell(int64_t* position) override { return source_->tell(position); }
    bool size(int64_t* size) override { return source_->size(size); }
    bool isOpen() override { return source_->isOpen(); }
    bool isView() const override { return true; }

    MediaDataSource* source() const { return source_; }
    // The absolute position of the view's end.
    int64_t end() const { return end_; }
    // Bytes between the position and the end (0 when past it).
    int64_t remaining();

private:
    MediaDataSource* source_;
    int64_t end_;
};

}  // namespace tuvo
