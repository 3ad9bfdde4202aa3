// A fixed-seed generator whose sequence is the same on every platform and library, so the same
// options always give byte-identical catalogues and pictures.
#pragma once

#include <cstdint>

namespace catgen {

// SplitMix64: tiny, fast and well distributed; its output does not depend on the C++ library
// the way std::uniform_int_distribution does. Callers draw each number in its own statement:
// two draws as arguments of one call would be taken in an order the compiler chooses.
class Rng
{
public:
    explicit Rng(std::uint64_t seed)
        : mState(seed)
    { }

    std::uint64_t next()
    {
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // The slight modulo bias is irrelevant for test data and keeps the mapping obvious.
    int below(int n) { return n <= 1 ? 0 : int(next() % std::uint64_t(n)); }
    std::uint64_t below64(std::uint64_t n) { return n <= 1 ? 0 : next() % n; }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    // Per mille, for rare rows in large catalogues.
    bool chancePerMille(int perMille) { return below(1000) < perMille; }

private:
    std::uint64_t mState;
};

} // namespace catgen
