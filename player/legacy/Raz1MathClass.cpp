// The legacy Math methods (native class 200) over the C math library, with
// the player's own random stream.
#include <cmath>

#include "player/base/NumericHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

// These values are matched against call.methodNumber, so renumbering one changes which function
// legacy content reaches.
enum MathMethod : uintptr_t {
    kMathAbs = 0,
    kMathMin = 1,
    kMathMax = 2,
    kMathSin = 3,
    kMathCos = 4,
    kMathAtan2 = 5,
    kMathTan = 6,
    kMathExp = 7,
    kMathLog = 8,
    kMathSqrt = 9,
    kMathRound = 10,
    kMathRandom = 11,
    kMathFloor = 12,
    kMathCeil = 13,
    kMathAtan = 14,
    kMathAsin = 15,
    kMathAcos = 16,
    kMathPow = 17,
    kMathIsNaN = 18,
    kMathIsFinite = 19,
};

// The smaller (or larger) of the two; NaN when either is NaN, the
// infinity that loses to everything without arguments.
double extreme(Raz1NativeCall& call, double x, double y, bool smaller) {
    // Must come before the NaN test, since without arguments both x and y are NaN.
    if (call.argc == 0)
        return smaller ? HUGE_VAL : -HUGE_VAL;
    // Comparisons with NaN are false, so without this test the smaller of NaN and 3 would come out
    // as 3. A single argument leaves y as NaN and therefore also gives NaN.
    if (std::isnan(x) || std::isnan(y))
        return getNaN();
    return smaller ? (x < y ? x : y) : (x > y ? x : y);
}

}  // namespace

void raz1DispatchMath(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    // Both arguments are converted, first to last, before the method is chosen. A missing one
    // counts as NaN, and those after the second are not read: the maximum of 1, 2 and 9 is 2.
    double x = call.argc >= 1 ? player->raz1()->toNumber(call.args[0]) : getNaN();
    double y = call.argc >= 2 ? player->raz1()->toNumber(call.args[1]) : getNaN();
    double r;
    switch (call.methodNumber) {
    case kMathAbs:
        r = std::fabs(x);
        break;
    case kMathMin:
    case kMathMax:
        r = extreme(call, x, y, call.methodNumber == kMathMin);
        break;
    case kMathSin:
        r = std::sin(x);
        break;
    case kMathCos:
        r = std::cos(x);
        break;
    case kMathAtan2:
        // The first script argument is the ordinate, as in C: 1 and 0 give a quarter turn.
        r = std::atan2(x, y);
        break;
    case kMathTan:
        r = std::tan(x);
        break;
    case kMathExp:
        r = std::exp(x);
        break;
    case kMathLog:
        r = std::log(x);
        break;
    case kMathSqrt:
        r = std::sqrt(x);
        break;
    case kMathRound:
        r = roundHalfUp(x);
        break;
    case kMathRandom:
        // Divides by 2^31, so a draw of 1073741824 gives 0.5.
        r = double(player->raz1()->random.next()) / 2147483648.0;
        break;
    case kMathFloor:
        r = std::floor(x);
        break;
    case kMathCeil:
        r = std::ceil(x);
        break;
    case kMathAtan:
        r = std::atan(x);
        break;
    case kMathAsin:
        r = std::asin(x);
        break;
    case kMathAcos:
        r = std::acos(x);
        break;
    case kMathPow:
        r = std::pow(x, y);
        break;
    case kMathIsNaN:
        // The two predicates answer a boolean and return at once, past the number conversion at
        // the end. Without an argument this one is true.
        call.result = Raz1Value::fromBool(std::isnan(x));
        return;
    case kMathIsFinite:
        call.result = Raz1Value::fromBool(std::isfinite(x));
        return;
    default:
        // Returns rather than breaks, because r has no value here.
        return;
    }
    call.result = player->raz1()->newNumber(r);
}

}  // namespace tuvo
