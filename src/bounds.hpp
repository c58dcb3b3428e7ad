// Bounds on the cutting-stock instance, over every pattern that fits a roll; the figure of a run
// draws them beside the master's objective at each pass.
#pragma once

struct pattern_bounds {
    int patterns;       // the patterns that fit a roll
    double relaxation;  // the master's optimum over all of them, fractional counts allowed
    double whole_rolls; // the fewest whole rolls that cover the demands
};

// Builds the master over every non-empty pattern that fits a roll and solves it twice: as a
// linear program, and with whole numbers of rolls. The library's messages are off. Throws
// solver_error if a solve fails.
pattern_bounds bounds_over_all_patterns();
