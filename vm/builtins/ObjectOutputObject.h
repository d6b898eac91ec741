// The script-visible views of a running object coder: ObjectOutput (handed
// to writeExternal), ObjectInput (handed to readExternal) and
// DynamicPropertyOutput (handed to a dynamicPropertyWriter). Each points at
// its coder only while the call that received it runs: an Attachment
// detaches it when the call returns or throws, so a view kept by script
// code can never reach a coder that is gone. A detached ObjectOutput or
// ObjectInput raises TypeError 2007 naming "[INTERNAL ERROR m_out]" or
// "[INTERNAL ERROR m_in]"; a detached DynamicPropertyOutput ignores writes.
#pragma once

#include "vm/builtins/DynamicPropertySink.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class Amf3Reader;
class Amf3Writer;
struct NativeClassEntry;

template <class Coder>
class CoderView : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Coder* coder() const { return coder_; }
    void attach(Coder* c) { coder_ = c; }

    // Detaches the view at the end of the scope.
    class Attachment {
    public:
        explicit Attachment(CoderView* view) : view_(view) {}
        ~Attachment() { view_->attach(nullptr); }
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        CoderView* view_;
    };

private:
    Coder* coder_ = nullptr;
};

class ObjectOutputObject : public CoderView<Amf3Writer> {
public:
    static void* create(void* classObject);
    static ObjectOutputObject* createAttached(Toplevel* toplevel, Amf3Writer* writer);
    using CoderView::CoderView;
    // The attached writer; TypeError 2007 when detached.
    Amf3Writer& out();
};

class ObjectInputObject : public CoderView<Amf3Reader> {
public:
    static void* create(void* classObject);
    static ObjectInputObject* createAttached(Toplevel* toplevel, Amf3Reader* reader);
    using CoderView::CoderView;
    Amf3Reader& in();
};

class DynamicPropertyOutputObject : public CoderView<DynamicPropertySink> {
public:
    static void* create(void* classObject);
    static DynamicPropertyOutputObject* createAttached(Toplevel* toplevel, DynamicPropertySink* writer);
    using CoderView::CoderView;
};

// Hands o's dynamic members to a dynamicPropertyWriter (the value of
// ObjectEncoding.dynamicPropertyWriter, an object): its
// writeDynamicProperties is called with o and a DynamicPropertyOutput bound
// to sink for the call; a writer whose property is no function writes none.
// Script code runs; its errors pass.
void callDynamicPropertyWriter(Toplevel* toplevel, ScriptValue writer, DynamicPropertySink* sink, ScriptObject* o);

void nativeClass_ObjectOutputClass(NativeClassEntry& e);
void nativeClass_ObjectInputClass(NativeClassEntry& e);
void nativeClass_DynamicPropertyOutputClass(NativeClassEntry& e);

}  // namespace tuvo
