#pragma once
// Tone making and measuring for the audio tests.
#include <cmath>
#include <cstdint>
#include <vector>

namespace tone {

// 8-bit unsigned mono sine: amplitude on the 8-bit scale (0..127).
inline std::vector<uint8_t> sine8(double hz, double rate, size_t samples, double amplitude,
                                  size_t phase0 = 0) {
    std::vector<uint8_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] =
            uint8_t(std::lround(128.0 + amplitude * std::sin(2 * M_PI * hz * double(i + phase0) / rate)));
    return out;
}

inline std::vector<double> centred8(const uint8_t* p, size_t n) {
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = double(p[i]) - 128.0;
    return v;
}

// Power of one frequency (Goertzel), normalised so a sine of amplitude A gives A^2/4 * n^2 / n^2.
inline double power(const std::vector<double>& x, double hz, double rate) {
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s = v + c * s1 - s2;
        s2 = s1, s1 = s;
    }
    const double p = s1 * s1 + s2 * s2 - c * s1 * s2;
    return p / (double(x.size()) * double(x.size()));
}

inline double rms(const std::vector<double>& x) {
    double s = 0;
    for (double v : x)
        s += v * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

// Signal-to-noise ratio (dB) of y against x at zero delay over n samples.
inline double snrDb(const std::vector<double>& x, const std::vector<double>& y) {
    double s = 0, e = 0;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        s += x[i] * x[i], e += (x[i] - y[i]) * (x[i] - y[i]);
    return 10 * std::log10(s / std::max(e, 1e-9));
}

} // namespace tone
