#include "tools/as3c/Diagnostics.h"

#include <algorithm>
#include <limits>

namespace tuvo::as3c {

std::string Diagnostics::place(const SourceLoc& loc) const {
    std::string name = size_t(loc.file) < files_.size() ? files_[size_t(loc.file)] : "<input>";
    return name + ":" + std::to_string(loc.line) + ":" + std::to_string(loc.column);
}

namespace {

// The place of the note that the error limit stopped the run: after all
// others once sorted.
constexpr SourceLoc kAfterEverything{std::numeric_limits<int>::max(), 0, 0};

} // namespace

void Diagnostics::error(const SourceLoc& loc, const std::string& message) {
    locs_.push_back(loc);
    messages_.push_back(place(loc) + ": error: " + message);
    countError();
}

void Diagnostics::error(const std::string& message) {
    locs_.push_back(SourceLoc{-1, 0, 0});
    messages_.push_back("as3c: error: " + message);
    countError();
}

void Diagnostics::countError() {
    if (++errors_ < kMaxErrors)
        return;
    if (errors_ == kMaxErrors) {
        locs_.push_back(kAfterEverything);
        messages_.push_back("as3c: note: stopped after " + std::to_string(kMaxErrors) +
                            " errors; there may be more");
    }
    throw CompileAbort{};
}

void Diagnostics::warning(const SourceLoc& loc, const std::string& message) {
    locs_.push_back(loc);
    messages_.push_back(place(loc) + ": warning: " + message);
}

void Diagnostics::sortByPosition() {
    std::vector<size_t> order(messages_.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const SourceLoc& x = locs_[a];
        const SourceLoc& y = locs_[b];
        if (x.file != y.file)
            return x.file < y.file;
        if (x.line != y.line)
            return x.line < y.line;
        return x.column < y.column;
    });
    std::vector<std::string> m;
    std::vector<SourceLoc> l;
    for (size_t i : order) {
        m.push_back(messages_[i]);
        l.push_back(locs_[i]);
    }
    messages_ = std::move(m);
    locs_ = std::move(l);
}

} // namespace tuvo::as3c
