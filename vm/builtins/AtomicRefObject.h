// The base of native records that several threads (and several VMs) hold at
// once: no single collector owns them, an atomic reference count keeps them
// alive, and the last release destroys them on whichever thread it happens.
#pragma once

#include <atomic>
#include <cstdint>

namespace tuvo {

class AtomicRefObject {
public:
    AtomicRefObject() = default;
    AtomicRefObject(const AtomicRefObject&) = delete;
    AtomicRefObject& operator=(const AtomicRefObject&) = delete;

    // Full-barrier increment; a new object has count 0 and its first holder
    // makes it 1.
    void retain() { count_.fetch_add(1, std::memory_order_seq_cst); }
    // Full-barrier decrement; the holder that takes the count to 0 runs
    // destroy, exactly once.
    void release() {
        if (count_.fetch_sub(1, std::memory_order_seq_cst) == 1)
            destroy();
    }
    int32_t refCount() const { return count_.load(std::memory_order_seq_cst); }

protected:
    // Frees the object and whatever it owns.
    virtual void destroy() = 0;
    virtual ~AtomicRefObject() = default;

private:
    std::atomic<int32_t> count_{0};
};

// A counted reference to an AtomicRefObject: setting retains the new object
// before it releases the old one, so setting the object already held never
// destroys it.
template <class T>
class AtomicRef {
public:
    AtomicRef() = default;
    explicit AtomicRef(T* object) { set(object); }
    ~AtomicRef() { clear(); }
    AtomicRef(const AtomicRef&) = delete;
    AtomicRef& operator=(const AtomicRef&) = delete;

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    void set(T* object) {
        if (object)
            object->retain();
        T* old = object_;
        object_ = object;
        if (old)
            old->release();
    }
    void clear() { set(nullptr); }

private:
    T* object_ = nullptr;
};

}  // namespace tuvo
