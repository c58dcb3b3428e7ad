// The instance: stock rolls of width 100 cut into pieces of four sizes. Size i (from 1) is row i
// of the master and column i of the pricing problem. Every number of the instance is written here
// once; the master reads the names and demands, the pricing step the widths and the roll width.
#pragma once

#include <array>

struct size_class {
    const char* row_name; // the master's row for this size
    int width;            // w_i, the width of one piece
    int demand;           // d_i, the pieces ordered
};

inline constexpr int roll_width = 100;

inline constexpr std::array<size_class, 4> sizes{{
    {"taille0", 45, 97},
    {"taille1", 36, 610},
    {"taille2", 31, 395},
    {"taille3", 14, 211},
}};
