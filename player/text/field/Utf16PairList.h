// A singly linked list of pairs of UTF-16 strings, newest first: the legacy
// XML reader keeps the entities and names it met in one.
#pragma once

#include <cstddef>
#include <string>

namespace tuvo {

class Utf16PairList {
public:
    struct Pair {
        std::u16string first;
        std::u16string second;
        Pair* next = nullptr;
    };

    Utf16PairList() = default;
    ~Utf16PairList() { clear(); }
    Utf16PairList(const Utf16PairList&) = delete;
    Utf16PairList& operator=(const Utf16PairList&) = delete;

    // Puts a copy of the two strings at the head.
    void push(const std::u16string& first, const std::u16string& second);
    // Frees every pair.
    void clear();
    const Pair* head() const { return head_; }
    size_t size() const { return size_; }

private:
    Pair* head_ = nullptr;
    size_t size_ = 0;
};

}  // namespace tuvo
