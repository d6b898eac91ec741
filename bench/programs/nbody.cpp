// n-body in C++: the bodies as values in a std::vector.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/programs/BenchPrograms.h"

namespace tuvo::bench {

namespace {

// Five bodies move under their mutual gravity for 300000 steps, and the total energy is printed
// before and after. The constructor sets up the bodies and cancels their total momentum, advance
// changes them in place, and energy only reads them. Floating-point sums depend on their order, so
// reordering the arithmetic can change the printed digits.
constexpr double kSolarMass = 4 * M_PI * M_PI;
// The velocities below are written per day, and this factor turns them into values per year.
constexpr double kDaysPerYear = 365.24;

struct Body {
    double x, y, z, vx, vy, vz, mass;
};

// The newline is part of the result, so the caller can join the values directly.
std::string fixed9(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f\n", v);
    return text;
}

class NBody {
public:
    NBody() {
        // Must stay at index 0: the momentum correction below is stored there and divides by this
        // body's mass.
        bodies_.push_back({0, 0, 0, 0, 0, 0, kSolarMass});
        bodies_.push_back({4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
                           1.66007664274403694e-03 * kDaysPerYear, 7.69901118419740425e-03 * kDaysPerYear,
                           -6.90460016972063023e-05 * kDaysPerYear, 9.54791938424326609e-04 * kSolarMass});
        bodies_.push_back({8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
                           -2.76742510726862411e-03 * kDaysPerYear, 4.99852801234917238e-03 * kDaysPerYear,
                           2.30417297573763929e-05 * kDaysPerYear, 2.85885980666130812e-04 * kSolarMass});
        bodies_.push_back({1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
                           2.96460137564761618e-03 * kDaysPerYear, 2.37847173959480950e-03 * kDaysPerYear,
                           -2.96589568540237556e-05 * kDaysPerYear, 4.36624404335156298e-05 * kSolarMass});
        bodies_.push_back({1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
                           2.68067772490389322e-03 * kDaysPerYear, 1.62824170038242295e-03 * kDaysPerYear,
                           -9.51592254519715870e-05 * kDaysPerYear, 5.15138902046611451e-05 * kSolarMass});
        double px = 0, py = 0, pz = 0;
        for (const Body& b : bodies_) {
            px += b.vx * b.mass;
            py += b.vy * b.mass;
            pz += b.vz * b.mass;
        }
        // The first body was at rest, so it added nothing to the sums. Giving it the opposite of
        // the others' momentum makes the total zero and keeps the system from drifting.
        bodies_[0].vx = -px / kSolarMass;
        bodies_[0].vy = -py / kSolarMass;
        bodies_[0].vz = -pz / kSolarMass;
    }

    void advance(double dt) {
        size_t n = bodies_.size();
        for (size_t i = 0; i < n; i++) {
            Body& bi = bodies_[i];
            // Starting at i + 1 visits each pair once, 10 pairs for five bodies, and updates both
            // partners together.
            for (size_t j = i + 1; j < n; j++) {
                Body& bj = bodies_[j];
                double dx = bi.x - bj.x, dy = bi.y - bj.y, dz = bi.z - bj.z;
                double d2 = dx * dx + dy * dy + dz * dz;
                // dx, dy and dz still carry the distance, so dividing by its cube leaves an
                // inverse-square pull. At distance 2, d2 is 4 and mag is dt / 8.
                double mag = dt / (d2 * std::sqrt(d2));
                double mi = bi.mass * mag, mj = bj.mass * mag;
                bi.vx -= dx * mj;
                bi.vy -= dy * mj;
                bi.vz -= dz * mj;
                bj.vx += dx * mi;
                bj.vy += dy * mi;
                bj.vz += dz * mi;
            }
        }
        // Positions move only after all pairs are done; otherwise later pairs would see some
        // bodies already moved.
        for (Body& b : bodies_) {
            b.x += dt * b.vx;
            b.y += dt * b.vy;
            b.z += dt * b.vz;
        }
    }

    double energy() const {
        double e = 0;
        size_t n = bodies_.size();
        for (size_t i = 0; i < n; i++) {
            const Body& bi = bodies_[i];
            e += 0.5 * bi.mass * (bi.vx * bi.vx + bi.vy * bi.vy + bi.vz * bi.vz);
            for (size_t j = i + 1; j < n; j++) {
                const Body& bj = bodies_[j];
                double dx = bi.x - bj.x, dy = bi.y - bj.y, dz = bi.z - bj.z;
                // The potential energy of a pair is negative and is counted once for the two.
                e -= bi.mass * bj.mass / std::sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        return e;
    }

private:
    std::vector<Body> bodies_;
};

}  // namespace

std::string nbodyProgram() {
    NBody system;
    std::string out = fixed9(system.energy());
    for (int step = 0; step < 300000; step++)
        system.advance(0.01);
    return out + fixed9(system.energy());
}

}  // namespace tuvo::bench
