/*
 * Matches a num / den picture rate against a fixed list of rates, taking the first one whose rate
 * lies within a thousandth of the asked rate.
 */
#include "platform/codec/MpegRates.h"

#include <cmath>

namespace orvik {

bool SnapToMpegRate(int& num, int& den) {
    struct Rate {
        int num, den;
    };
    static constexpr Rate kRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                      {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
    if (num <= 0 || den <= 0)
        return false;
    const double want = static_cast<double>(num) / den;
    for (Rate r : kRates) {
        // Example: 2997 / 100 lies 0.00003 from 30000 / 1001, well inside 29.97 * 0.001 = 0.02997.
        if (std::fabs(static_cast<double>(r.num) / r.den - want) <= want * 0.001) {
            num = r.num;
            den = r.den;
            return true;
        }
    }
    return false;
}

} // namespace orvik
