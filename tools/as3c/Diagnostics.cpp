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
    if (record(loc, place(loc) + ": error: " + message))
        countError();
}

void Diagnostics::error(const std::string& message) {
    if (record(SourceLoc{-1, 0, 0}, "as3c: error: " + message))
        countError();
}

// A construct the compiler reads twice (a method's types when it is declared
// and when it is written, the type of is and as) gives its diagnostic once.
bool Diagnostics::record(const SourceLoc& loc, std::string text) {
    if (!seen_.insert(text).second)
        return false;
    locs_.push_back(loc);
    messages_.push_back(std::move(text));
    return true;
}

void Diagnostics::countError() {
    if (++errors_ < kMaxErrors)
        return;
    if (errors_ == kMaxErrors) {
        record(kAfterEverything, "as3c: note: stopped after " + std::to_string(kMaxErrors) +
                                     " errors; there may be more");
    }
    throw CompileAbort{};
}

void Diagnostics::warning(const SourceLoc& loc, const std::string& message) {
    record(loc, place(loc) + ": warning: " + message);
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
