// The Fourier analysis of a transient's signal (.four): its components at the fundamental and
// its harmonics over the last period of the run, and the total harmonic distortion.
#pragma once
#include <string>
#include <vector>

namespace ryxhost {

struct Harmonic {
    int number;        // 1: the fundamental
    double frequency;  // Hz
    double magnitude;  // amplitude of its sine
    double phase;      // degrees, of sin(2 pi f t + phase)
};

struct FourierResult {
    double dc = 0;
    std::vector<Harmonic> harmonics;  // 1 to 9
    double thd = 0;                   // percent: the harmonics 2 to 9 against the fundamental
    std::string error;                // when the run is shorter than a period
};

// The series `y` at times `t`, resampled at 200 points of its last period 1/`f`.
FourierResult fourier(const std::vector<double>& t, const std::vector<double>& y, double f, int harmonics = 9);

}  // namespace ryxhost
