// The order-file reader. The bytes come in chunks and are cut into lines no longer than
// max_line_length, so that neither a long line nor a large declared count makes it hold more
// than a chunk, a line and the sizes actually read.
#include "order.hpp"

#include "instance.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace optimum {

namespace {

// Fills the buffer with the next bytes and returns their count, 0 at the end of the input.
// Throws bad_order if the input cannot be read.
using byte_source = std::function<std::size_t(char*, std::size_t)>;

constexpr std::size_t chunk_size = std::size_t{64} * 1024;

std::string read_error(const std::string& name, int error)
{
    std::string message = name + ": cannot read";
    if (error != 0) {
        message += ": ";
        message += std::strerror(error);
    }
    return message;
}

bool is_blank_char(char c)
{
    return c == ' ' || c == '\t';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, is_digit);
}

// A field as the message shows it: quoted, cut after 30 characters, and with every byte outside
// printable ASCII as \xHH, so that the message stays one readable line.
std::string quoted(std::string_view field)
{
    constexpr std::size_t shown = 30;
    std::string out = "'";
    for (const char c : field.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            constexpr std::string_view hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4U];
            out += hex[byte & 0xfU];
        } else {
            out += c;
        }
    }
    if (field.size() > shown) {
        out += "...";
    }
    out += "'";
    return out;
}

// A field that is a number: digits, or a minus and digits (a negative number is read only to
// be named as such).
struct number {
    bool negative = false;
    std::string_view digits; // without leading zeros, "0" for zero; valid until the next line
    // The value when it fits (up to 18 digits); beyond every limit otherwise.
    long long value = 0;
    bool huge = false;

    // The number as the message shows it: in full up to 30 digits.
    [[nodiscard]] std::string text() const
    {
        constexpr std::size_t shown = 30;
        std::string out = negative ? "-" : "";
        if (digits.size() <= shown) {
            out += digits;
        } else {
            out += digits.substr(0, 20);
            out += "... (" + std::to_string(digits.size()) + " digits)";
        }
        return out;
    }

    [[nodiscard]] bool positive() const { return !negative && (huge || value > 0); }
    [[nodiscard]] bool above(long long limit) const { return huge || value > limit; }
};

// The numbers of one line. Only the first two are kept; the count is of all.
struct fields {
    std::size_t count = 0;
    number first;
    number second;
};

// Cuts the bytes of a source into lines, checking each byte as it comes.
class line_reader {
public:
    line_reader(byte_source source, const std::string& name)
        : source_(std::move(source)), name_(name), chunk_(chunk_size)
    {
    }

    // The next line, its LF removed (a CR before it kept), or false at the end of the input.
    bool next(std::string& line)
    {
        line.clear();
        bool started = false;
        for (;;) {
            if (position_ == end_) {
                // Once at its end, the source is not asked again: a terminal would wait for more.
                end_ = at_end_ ? 0 : source_(chunk_.data(), chunk_.size());
                at_end_ = end_ == 0;
                position_ = 0;
                bytes_read_ += end_;
                if (end_ == 0) {
                    if (!started) {
                        return false;
                    }
                    check_length(line);
                    return true;
                }
            }
            if (!started) {
                started = true;
                ++number_;
            }
            const std::size_t start = position_;
            while (position_ < end_ && chunk_[position_] != '\n') {
                check_byte(chunk_[position_]);
                ++position_;
            }
            // A CR may end the line, so one character beyond the limit is held before the
            // line is judged.
            const std::size_t room = static_cast<std::size_t>(max_line_length) + 2 - line.size();
            line.append(chunk_.data() + start, std::min(position_ - start, room));
            if (line.size() > static_cast<std::size_t>(max_line_length) + 1) {
                throw too_long();
            }
            if (position_ < end_) {
                ++position_; // the LF
                check_length(line);
                return true;
            }
        }
    }

    // The number of the line last returned by next(), or being read by it.
    [[nodiscard]] long long line_number() const { return number_; }
    [[nodiscard]] std::size_t bytes_read() const { return bytes_read_; }

