// FloorHook: one function that a floor above supplies to the floor that
// declares it (a factory, a teardown, a per-frame step). The lower floor
// declares the hook in its own header, in its own vocabulary, and calls it
// when it is set; the floor that does the work sets it once at start-up
// through a FloorHookProvider in its own file. The lower floor names
// nothing above it and links nothing above it.
//
// A hook is constant-initialised (empty) before any start-up code runs, so
// a provider in any library may set it whatever the order of the
// libraries' start-up. Set before main and only read afterwards: no lock.
#pragma once

#include <utility>

namespace tuvo {

template <typename Signature>
class FloorHook;

template <typename Result, typename... Args>
class FloorHook<Result(Args...)> {
public:
    using Function = Result (*)(Args...);

    constexpr FloorHook() = default;
    FloorHook(const FloorHook&) = delete;
    FloorHook& operator=(const FloorHook&) = delete;

    void provide(Function function) { function_ = function; }
    explicit operator bool() const { return function_ != nullptr; }
    // Only when set (callers test the hook first).
    Result operator()(Args... args) const { return function_(std::forward<Args>(args)...); }

private:
    Function function_ = nullptr;
};

// Sets a hook at start-up: a namespace-scope object of the providing floor,
// `const FloorHookProvider provideX(hook, &function);`.
template <typename Signature>
struct FloorHookProvider {
    FloorHookProvider(FloorHook<Signature>& hook, Signature* function) { hook.provide(function); }
};

}  // namespace tuvo
