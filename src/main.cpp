// Entry point: one column-generation run on the fixed instance. The command line is ignored.
//
// Exit status 0 after a complete report, 1 if a solve failed or the report could not be written.
#include "perfect_rolls.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

int main()
{
    try {
        perfect_rolls();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "perfect_rolls: %s\n", e.what());
        return 1;
    }

    // The library writes its messages through this same stream and ignores write errors, so one
    // check at the end covers its lines and the report alike.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "perfect_rolls: cannot write the report to standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return 1;
    }
    return 0;
}
