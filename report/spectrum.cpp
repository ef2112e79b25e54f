#include "report/spectrum.h"

#include "report/median.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace orv::report {
namespace {

constexpr std::size_t kHalves = 3;
// The transform runs over at least this many times a half's points.
constexpr std::size_t kPadding = 4;
// The grid holds at most this many points a distinct length: a spool with one
// long gap among short steps is not resampled into millions of points.
constexpr std::size_t kMostPointsPerLength = 16;

struct Points {
    std::vector<double> x;
    std::vector<double> y;
};

// One point per distinct length, the mean of its widths; lengths that go back are
// left out (a spool's lengths only grow).
Points distinctLengths(const std::vector<SpoolRow>& rows) {
    Points p;
    p.x.reserve(rows.size());
    p.y.reserve(rows.size());
    double sum = 0.0;
    std::size_t count = 0;
    for (const SpoolRow& r : rows) {
        if (!p.x.empty() && r.length == p.x.back()) {
            sum += r.current;
            ++count;
            p.y.back() = sum / static_cast<double>(count);
        } else if (p.x.empty() || r.length > p.x.back()) {
            p.x.push_back(r.length);
            p.y.push_back(r.current);
            sum = r.current;
            count = 1;
        }
    }
    return p;
}

// The widths at x0 + j * step, j = 0 .. n - 1, interpolated linearly.
std::vector<double> resampled(const Points& p, double step, std::size_t n) {
    std::vector<double> grid(n);
    std::size_t i = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double at = p.x.front() + static_cast<double>(j) * step;
        while (i + 2 < p.x.size() && p.x[i + 1] < at) {
            ++i;
        }
        const double t = std::clamp((at - p.x[i]) / (p.x[i + 1] - p.x[i]), 0.0, 1.0);
        grid[j] = p.y[i] + t * (p.y[i + 1] - p.y[i]);
    }
    return grid;
}

// The bound of a Hann window's side lobes `bins` frequency bins (of the windowed
// length) from its peak, as a share of the peak: 1 / (pi d (d^2 - 1)) for d >= 2.
double hannSideLobe(double bins) {
    return 1.0 / (std::numbers::pi * bins * (bins * bins - 1.0));
}

std::size_t powerOfTwoFrom(std::size_t n) {
    std::size_t p = 1;
    while (p < n) {
        p *= 2;
    }
    return p;
}

// The mean power of the halves' transforms, bins 0 to size / 2, and the window's sum.
struct Power {
    std::vector<double> bins;
    double windowSum = 0.0;
};

Power halvesPower(const std::vector<double>& grid, std::size_t half, std::size_t size) {
    std::vector<double> window(half);
    double windowSum = 0.0;
    for (std::size_t j = 0; j < half; ++j) {
        window[j] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) /
                                         static_cast<double>(half - 1));
        windowSum += window[j];
    }
    // The real transform of `size` points is a complex one of size / 2.
    const kissfft<double> fft(size / 2, false);
    std::vector<double> in(size, 0.0);
    std::vector<std::complex<double>> out(size / 2);
    Power power{std::vector<double>(size / 2 + 1, 0.0), windowSum};

    // The trend's slope by least squares, about the half's middle.
    const double middle = static_cast<double>(half - 1) / 2.0;
    double tt = 0.0;
    for (std::size_t j = 0; j < half; ++j) {
        const double t = static_cast<double>(j) - middle;
        tt += t * t;
    }
    for (std::size_t h = 0; h < kHalves; ++h) {
        const std::size_t from = h * (grid.size() - half) / (kHalves - 1);
        double sum = 0.0;
        double ty = 0.0;
        for (std::size_t j = 0; j < half; ++j) {
            sum += grid[from + j];
            ty += (static_cast<double>(j) - middle) * grid[from + j];
        }
        const double mean = sum / static_cast<double>(half);
        const double slope = ty / tt;
        for (std::size_t j = 0; j < half; ++j) {
            const double trend = mean + slope * (static_cast<double>(j) - middle);
            in[j] = (grid[from + j] - trend) * window[j];
        }
        std::fill(in.begin() + static_cast<std::ptrdiff_t>(half), in.end(), 0.0);
        fft.transform_real(in.data(), out.data());
        // Bin 0 and bin size / 2 come packed in out[0].
        power.bins[0] += out[0].real() * out[0].real();
        power.bins[size / 2] += out[0].imag() * out[0].imag();
        for (std::size_t k = 1; k < size / 2; ++k) {
            power.bins[k] += std::norm(out[k]);
        }
    }
    return power;
}

} // namespace

WaveCause causeOf(double wavelength, std::optional<double> screw,
                  std::optional<double> winder) noexcept {
    const auto off = [wavelength](std::optional<double> turn) {
        return turn ? std::fabs(wavelength - *turn) / *turn : HUGE_VAL;
    };
    const double screwOff = off(screw);
    const double winderOff = off(winder);
    if (screwOff <= kCauseMatch && screwOff <= winderOff) {
        return WaveCause::Screw;
    }
    if (winderOff <= kCauseMatch) {
        return WaveCause::Winder;
    }
    return WaveCause::None;
}

QString causeKey(WaveCause cause) {
    switch (cause) {
    case WaveCause::Screw:
        return QStringLiteral("screw");
    case WaveCause::Winder:
        return QStringLiteral("winder");
    case WaveCause::None:
        break;
    }
    return {};
}

QString causeName(WaveCause cause) {
    switch (cause) {
    case WaveCause::Screw:
        return QStringLiteral("extruder screw");
    case WaveCause::Winder:
        return QStringLiteral("winder");
    case WaveCause::None:
        break;
    }
    return {};
}

