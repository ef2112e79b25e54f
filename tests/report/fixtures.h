#pragma once
// A small audit file with three spools and one left empty, and its figures against
// a nominal width of 1.75 mm and a tolerance of 0.375 mm (limits 1.375 and 2.125),
// worked out by hand. Widths and lengths are exact in binary, and so are most
// figures. Spool 1: widths 1.75, 2.25 and 1.25 have mean 1.75,
// sd sqrt((0 + 0.25 + 0.25) / 2) = 0.5, pp = 0.75 / (6 x 0.5) = 0.25 and
// ppk = min(0.375, 0.375) / 1.5 = 0.25; moving ranges 0.5 and 1 give
// sd_within = 0.75 / 1.128, cp = 0.75 / (6 x 0.75 / 1.128) = 0.188 = cpk; the
// limits lie 0.75 sd from the mean, so ppm_expected = 10^6 x 2 x Phi(-0.75) =
// 453254.70 (10^6 x erfc(0.75 / sqrt 2)).

namespace orv::test {

inline constexpr const char* kThreeSpools =
    "ok L:0 Fil:1.75 Mn:1.75 Mx:1.75\n"
    "ok L:10 Fil:2.25 Mn:1.75 Mx:2.25\n"
    "ok L:20.5 Fil:1.25 Mn:1.25 Mx:2.25\n"
    // Drops: spool 1 is taken; its dropped length has no width to pair with.
    "ok L:8\n"
    // Drops again before any width came: spool 2 has no row.
    "ok L:4\n"
    "ok L:6 Fil:1.5 Mn:1.5 Mx:1.5\n"
    // Spool 3 is this one reply; the width of the drop starts spool 4.
    "ok L:1 Fil:2 Mn:2 Mx:2\n"
    "ok L:2 Fil:2 Mn:2 Mx:2\n"
    "ok L:3.5 Fil:2 Mn:2 Mx:2\n";

// Spool 1: out of tolerance at 10 (10 mm since 0) and at 20.5 (10.5 mm).
// Spool 3: one reply, so no sd and no moving range. Spool 4: a constant width, sd 0
// and moving range 0, so no index; its widths are those of the replies before its
// lengths, the last one unpaired. No spool is long enough for a spectrum.
inline constexpr const char* kThreeSpoolsRows =
    "1,0,20.5,20.5,3,1.75,0.5,1.25,2.25,0.18799999999999997,0.18799999999999997,20.5,"
    "0.6648936170212767,0.25,0.25,453254.70475373644,,,,,,,,,\n"
    "3,6,6,0,1,1.5,,1.5,1.5,,,0,,,,,,,,,,,,,\n"
    "4,2,3.5,1.5,2,2,0,2,2,,,0,,,,,,,,,,,,,\n";

// The same rows as a person reads them: lengths to 0.1 mm, widths to 4 decimals,
// indices and ppm to 2.
inline constexpr const char* kThreeSpoolsShown =
    "1,0.0,20.5,20.5,3,1.7500,0.5000,1.2500,2.2500,0.19,0.19,20.5,0.6649,0.25,0.25,453254.70\n"
    "3,6.0,6.0,0.0,1,1.5000,,1.5000,1.5000,,,0.0\n"
    "4,2.0,3.5,1.5,2,2.0000,0.0000,2.0000,2.0000,,,0.0\n";

inline constexpr const char* kCsvHeader =
    "spool,start_mm,end_mm,length_mm,replies,mean_mm,sd_mm,min_mm,max_mm,cp,cpk,"
    "out_of_tolerance_mm,sd_within_mm,pp,ppk,ppm_expected,wave1_mm,wave1_amp_mm,wave1_cause,"
    "wave2_mm,wave2_amp_mm,wave2_cause,wave3_mm,wave3_amp_mm,wave3_cause\n";

} // namespace orv::test
