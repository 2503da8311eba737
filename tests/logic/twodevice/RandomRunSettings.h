#pragma once
// The seed and length of the seeded random runs. `make test` runs a light length; the environment
// picks another seed (KAVOLI_TWODEVICE_SEED=<n>) or the full length (KAVOLI_TWODEVICE_STEPS=<n>).

#include <cstdlib>

namespace twodevice {

inline unsigned seedFromEnvironment(unsigned defaultSeed)
{
    const char* text = std::getenv("KAVOLI_TWODEVICE_SEED");
    if (!text || !*text) return defaultSeed;
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

// The number of random steps: KAVOLI_TWODEVICE_STEPS when it is a positive number, else lightSteps.
inline int stepsFromEnvironment(int lightSteps)
{
    const char* text = std::getenv("KAVOLI_TWODEVICE_STEPS");
    if (!text || !*text) return lightSteps;
    const long steps = std::strtol(text, nullptr, 10);
    return steps > 0 && steps <= 100000 ? static_cast<int>(steps) : lightSteps;
}

} // namespace twodevice
