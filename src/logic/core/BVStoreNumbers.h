#pragma once
// Number guards shared by the invoice and receipt computations.

#include <cmath>

// A product or sum of huge values can overflow; such a value is stored as 0 rather than as
// something a JSON document cannot hold.
inline double bvFiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// A PriceUnit read as a number and truncated toward zero. A value beyond int's range maps to -1,
// which prices like any unknown unit (×1,000), instead of an undefined conversion.
inline int bvPriceUnitIndex(double unit)
{
    if (!std::isfinite(unit) || unit <= -2147483648.0 || unit >= 2147483648.0) return -1;
    return static_cast<int>(unit);
}