    [[nodiscard]] std::string at(long long line) const
    {
        return name_ + ":" + std::to_string(line) + ": ";
    }

private:
    void check_byte(char c) const
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            throw bad_order{at(number_) + "NUL byte"};
        }
        if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7f) {
            constexpr std::string_view hex = "0123456789ABCDEF";
            throw bad_order{at(number_) + "control character 0x" + hex[byte >> 4U] +
                            hex[byte & 0xfU]};
        }
    }

    void check_length(const std::string& line) const
    {
        const std::size_t length =
            !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
        if (length > static_cast<std::size_t>(max_line_length)) {
            throw too_long();
        }
    }

    [[nodiscard]] bad_order too_long() const
    {
        return bad_order{at(number_) + "line longer than " + std::to_string(max_line_length) +
                         " characters"};
    }

    byte_source source_;
    const std::string& name_;
    std::vector<char> chunk_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    std::size_t bytes_read_ = 0;
    bool at_end_ = false;
    long long number_ = 0;
};

// Reads an order from its lines: the count, the roll width, then the sizes or pieces.
class order_parser {
public:
    order_parser(byte_source source, const std::string& name)
        : lines_(std::move(source), name), name_(name)
    {
    }

    order parse()
    {
        const std::optional<fields> count_line = next_content("the count");
        if (!count_line) {
            throw bad_order{name_ + (lines_.bytes_read() == 0 ? ": the file is empty"
                                                              : ": the file has only blank lines")};
        }
        expect_alone(*count_line, "the count");
        const number& count = count_line->first;
        check_positive(count, "count");
        if (count.above(max_total_demand)) {
            throw bad_order{here() + "count " + count.text() + " is beyond the limits of " +
                            std::to_string(max_sizes) + " sizes and " +
                            std::to_string(max_total_demand) + " pieces"};
        }
        count_ = count.value;

        const std::optional<fields> width_line = next_content("the roll width");
        if (!width_line) {
            throw bad_order{after_last() + "the file ends before the roll width"};
        }
        expect_alone(*width_line, "the roll width");
        const number& width = width_line->first;
        check_positive(width, "roll width");
        if (width.above(max_roll_width)) {
            throw bad_order{here() + "roll width " + width.text() + " is beyond the limit of " +
                            std::to_string(max_roll_width)};
        }
        result_.roll_width = static_cast<int>(width.value);

        std::optional<fields> line = next_content("the first size or piece");
        if (!line) {
            throw bad_order{after_last() + "the file ends before the first of the " +
                            std::to_string(count_) + " sizes or pieces it declares"};
        }
        if (line->count != 1 && line->count != 2) {
            throw bad_order{here() + "expected a width, or a width and a demand, found " +
                            numbers(line->count)};
        }
        bin_packing_ = line->count == 1;
        if (!bin_packing_ && count_ > max_sizes) {
            throw bad_order{lines_.at(1) + "count " + std::to_string(count_) +
                            " is beyond the limit of " + std::to_string(max_sizes) + " sizes"};
        }

        for (long long read = 0;;) {
            add(*line);
            ++read;
            if (read == count_) {
                break;
            }
            line = next_content({}, read + 1);
            if (!line) {
                throw bad_order{after_last() + "the file ends after " + std::to_string(read) +
                                " of the " + std::to_string(count_) + " " + unit() +
                                " it declares"};
            }
        }
        if (next_content({})) {
            throw bad_order{here() + "more lines than the " + std::to_string(count_) + " " +
                            unit() + " declared"};
        }
        return std::move(result_);
    }

private:
    // The next line that is not blank, split into numbers, or nothing at the end of the input.
    // A blank line before it is at fault, "where `expected` was expected", or with an `item`,
    // where that size or piece was (named only then: this runs for every line); with neither,
    // blank lines are passed over.
    std::optional<fields> next_content(std::string_view expected, long long item = 0)
    {
        long long first_blank = 0;
        while (lines_.next(line_)) {
            std::string_view text = line_;
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
            if (text.find('\r') != std::string_view::npos) {
                throw bad_order{here() + "carriage return inside the line"};
            }
            const std::optional<fields> split = split_line(text);
            if (!split) {
                if (first_blank == 0) {
                    first_blank = lines_.line_number();
                }
                continue;
            }
            if (first_blank != 0 && (item != 0 || !expected.empty())) {
                throw bad_order{lines_.at(first_blank) + "blank line where " +
                                (item != 0 ? item_name(item) : std::string(expected)) +
                                " was expected"};
            }
            last_content_ = lines_.line_number();
            return split;
        }
        return std::nullopt;
    }

