// What a fuzz target keeps across the inputs of its process: made at the
// first input and ended by an exit handler, so that the leak check at exit
// sees only what the state's own teardown leaves. A harness is finished (it
// lets its player go and stays, as a later handler may still ask it);
// other state is deleted.
#pragma once

#include <cstdlib>

namespace tuvo::fuzz {

template <class Harness>
Harness& processHarness() {
    static Harness* harness = [] {
        auto* made = new Harness;
        std::atexit([] { harness->finish(); });
        return made;
    }();
    return *harness;
}

template <class State>
State& processState() {
    static State* state = [] {
        auto* made = new State;
        std::atexit([] { delete state; });
        return made;
    }();
    return *state;
}

}  // namespace tuvo::fuzz
