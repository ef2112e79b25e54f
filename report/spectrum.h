#pragma once
// Periodic faults in a spool: the amplitude spectrum of its current width against
// its length, the strongest components in it, and their causes where the line's
// speeds give one.
//
// Widths at a repeated length (the line stood) count once, as their mean. The
// widths are resampled by linear interpolation onto an even grid at the median
// step between lengths. The spectrum is the mean power over three halves of the
// grid (starting at its start, its quarter and its middle), each with its
// straight-line trend taken out and a Hann window on, transformed with zeros after
// it to at least four times its size. Its amplitude at a wavelength is half the
// peak-to-peak of a sinusoid of that wavelength, in mm. Averaged so, plain gauge
// noise never reaches four times its median, however long the spool.

#include "report/spools.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace orv::report {

// The wavelengths searched: from this many median steps ...
inline constexpr double kShortestWaveSteps = 3.0;
// ... to this share of the spool's length.
inline constexpr double kLongestWaveShare = 0.25;
// A component stands this many times above the median amplitude of the search ...
inline constexpr double kWaveFactor = 4.0;
// ... and at most this many are listed, strongest first ...
inline constexpr std::size_t kMaxWaves = 3;
// ... peaks closer than this many frequency bins (1 / the half's length) counting
// once, and a peak no higher than twice the bound of a stronger peak's window side
// lobes where it stands counting as that peak's.
inline constexpr double kWaveMergeBins = 2.0;
// A component within this share of a turn's length of filament has that cause.
inline constexpr double kCauseMatch = 0.05;

enum class WaveCause { None, Screw, Winder };

struct Wave {
    double wavelength = 0.0; // mm
    double amplitude = 0.0;  // mm, half the peak-to-peak
    WaveCause cause = WaveCause::None;
    bool operator==(const Wave&) const = default;
};

struct Spectrum {
    // The searched wavelengths, longest first, and the amplitude at each (mm).
    std::vector<double> wavelengths;
    std::vector<double> amplitudes;
    double median = 0.0;    // of the amplitudes
    double threshold = 0.0; // kWaveFactor x median
    std::vector<Wave> waves;
    // The filament one turn makes: 60 P / E for the extruder screw, 60 P / W for
    // the winder, from the spool's median speeds; none where a speed is missing or
    // not above 0.
    std::optional<double> screwWavelength;
    std::optional<double> winderWavelength;
    [[nodiscard]] bool empty() const noexcept { return wavelengths.empty(); }
};

// Empty, without waves, where the search has no wavelength: fewer than two
// lengths, or a quarter of the spool not above three steps.
[[nodiscard]] Spectrum spectrumOf(const std::vector<SpoolRow>& rows, const LineSpeeds& speeds);

// The cause of a component at `wavelength`: the turn's length it lies within
// kCauseMatch of, the nearer one where both are.
[[nodiscard]] WaveCause causeOf(double wavelength, std::optional<double> screw,
                                std::optional<double> winder) noexcept;

// "screw", "winder" or empty: the CSV's word.
[[nodiscard]] QString causeKey(WaveCause cause);
// "extruder screw", "winder" or empty: what a person reads.
[[nodiscard]] QString causeName(WaveCause cause);

} // namespace orv::report
