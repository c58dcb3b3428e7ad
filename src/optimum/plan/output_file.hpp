// A file of the plan's outputs written whole or not at all: the drawing today, any writer's
// output that names a file.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace optimum {

// Takes an output's bytes in order as they are made; returns false if it could not take them,
// which ends the output.
using byte_sink = std::function<bool(std::string_view bytes)>;

// An output that could not be written: what() is "cannot write PATH: why".
class output_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file at `path`, written under a temporary name beside it and renamed into place once
// whole, so that an output that fails leaves no half-written file, and any file of that name as
// it was. The new file's mode is 0666 less the umask, as for any file a program creates.
class output_file {
public:
    explicit output_file(std::string path) : path_{std::move(path)} {}
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    output_file(output_file&&) = delete;
    output_file& operator=(output_file&&) = delete;
    ~output_file();

    // Whether the file's directory is there to take it, asked before the work that makes the
    // output so that a mistyped path costs nothing: nothing when it is, else why not.
    [[nodiscard]] std::optional<std::string> unwritable() const;

    // Hands a sink to `produce`, which writes the whole output through it, then puts the file in
    // place: nothing when it is written whole, else why not. A std::runtime_error from `produce`
    // is a failure too: its what() says why, unless a write had failed first.
    std::optional<std::string> write(const std::function<void(const byte_sink&)>& produce);

    [[nodiscard]] const std::string& path() const { return path_; }

private:
    [[nodiscard]] std::string directory() const;

    std::string path_;
    std::string temporary_; // while it is being written
};

} // namespace optimum
