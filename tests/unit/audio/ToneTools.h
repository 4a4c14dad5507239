#pragma once
// Tone making and measuring for the audio tests.
#include <algorithm>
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

// Where a recorded tone is heard (level at least half the played one), each
// 0.1 s window against the played tone at its best lag within one period.
struct Heard {
    size_t windows = 0, dominant = 0; // windows where hz is 100x above its neighbours
    double medianSnrDb = -100, medianLevelDb = -100;
};

inline Heard heard(const std::vector<uint8_t>& played, const std::vector<uint8_t>& got, double hz,
                   double rate) {
    const size_t win = size_t(rate / 10);
    const size_t period = size_t(rate / hz) + 1;
    Heard h;
    if (played.size() < win + period) return h;
    std::vector<double> snrs, levels;
    const double ref = rms(centred8(played.data(), win));
    for (size_t i = 0; i + win < got.size(); i += win) {
        const auto y = centred8(got.data() + i, win);
        const double level = rms(y);
        if (level < ref / 2) continue;
        double snr = -100;
        for (size_t lag = 0; lag < period; ++lag)
            snr = std::max(snr, snrDb(centred8(played.data() + lag, win), y));
        snrs.push_back(snr);
        levels.push_back(20 * std::log10(level / ref));
        bool dominant = true;
        for (double other : {hz / 4, hz / 2, hz * 2, hz * 3})
            dominant = dominant && power(y, hz, rate) > 100 * power(y, other, rate);
        h.dominant += dominant;
    }
    h.windows = snrs.size();
    if (h.windows == 0) return h;
    std::sort(snrs.begin(), snrs.end());
    std::sort(levels.begin(), levels.end());
    h.medianSnrDb = snrs[snrs.size() / 2];
    h.medianLevelDb = levels[levels.size() / 2];
    return h;
}

} // namespace tone
