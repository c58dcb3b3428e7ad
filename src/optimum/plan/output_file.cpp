// The atomic file writer of the plan's outputs.
#include "plan/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace optimum {

namespace {

struct file_close {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_close>;

} // namespace

output_file::~output_file()
{
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

std::string output_file::directory() const
{
    const std::filesystem::path parent = std::filesystem::path{path_}.parent_path();
    return parent.empty() ? std::string{"."} : parent.string();
}

std::optional<std::string> output_file::unwritable() const
{
    struct stat target{};
    if (::stat(path_.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        return std::strerror(EISDIR);
    }
    if (::access(directory().c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return std::nullopt;
}

std::optional<std::string> output_file::write(const std::function<void(const byte_sink&)>& produce)
{
    const std::filesystem::path name = std::filesystem::path{path_}.filename();
    std::string pattern = directory() + "/." + name.string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return std::strerror(errno);
    }
    temporary_ = pattern;
    file_ptr file{::fdopen(fd, "wb")};
    if (!file) {
        const int error = errno;
        ::close(fd);
        return std::strerror(error);
    }
    // mkstemp makes the file for its owner alone; an output is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666U & ~mask));

    int write_error = 0;
    const byte_sink sink = [&](std::string_view bytes) {
        errno = 0;
        // glibc's fwrite can count a write that failed as done; the stream's error says so.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
            std::ferror(file.get()) != 0) {
            // The first failure says why; a writer may try again, and what a stream in error
            // leaves in errno then is not the cause.
            if (write_error == 0) {
                write_error = errno != 0 ? errno : EIO;
            }
            return false;
        }
        return true;
    };
    try {
        produce(sink);
    } catch (const std::runtime_error& e) {
        return write_error != 0 ? std::strerror(write_error) : std::string{e.what()};
    }
    errno = 0;
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
        return std::strerror(errno != 0 ? errno : EIO);
    }
    // Closed before it takes the name: a file system may report a write's failure only now.
    if (std::fclose(file.release()) != 0) {
        return std::strerror(errno);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return std::strerror(errno);
    }
    temporary_.clear();
    return std::nullopt;
}

} // namespace optimum
