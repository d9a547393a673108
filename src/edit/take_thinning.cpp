#include "take_thinning.h"

#include <algorithm>
#include <cmath>
#include <limits>

double takeTolerance(const std::vector<track_key>& trackKeys, const std::vector<TakeSample>& take) {
    double low = 0.0, high = 0.0;
    for (const track_key& k : trackKeys) {
        low = std::min(low, static_cast<double>(k.value));
        high = std::max(high, static_cast<double>(k.value));
    }
    for (const TakeSample& s : take) {
        low = std::min(low, static_cast<double>(s.value));
        high = std::max(high, static_cast<double>(s.value));
    }
    // Not finite (a NaN or infinite value recorded): the smallest step, which keeps every sample.
    const double span = high - low;
    if (!std::isfinite(span))
        return 1e-6;
    const double perHundredth = (span < 1e-6 ? 1.0 : span) / 100.0;
    return std::pow(10.0, std::floor(std::log10(std::max(perHundredth, 1e-6))));
}

std::vector<track_key> thinTake(const std::vector<TakeSample>& samples, double tolerance) {
    // One sample a row, the later of two on a row; one out of order is passed over.
    std::vector<double> rows, values;
    for (const TakeSample& s : samples) {
        if (!rows.empty() && s.row <= rows.back()) {
            if (s.row == rows.back())
                values.back() = s.value;
            continue;
        }
        rows.push_back(s.row);
        values.push_back(s.value);
    }
    const int n = static_cast<int>(rows.size());
    if (n == 0)
        return {};
    double largest = 1.0;
    for (double v : values)
        largest = std::max(largest, std::fabs(v));
    // A hair of slack, so that a sample exactly one step away is kept within it whatever the
    // rounding of the line through the keys.
    const double tol = std::max(tolerance, 0.0) + largest * 1e-9;

    // fewest[j]: keys from the first sample up to a key on sample j; from[j]: the key before it.
    // Every line i -> j is tried once, with the slopes that keep the samples between them within
    // the tolerance narrowed as j moves on: quadratic in the samples, which a take of minutes of
    // rows allows.
    const int none = std::numeric_limits<int>::max();
    std::vector<int> fewest(static_cast<size_t>(n), none), from(static_cast<size_t>(n), -1);
    fewest[0] = 1;
    for (int i = 0; i < n; i++) {
        if (fewest[static_cast<size_t>(i)] == none)
            continue;
        double lowest = -std::numeric_limits<double>::infinity(),
               highest = std::numeric_limits<double>::infinity();
        for (int j = i + 1; j < n; j++) {
            const double span = rows[static_cast<size_t>(j)] - rows[static_cast<size_t>(i)];
            const double rise = values[static_cast<size_t>(j)] - values[static_cast<size_t>(i)];
            const double slope = rise / span;
            if (slope >= lowest && slope <= highest &&
                fewest[static_cast<size_t>(i)] + 1 < fewest[static_cast<size_t>(j)]) {
                fewest[static_cast<size_t>(j)] = fewest[static_cast<size_t>(i)] + 1;
                from[static_cast<size_t>(j)] = i;
            }
            lowest = std::max(lowest, (rise - tol) / span);
            highest = std::min(highest, (rise + tol) / span);
            if (lowest > highest)
                break;
        }
    }
    // The last key holds to the end: any sample from which the rest stays within the tolerance of
    // it may be the last; the one with the fewest keys, the earliest of those.
    int last = n - 1;
    double tailLow = values.back(), tailHigh = values.back();
    for (int j = n - 1; j >= 0; j--) {
        tailLow = std::min(tailLow, values[static_cast<size_t>(j)]);
        tailHigh = std::max(tailHigh, values[static_cast<size_t>(j)]);
        const double v = values[static_cast<size_t>(j)];
        if (tailHigh - v <= tol && v - tailLow <= tol &&
            fewest[static_cast<size_t>(j)] <= fewest[static_cast<size_t>(last)])
            last = j;
    }
    std::vector<track_key> keys;
    for (int j = last; j >= 0; j = from[static_cast<size_t>(j)])
        keys.push_back(track_key{static_cast<int>(rows[static_cast<size_t>(j)]),
                                 static_cast<float>(values[static_cast<size_t>(j)]), KEY_LINEAR});
    std::reverse(keys.begin(), keys.end());
    keys.back().type = KEY_STEP;
    return keys;
}
