// Which metrics a telemetry session writes: the profiler switches single
// metrics or whole families on and off (".metric.enable", ...). Names are
// dotted paths (".tlm.doplay": an empty first segment, tlm, doplay); a
// setting for a prefix holds for every name below it unless a deeper one
// overrides it. The settings form a tree of segments under the root "*"
// (enabled). Answers for literal names are cached per name until the next
// change; generation counts the changes (0: none yet, and the session then
// skips the filter altogether).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace tuvo {

class MetricFilter {
public:
    // A pattern of more segments is ignored.
    static constexpr size_t kMaxSegments = 256;

    MetricFilter();
    ~MetricFilter();
    MetricFilter(const MetricFilter&) = delete;
    MetricFilter& operator=(const MetricFilter&) = delete;

    // Applies a setting. A pattern may end in ".*", "*" or "." (the
    // prefix and everything below it); "*" alone is the root.
    void setEnabled(const char* pattern, bool enabled);
    // The answer from the tree; any name.
    bool lookup(const char* name) const;
    // The answer through the cache, which keeps the name's pointer: the
    // name must live as long as the filter (a literal).
    bool lookupCached(const char* name);
    int32_t generation() const { return generation_; }
    uint64_t memoryUsed();

private:
    struct FilterNode;
    enum class Match { None, Exact, Prefix };
    static Match matchNode(const FilterNode* node, const char* tail);
    static const char* advance(const FilterNode* node, const char* tail);
    static bool lookupIn(const FilterNode* first, const char* tail, bool* found);
    // Whether the pattern was placed in the list below parent.
    bool place(FilterNode* parent, const char* tail, bool value, bool* prune, bool* changed);
    static std::unique_ptr<FilterNode> chain(const char* tail, bool value, bool inherited);
    static void prune(FilterNode* node, bool* mark, bool* changed);

    struct CaseHash {
        size_t operator()(const char* s) const;
    };
    struct CaseEqual {
        bool operator()(const char* a, const char* b) const;
    };
    struct Cached {
        bool result;
        int32_t generation;
    };

    std::unique_ptr<FilterNode> root_;
    std::unordered_map<const char*, Cached, CaseHash, CaseEqual> cache_;
    int32_t generation_ = 0;
    int32_t sizeGeneration_ = -1;
    uint64_t cachedSize_ = 0;
};

}  // namespace tuvo
