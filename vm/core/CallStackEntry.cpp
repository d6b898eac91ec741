/*
 * Keeps a linked list of running calls, whose head lives in the VMCore, and stores captured stacks
 * as garbage-collected objects. Linking makes an entry the head and remembers the previous one;
 * unlinking puts that one back, so entries must leave in reverse order. A StackTrace is created
 * with a fixed number of elements, filled through set, and turned into text by the first toString.
 */
#include "vm/core/CallStackEntry.h"

#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// CallStackEntry

CallStackEntry::CallStackEntry(VMCore* core, FrameEnvironment* env, MethodInfo* method, void* frameValues,
                               void* frameTypes, const intptr_t* codePosition)
    : env_(env), method_(method), codePosition_(codePosition), frameValues_(frameValues), frameTypes_(frameTypes) {
    link(core);
}

CallStackEntry::CallStackEntry(VMCore* core, FrameEnvironment* env, MethodInfo* method, Untold)
    : core_(core), env_(env), method_(method), caller_(core->callStack()) {
    // Repeats the linking steps of link without its sampler call.
    depth_ = caller_ ? caller_->depth_ + 1 : 1;
    core->setCallStack(this);
}

CallStackEntry::CallStackEntry(VMCore* core, String* pseudoName) : pseudoName_(pseudoName) {
    // Without a name (no sampler gave one) the entry stays unlinked and costs
    // nothing.
    if (pseudoName)
        link(core);
}

CallStackEntry::CallStackEntry(MethodInfo* method) : method_(method) {}

void CallStackEntry::link(VMCore* core) {
    // Due samples are taken before the head changes, so they see the stack without this entry.
    if (core->samplerActive())
        core->takeDueSamples();
    core_ = core;
    caller_ = core->callStack();
    depth_ = caller_ ? caller_->depth_ + 1 : 1;
    line_ = 0;
    core->setCallStack(this);
}

void CallStackEntry::popUntold() {
    core_->setCallStack(caller_);
    caller_ = nullptr;
    core_ = nullptr;
}

bool CallStackEntry::pop() {
    // A null core_ marks an unlinked entry, so the destructor does nothing after an explicit pop
    // or popUntold.
    if (!core_)
        return false;
    // Here the entry is still the head, so due samples include it.
    if (core_->samplerActive())
        core_->takeDueSamples();
    core_->setCallStack(caller_);
    caller_ = nullptr;
    core_ = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// StackTrace

StackTrace* StackTrace::create(GC* gc, int32_t count) {
    if (count < 1)
        count = 1;
    // The class already contains one element, hence count - 1 more. The constructor leaves the
    // elements alone, so their empty state comes from AllocZeroed.
    size_t bytes = sizeof(StackTrace) + checkedSizeMultiply(size_t(count - 1), sizeof(Element));
    void* memory = gc->alloc(bytes, AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace);
    return ::new (memory) StackTrace(count);
}

StackTrace::~StackTrace() {
    for (int32_t i = 0; i < count_; i++) {
        clearRef(reinterpret_cast<RefCountedObject**>(&elements_[i].name));
        clearRef(reinterpret_cast<RefCountedObject**>(&elements_[i].file));
    }
    clearRef(reinterpret_cast<RefCountedObject**>(&text_));
}

bool StackTrace::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    gc->markObject(text_);
    for (int32_t i = 0; i < count_; i++) {
        const Element& e = elements_[i];
        // Method words 0 and 1 are markers and not addresses, so they must not reach the
        // collector.
        if (reinterpret_cast<uintptr_t>(e.method) > 1)
            gc->markObject(e.method);
        gc->markObject(e.name);
        gc->markObject(e.file);
    }
    return false;
}

// The index is not checked and must be below count_. Once toString has cached its text, later
// changes no longer show in it.
void StackTrace::set(int32_t i, MethodInfo* method, int32_t line, String* name, String* file) {
    GC* gc = gcOf(this);
    Element& e = elements_[i];
    writeBarrier(gc, this, &e.method, method);
    e.line = line;
    writeBarrierRef(gc, this, &e.name, name);
    writeBarrierRef(gc, this, &e.file, file);
}

String* StackTrace::toString(VMCore* core) {
    if (text_)
        return text_;
    TextBuffer buffer(core->gc());
    TextWriter writer(&buffer);
    int32_t n = count_ < kMaxPrintedElements ? count_ : kMaxPrintedElements;
    for (int32_t i = 0; i < n; i++) {
        const Element& e = elements_[i];
        // Elements without a method print nothing but still count towards the limit of 64.
        if (reinterpret_cast<uintptr_t>(e.method) <= 1)
            continue;
        if (i > 0)
            writer.writeChar('\n');
        writer.writeCString("\tat ");
        core->writeMethod(writer, e.method);
        if (e.file) {
            writer.writeChar('[');
            writeSourcePath(writer, e.file);
            writer.writeChar(':').writeInt32(e.line).writeChar(']');
        }
        if (String* source = core->methodSourceText(e.method))
            writer.writeCString(" <").writeString(source).writeChar('>');
    }
    String* text = core->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
    writeBarrierRef(gcOf(this), this, &text_, text);
    return text;
}

void writeSourcePath(TextWriter& writer, const String* file) {
    int32_t n = file->length();
    uint32_t separator = '/';
    // One backslash anywhere makes backslash the separator for the whole path.
    for (int32_t i = 0; i < n; i++)
        if (file->charAt(i) == '\\') {
            separator = '\\';
            break;
        }
    bool afterSeparator = false;
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = file->charAt(i);
        if (c == '/' || c == '\\') {
            writer.writeCodePoint(c);
            afterSeparator = true;
        } else if (c == ';') {
            // An empty package adds no second separator: "/src;;Main.as" becomes "/src/Main.as",
            // and "/src;a/b;Main.as" becomes "/src/a/b/Main.as".
            if (!afterSeparator)
                writer.writeCodePoint(separator);
            afterSeparator = true;
        } else {
            writer.writeCodePoint(c);
            afterSeparator = false;
        }
    }
    file->keepAlive();
}

}  // namespace tuvo
