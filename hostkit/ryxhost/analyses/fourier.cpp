/*
 * Takes the last period of a transient, resampled at evenly spaced points by linear interpolation,
 * and reads its mean as the DC part. Each harmonic is the projection of those samples on a cosine
 * and a sine, whose phase is then moved from the period's start to the run's time zero. The
 * harmonics above the first give the distortion.
 */
#include "analyses/fourier.h"

#include <cmath>

#include "analyses/measure.h"
#include "util/numbers.h"

namespace ryxhost {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPoints = 200;  // per period, as SPICE resamples

}  // namespace

FourierResult fourier(const std::vector<double>& t, const std::vector<double>& y, double f, int harmonics) {
    FourierResult r;
    const double period = 1 / f;
    if (t.size() < 2 || t.back() - t.front() < period * (1 - 1e-9)) {
        r.error = "the transient is shorter than one period of " + format_si(f, "Hz");
        return r;
    }
    const double from = t.back() - period;
    std::vector<double> s(kPoints);
    // The period's end is left out: it would repeat the first sample and bias the sums.
    for (int k = 0; k < kPoints; ++k) {
        double v = 0;
        value_at(t, y, from + period * k / kPoints, v);
        s[static_cast<size_t>(k)] = v;
    }
    long double dc = 0;
    for (double v : s) dc += v;
    r.dc = static_cast<double>(dc / kPoints);
    long double distortion = 0;
    for (int n = 1; n <= harmonics; ++n) {
        long double a = 0, b = 0;  // cosine and sine parts
        for (int k = 0; k < kPoints; ++k) {
            const long double phi = 2 * kPi * n * static_cast<long double>(k) / kPoints;
            a += s[static_cast<size_t>(k)] * std::cos(phi);
            b += s[static_cast<size_t>(k)] * std::sin(phi);
        }
        a *= 2.0L / kPoints;
        b *= 2.0L / kPoints;
        // Phase of the sine at the period's start, the run's time axis.
        const double shift = 2 * kPi * n * f * from;
        const double m = static_cast<double>(std::sqrt(a * a + b * b));
        // a cos + b sin equals m sin(phi + atan2(a, b)), so a pure cosine gives 90 degrees.
        double phase = (static_cast<double>(std::atan2(a, b)) - shift) * 180 / kPi;
        // Brought into -180 to 180: 270 becomes -90.
        phase = std::remainder(phase, 360.0);
        r.harmonics.push_back({n, n * f, m, phase});
        if (n > 1) distortion += static_cast<long double>(m) * m;
    }
    const double fundamental = r.harmonics.front().magnitude;
    r.thd = fundamental > 0 ? static_cast<double>(std::sqrt(distortion)) / fundamental * 100 : 0;
    return r;
}

}  // namespace ryxhost
