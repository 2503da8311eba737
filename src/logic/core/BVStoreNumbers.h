#pragma once
// Number guards shared by the invoice and receipt computations.

#include <cmath>

// A product or sum of huge values can overflow; such a value is stored as 0 rather than as
// something a JSON document cannot hold.
inline double bvFiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Whether an amount of money is one the money texts show as it is: finite, with its whole đồng
// inside the signed 64-bit range (beyond it they show the nearest bound, not the amount).
inline bool bvMoneyFits(double amount)
{
    if (!std::isfinite(amount)) return false;
    const double whole = std::round(amount);
    return whole < 9223372036854775808.0 && whole >= -9223372036854775808.0;
}

// Money is stored only as an amount the screens, cards and workbooks can show; any other is 0,
// so that what a form shows while typing is what is kept.
inline double bvMoneyOrZero(double amount)
{
    return bvMoneyFits(amount) ? amount : 0.0;
}

// A price that counts only above 0 (the invoice's sale price, the settings' default prices).
inline double bvPositiveOrZero(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

// A PriceUnit read as a number and truncated toward zero. A value beyond int's range maps to -1,
// which prices like any unknown unit (×1,000), instead of an undefined conversion.
inline int bvPriceUnitIndex(double unit)
{
    if (!std::isfinite(unit) || unit <= -2147483648.0 || unit >= 2147483648.0) return -1;
    return static_cast<int>(unit);
}