Spectrum spectrumOf(const std::vector<SpoolRow>& rows, const LineSpeeds& speeds) {
    Spectrum s;
    if (speeds.pullerMmS && *speeds.pullerMmS > 0.0) {
        if (speeds.extruderRpm && *speeds.extruderRpm > 0.0) {
            s.screwWavelength = 60.0 * *speeds.pullerMmS / *speeds.extruderRpm;
        }
        if (speeds.winderRpm && *speeds.winderRpm > 0.0) {
            s.winderWavelength = 60.0 * *speeds.pullerMmS / *speeds.winderRpm;
        }
    }

    const Points points = distinctLengths(rows);
    if (points.x.size() < 2) {
        return s;
    }
    std::vector<double> steps(points.x.size() - 1);
    for (std::size_t i = 1; i < points.x.size(); ++i) {
        steps[i - 1] = points.x[i] - points.x[i - 1];
    }
    const double span = points.x.back() - points.x.front();
    const double step =
        std::max(median(steps).value_or(0.0),
                 span / static_cast<double>(kMostPointsPerLength * points.x.size()));
    const double shortest = kShortestWaveSteps * step;
    const double longest = kLongestWaveShare * span;
    if (!(longest > shortest)) {
        return s;
    }

    const auto n = static_cast<std::size_t>(std::floor(span / step)) + 1;
    const std::size_t half = n / 2;
    if (half < 4) {
        return s;
    }
    const std::size_t size = powerOfTwoFrom(kPadding * half);
    const Power power = halvesPower(resampled(points, step, n), half, size);

    // Bin k of the padded transform stands for the wavelength size * step / k.
    const double binsPerCycle = static_cast<double>(size) * step;
    const auto first =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(binsPerCycle / longest)));
    const auto last =
        std::min(size / 2 - 1, static_cast<std::size_t>(std::floor(binsPerCycle / shortest)));
    if (first > last) {
        return s;
    }
    const double scale = 2.0 / power.windowSum;
    std::vector<double> amplitude(size / 2 + 1);
    for (std::size_t k = 0; k < amplitude.size(); ++k) {
        amplitude[k] = scale * std::sqrt(power.bins[k] / static_cast<double>(kHalves));
    }
    s.wavelengths.reserve(last - first + 1);
    s.amplitudes.assign(amplitude.begin() + static_cast<std::ptrdiff_t>(first),
                        amplitude.begin() + static_cast<std::ptrdiff_t>(last + 1));
    for (std::size_t k = first; k <= last; ++k) {
        s.wavelengths.push_back(binsPerCycle / static_cast<double>(k));
    }
    std::vector<double> amplitudes = s.amplitudes;
    s.median = median(amplitudes).value_or(0.0);
    s.threshold = kWaveFactor * s.median;

    // The peaks of the whole spectrum, strongest first. A peak within a stronger
    // one's reach (its main lobe, or a side lobe of the window no higher than twice
    // the lobe's bound) is that peak's, not a component of its own; of the others,
    // those in the search that reach the threshold are listed.
    std::vector<std::size_t> peaks;
    for (std::size_t k = 0; k < amplitude.size(); ++k) {
        const bool aboveLeft = k == 0 || amplitude[k] > amplitude[k - 1];
        const bool aboveRight = k + 1 == amplitude.size() || amplitude[k] >= amplitude[k + 1];
        if (aboveLeft && aboveRight && amplitude[k] > 0.0) {
            peaks.push_back(k);
        }
    }
    std::sort(peaks.begin(), peaks.end(),
              [&](std::size_t a, std::size_t b) { return amplitude[a] > amplitude[b]; });
    const double binsPerHalfBin = static_cast<double>(size) / static_cast<double>(half);
    std::vector<std::size_t> sources;
    std::vector<std::size_t> kept;
    for (const std::size_t k : peaks) {
        if (amplitude[k] < s.threshold) {
            break; // none after it is listed, nor reaches one that is
        }
        const bool reached = std::any_of(sources.begin(), sources.end(), [&](std::size_t o) {
            const double bins =
                std::fabs(static_cast<double>(k) - static_cast<double>(o)) / binsPerHalfBin;
            return bins < kWaveMergeBins || amplitude[k] <= 2.0 * amplitude[o] * hannSideLobe(bins);
        });
        if (reached) {
            continue;
        }
        sources.push_back(k);
        if (k >= first && k <= last) {
            kept.push_back(k);
            if (kept.size() == kMaxWaves) {
                break;
            }
        }
    }

    // Between bins: the parabola through the logarithms of the peak and its
    // neighbours (a Hann window's peak is close to a Gaussian).
    for (const std::size_t k : kept) {
        Wave w;
        double offset = 0.0;
        w.amplitude = amplitude[k];
        if (amplitude[k - 1] > 0.0 && amplitude[k + 1] > 0.0) {
            const double l = std::log(amplitude[k - 1]);
            const double c = std::log(amplitude[k]);
            const double r = std::log(amplitude[k + 1]);
            const double curve = l - 2.0 * c + r;
            if (curve < 0.0) {
                offset = 0.5 * (l - r) / curve;
                w.amplitude = std::exp(c - 0.25 * (l - r) * offset);
            }
        }
        w.wavelength = binsPerCycle / (static_cast<double>(k) + offset);
        w.cause = causeOf(w.wavelength, s.screwWavelength, s.winderWavelength);
        s.waves.push_back(w);
    }
    return s;
}

} // namespace orv::report
