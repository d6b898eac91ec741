// The raster fills of one node's paint data, in order, owned by the list.
// Most shapes have a single fill and many nodes hold paint data between
// frames: the list keeps one fill in itself and makes an array only for a
// second, so that a one-fill shape allocates nothing for its list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "player/render/raster/RasterFill.h"

namespace tuvo {

class PaintFillList {
public:
    PaintFillList() = default;
    ~PaintFillList() { clear(); }
    PaintFillList(const PaintFillList&) = delete;
    PaintFillList& operator=(const PaintFillList&) = delete;

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    RasterFill* operator[](size_t i) const { return items()[i]; }
    RasterFill* back() const { return items()[size_ - 1]; }
    RasterFill* const* begin() const { return items(); }
    RasterFill* const* end() const { return items() + size_; }

    void push_back(std::unique_ptr<RasterFill> fill) {
        if (size_ == capacity_) {
            uint32_t capacity = capacity_ * 2;
            auto* grown = static_cast<RasterFill**>(std::malloc(capacity * sizeof(RasterFill*)));
            if (!grown)
                throw std::bad_alloc();
            for (uint32_t i = 0; i < size_; ++i)
                grown[i] = items()[i];
            if (capacity_ > 1)
                std::free(many_);
            many_ = grown;
            capacity_ = capacity;
        }
        itemsToWrite()[size_++] = fill.release();
    }

    // Deletes every fill; the list keeps no array.
    void clear() {
        for (uint32_t i = 0; i < size_; ++i)
            delete items()[i];
        if (capacity_ > 1)
            std::free(many_);
        one_ = nullptr;
        size_ = 0;
        capacity_ = 1;
    }

    // Puts the fill at from[i] at place i; `from` holds every index once.
    void reorder(const std::vector<size_t>& from) {
        std::vector<RasterFill*> moved(size_);
        for (size_t i = 0; i < size_; ++i)
            moved[i] = items()[from[i]];
        for (size_t i = 0; i < size_; ++i)
            itemsToWrite()[i] = moved[i];
    }

private:
    RasterFill* const* items() const { return capacity_ > 1 ? many_ : &one_; }
    RasterFill** itemsToWrite() { return capacity_ > 1 ? many_ : &one_; }

    // capacity_ 1: the fill, if any, is one_; otherwise many_ holds
    // capacity_ slots.
    union {
        RasterFill* one_ = nullptr;
        RasterFill** many_;
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = 1;
};

}  // namespace tuvo
