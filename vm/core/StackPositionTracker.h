#pragma once

#include <cstdint>

namespace tuvo {

class FrameLink;
class String;
class VMCore;

// The source file and line the interpreter last recorded for each method
// frame, innermost first (mirrors the frame chain). Made by the host when it
// wants positions in stack traces.
class StackPositionTracker {
public:
    struct Node {
        FrameLink* frame;
        String* file;
        int32_t line;
        Node* next;
    };

    explicit StackPositionTracker(VMCore* core) : core_(core) {}
    ~StackPositionTracker();
    StackPositionTracker(const StackPositionTracker&) = delete;
    StackPositionTracker& operator=(const StackPositionTracker&) = delete;

    // Brings the list up to date with the core's frame chain and returns the
    // node of the innermost frame.
    Node* update();
    void setFile(String* file);
    void setLine(int32_t line);
    Node* first() const { return first_; }
    uint32_t nodeCount() const;

private:
    VMCore* core_;
    Node* first_ = nullptr;
};

}  // namespace tuvo
