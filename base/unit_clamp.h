// Colour channels and factors as finite values in [0, 1].
#pragma once

// Below 0 gives 0 and above 1 gives 1, infinities included; a value that is not a number gives 0. A NaN
// compares false with every bound, so a clamp written with comparisons alone would let it through.
template <class T>
[[nodiscard]] constexpr T ClampUnit(T value) {
    if (!(value > T(0)))
        return T(0);
    return value < T(1) ? value : T(1);
}

// An alpha as ClampUnit gives it, except that one that is not a number counts as not given: opaque, as a
// colour without an alpha is, rather than invisible.
template <class T>
[[nodiscard]] constexpr T ClampAlpha(T value) {
    return value != value ? T(1) : ClampUnit(value);
}