    // The numbers of a line, or nothing if it is blank.
    std::optional<fields> split_line(std::string_view text) const
    {
        fields out;
        std::size_t i = 0;
        while (i < text.size()) {
            if (is_blank_char(text[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && !is_blank_char(text[j])) {
                ++j;
            }
            const number n = parse_number(text.substr(i, j - i));
            if (out.count == 0) {
                out.first = n;
            } else if (out.count == 1) {
                out.second = n;
            }
            ++out.count;
            i = j;
        }
        if (out.count == 0) {
            return std::nullopt;
        }
        return out;
    }

    number parse_number(std::string_view field) const
    {
        number n;
        std::string_view digits = field;
        if (field.front() == '-' || field.front() == '+') {
            digits.remove_prefix(1);
        }
        if (!all_digits(digits)) {
            throw bad_order{here() + quoted(field) + " is not a whole number"};
        }
        if (field.front() == '+') {
            throw bad_order{here() + quoted(field) +
                            " has a sign; numbers are written without one"};
        }
        n.negative = field.front() == '-';
        const std::size_t nonzero = digits.find_first_not_of('0');
        n.digits = nonzero == std::string_view::npos ? digits.substr(digits.size() - 1)
                                                     : digits.substr(nonzero);
        constexpr std::size_t fitting_digits = 18; // below 2^63
        if (n.digits.size() > fitting_digits) {
            n.huge = true;
        } else {
            std::from_chars(n.digits.data(), n.digits.data() + n.digits.size(), n.value);
        }
        return n;
    }

    void add(const fields& line)
    {
        if (bin_packing_ && line.count != 1) {
            throw bad_order{here() + "expected a width alone, as on line 3, found " +
                            numbers(line.count)};
        }
        if (!bin_packing_ && line.count != 2) {
            throw bad_order{here() + "expected a width and a demand, as on line 3, found " +
                            numbers(line.count)};
        }
        const number& width = line.first;
        check_positive(width, "width");
        if (width.above(result_.roll_width)) {
            throw bad_order{here() + "width " + width.text() + " is wider than the roll (" +
                            std::to_string(result_.roll_width) + ")"};
        }
        long long demand = 1;
        if (!bin_packing_) {
            check_positive(line.second, "demand");
            if (line.second.above(max_total_demand)) {
                throw bad_order{here() + "demand " + line.second.text() +
                                " is beyond the limit of " + std::to_string(max_total_demand) +
                                " pieces"};
            }
            demand = line.second.value;
        }
        // The bin-packing count is at most max_total_demand, so only the cutting-stock demands
        // can add up beyond it.
        total_demand_ += demand;
        if (total_demand_ > max_total_demand) {
            throw bad_order{here() + "the demands add up to " + std::to_string(total_demand_) +
                            ", beyond the limit of " + std::to_string(max_total_demand) +
                            " pieces"};
        }

        const auto [slot, is_new] =
            index_.try_emplace(static_cast<int>(width.value), result_.sizes.size());
        if (is_new) {
            if (static_cast<long long>(result_.sizes.size()) == max_sizes) {
                throw bad_order{here() + "width " + width.text() + " makes " +
                                std::to_string(max_sizes + 1) +
                                " different widths, beyond the limit of " +
                                std::to_string(max_sizes) + " sizes"};
            }
            result_.sizes.push_back({static_cast<int>(width.value), 0});
        }
        // The total is at most max_total_demand, so each size's demand fits an int.
        result_.sizes[slot->second].demand += static_cast<int>(demand);
    }

    void expect_alone(const fields& line, const char* what) const
    {
        if (line.count != 1) {
            throw bad_order{here() + "expected " + what + " alone, found " + numbers(line.count)};
        }
    }

    void check_positive(const number& n, const char* what) const
    {
        if (!n.positive()) {
            throw bad_order{here() + what + " " + n.text() + " is not positive"};
        }
    }

    [[nodiscard]] std::string item_name(long long item) const
    {
        return (bin_packing_ ? "piece " : "size ") + std::to_string(item) + " of " +
               std::to_string(count_);
    }

    [[nodiscard]] const char* unit() const { return bin_packing_ ? "pieces" : "sizes"; }

    static std::string numbers(std::size_t count)
    {
        return std::to_string(count) + (count == 1 ? " number" : " numbers");
    }

    // The prefix of a message on the line just read.
    [[nodiscard]] std::string here() const { return lines_.at(lines_.line_number()); }
    // The prefix of a message on what is missing after the last line that is not blank.
    [[nodiscard]] std::string after_last() const { return lines_.at(last_content_ + 1); }

    line_reader lines_;
    const std::string& name_;
    std::string line_;
    long long last_content_ = 0;
    long long count_ = 0;
    bool bin_packing_ = false;
    long long total_demand_ = 0;
    std::unordered_map<int, std::size_t> index_; // width -> its place in result_.sizes
    order result_;
};

order parse(byte_source source, const std::string& name)
{
    order_parser parser(std::move(source), name);
    return parser.parse();
}

// Reads `in`; with `stdio`, also reports the read errors of the C stream under it (std::cin
// synchronised with stdin reads through stdin, which sees its read errors as an end of file).
byte_source stream_source(std::istream& in, const std::string& name, std::FILE* stdio)
{
    return [&in, &name, stdio](char* buffer, std::size_t size) -> std::size_t {
        errno = 0;
        try {
            in.read(buffer, static_cast<std::streamsize>(size));
        } catch (const std::ios_base::failure&) {
            // Thrown only where the caller asked the stream for exceptions, at its end of file
            // too: its state tells that from a failure.
            if (in.bad()) {
                throw bad_order{read_error(name, errno)};
            }
        }
        const int error = errno;
        if (in.bad() || (stdio != nullptr && std::ferror(stdio) != 0)) {
            throw bad_order{read_error(name, error)};
        }
        return static_cast<std::size_t>(in.gcount());
    };
}

class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    file_descriptor(file_descriptor&&) = delete;
    file_descriptor& operator=(file_descriptor&&) = delete;
    ~file_descriptor() { ::close(fd_); }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::vector<int> order::widths() const
{
    std::vector<int> w;
    w.reserve(sizes.size());
    for (const order_size& size : sizes) {
        w.push_back(size.width);
    }
    return w;
}

std::vector<int> order::demands() const
{
    std::vector<int> d;
    d.reserve(sizes.size());
    for (const order_size& size : sizes) {
        d.push_back(size.demand);
    }
    return d;
}

long long order::total_demand() const
{
    long long total = 0;
    for (const order_size& size : sizes) {
        total += size.demand;
    }
    return total;
}

order read_order(std::istream& in, const std::string& name)
{
    return parse(stream_source(in, name, nullptr), name);
}

order read_order_file(const std::string& path)
{
    if (path == "-") {
        const std::string name = "standard input";
        std::clearerr(stdin);
        return parse(stream_source(std::cin, name, stdin), name);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw bad_order{path + ": cannot open: " + std::strerror(errno)};
    }
    const file_descriptor file(fd);
    struct stat status{};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        throw bad_order{path + ": is a directory"};
    }
    return parse(
        [&path, fd](char* buffer, std::size_t size) -> std::size_t {
            for (;;) {
                const ssize_t got = ::read(fd, buffer, size);
                if (got >= 0) {
                    return static_cast<std::size_t>(got);
                }
                if (errno != EINTR) {
                    throw bad_order{read_error(path, errno)};
                }
            }
        },
        path);
}

order builtin_order()
{
    order result;
    result.roll_width = ::roll_width;
    for (const size_class& size : ::sizes) {
        result.sizes.push_back({size.width, size.demand});
    }
    return result;
}

} // namespace optimum
