// Verbose switches and method filters: the VM traces its own work to the
// core's console, chosen by a word of switches and narrowed to some methods
// by filters given as text ("5", "3-9", "-3", "%get.*%", "name", separated
// by commas).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class MethodInfo;
class RegexEngine;
class TextWriter;
class VMCore;

// Heap switches a switch list may name instead of bits of the word.
struct HeapVerboseSwitches {
    bool memstats = false;
    bool sweep = false;
    bool occupancy = false;
};

// Reads a comma-separated switch list (a word ends at a comma, a control
// byte or a byte of 0x80 and more; switch names match by prefix). The last
// unrecognised word (its start and length) is reported; heap switches go to
// `heap` when given.
uint32_t parseVerboseSwitches(const char* text, const char** unrecognised = nullptr,
                              int32_t* unrecognisedLength = nullptr, HeapVerboseSwitches* heap = nullptr);

// The value of the configuration key "AS3Verbose": blanks and "=" skipped;
// "1", "true" or "yes" at the start sets every bit; otherwise a switch list.
uint32_t parseVerboseConfigValue(const char* value);

class MethodFilter {
public:
    static void* operator new(size_t size);
    static void operator delete(void* p);

    virtual bool matches(VMCore* core, MethodInfo* method) = 0;
    virtual ~MethodFilter() = default;
    // A sentence that begins with "methods".
    virtual void describe(TextWriter& writer) = 0;
};

class ExactNameFilter : public MethodFilter {
public:
    ExactNameFilter(const char* name, int32_t length) : name_(name), length_(length) {}
    bool matches(VMCore* core, MethodInfo* method) override;
    void describe(TextWriter& writer) override;

private:
    const char* name_;  // points into the filter text
    int32_t length_;
};

class RegexNameFilter : public MethodFilter {
public:
    RegexNameFilter(const char* pattern, int32_t length);
    ~RegexNameFilter() override;
    bool matches(VMCore* core, MethodInfo* method) override;
    void describe(TextWriter& writer) override;
    bool failed() const { return failed_; }

private:
    char* text_ = nullptr;  // the pattern, or the error text
    RegexEngine* engine_ = nullptr;
    bool failed_ = false;
};

class MethodRangeFilter : public MethodFilter {
public:
    // 0 is no bound.
    MethodRangeFilter(int64_t low, int64_t high) : low_(low), high_(high) {}
    bool matches(VMCore* core, MethodInfo* method) override;
    void describe(TextWriter& writer) override;
    int64_t low() const { return low_; }
    int64_t high() const { return high_; }

private:
    int64_t low_;
    int64_t high_;
};

// Reads one filter at *cursor, leaving the cursor on the character that ended
// it (a closing '%', the terminator or the end). Numbers that overflow 32 bits
// saturate at 0x7FFFFFFF.
MethodFilter* parseMethodFilter(const char** cursor, char terminator);

}  // namespace tuvo
