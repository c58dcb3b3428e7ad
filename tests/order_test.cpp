// The order-file reader: both formats of the field, and every way a file can fail to be an order,
// each reported with the file's name, the line at fault and what is wrong.
#include "read/order.hpp"

#include "instance.hpp"
#include "program_runner.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using optimum::bad_order;
using optimum::order;

// An order as a failing test shows it: "W: width x demand, ..." in the order's own order.
std::string shown(const order& o)
{
    std::string out = std::to_string(o.stocks.front().width) + ":";
    for (const optimum::order_size& size : o.sizes) {
        out += " " + std::to_string(size.width) + "x" + std::to_string(size.demand);
    }
    return out;
}

// `count` times `c`: also a size beyond what a literal in a test would suggest.
std::string repeated(char c, std::size_t count)
{
    std::string text(count, c); // not {count, c}, which would be two characters
    return text;
}

// `text` `count` times over.
std::string repeated_lines(const std::string& text, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// A line of exactly `length` characters: `text` after as many spaces as it takes.
std::string padded(const std::string& text, long long length)
{
    return std::string(static_cast<std::size_t>(length) - text.size(), ' ') + text;
}

// An order of `count` sizes, widths 1 to count, each of demand 1, in either format.
std::string many_sizes(int count, bool bin_packing)
{
    std::string text = std::to_string(count) + "\n" + std::to_string(count) + "\n";
    for (int width = 1; width <= count; ++width) {
        text += std::to_string(width) + (bin_packing ? "\n" : " 1\n");
    }
    return text;
}

std::string many_sizes_shown(int count)
{
    std::string text = std::to_string(count) + ":";
    for (int width = 1; width <= count; ++width) {
        text += " " + std::to_string(width) + "x1";
    }
    return text;
}

// The instance of instance.hpp in the cutting-stock format, or in the bin-packing format with its
// pieces dealt round the sizes in turn, so that the widths first appear in the table's order.
std::string instance_text(bool bin_packing)
{
    int pieces = 0;
    for (const size_class& size : sizes) {
        pieces += size.demand;
    }
    std::string text = std::to_string(bin_packing ? pieces : static_cast<int>(sizes.size())) +
                       "\n" + std::to_string(roll_width) + "\n";
    if (!bin_packing) {
        for (const size_class& size : sizes) {
            text += std::to_string(size.width) + " " + std::to_string(size.demand) + "\n";
        }
        return text;
    }
    for (int round = 0; pieces > 0; ++round) {
        for (const size_class& size : sizes) {
            if (round < size.demand) {
                text += std::to_string(size.width) + "\n";
                --pieces;
            }
        }
    }
    return text;
}

// Each file below is read in three ways: as a stream named "order.txt", as a file at its path,
// and as "-" from standard input. A message is the name the file goes by, then `message`.
struct good_case {
    const char* name;
    std::string content;
    std::string expected; // as shown()
};

struct bad_case {
    const char* name;
    std::string content;
    std::string message; // what follows the file's name: ":LINE: ..." or ": ..."
};

const std::string sample = "4\n100\n45 97\n36 610\n31 395\n14 211\n";
const std::string sample_shown = "100: 45x97 36x610 31x395 14x211";

const std::vector<good_case>& good_cases()
{
    static const std::vector<good_case> cases{
        {"cutting stock", sample, sample_shown},
        {"bin packing", "6\n10\n4\n3\n5\n4\n5\n5\n", "10: 4x2 3x1 5x3"},
        {"the same order in the cutting-stock format", "3\n10\n4 2\n3 1\n5 3\n", "10: 4x2 3x1 5x3"},
        {"bin packing keeps the order of first appearance", "4\n10\n5\n3\n5\n4\n",
         "10: 5x2 3x1 4x1"},
        {"CRLF", "4\r\n100\r\n45 97\r\n36 610\r\n31 395\r\n14 211\r\n", sample_shown},
        {"CRLF, bin packing", "3\r\n10\r\n4\r\n3\r\n4\r\n", "10: 4x2 3x1"},
        {"tabs and spaces around and between the fields",
         "\t4 \n 100\t\n45\t97\n  36 \t 610  \n31\t\t395\n\t14 211\n", sample_shown},
        {"blank lines at the end", sample + "\n \n\t\n\r\n\n", sample_shown},
        {"blank CRLF lines at the end",
         "4\r\n100\r\n45 97\r\n36 610\r\n31 395\r\n14 211\r\n\r\n\r\n", sample_shown},
        {"no newline at the end", "4\n100\n45 97\n36 610\n31 395\n14 211", sample_shown},
        {"a width given twice: its demands added", "3\n100\n45 97\n36 610\n45 3\n",
         "100: 45x100 36x610"},
        {"a width as wide as the roll", "2\n100\n100 5\n1 1\n", "100: 100x5 1x1"},
        {"leading zeros, beyond 19 digits too", "01\n0000000000000000000000100\n045 00097\n",
         "100: 45x97"},
        {"the widest roll", "1\n1000000\n1000000 1\n", "1000000: 1000000x1"},
        {"the largest demand", "1\n100\n45 1000000000\n", "100: 45x1000000000"},
        {"the largest total demand", "2\n100\n45 500000000\n45 500000000\n", "100: 45x1000000000"},
        {"the most sizes", many_sizes(10'000, false), many_sizes_shown(10'000)},
        {"the most widths of pieces, one of them twice",
         "10001\n10000\n1\n" + many_sizes(10'000, true).substr(12),
         "10000: 1x2" + many_sizes_shown(10'000).substr(10)},
        // The limit is on the sizes, not on the lines: in either format, repeated widths merge.
        {"the most sizes, one of them on two lines",
         "10001\n10000\n1 1\n" + many_sizes(10'000, false).substr(12),
         "10000: 1x2" + many_sizes_shown(10'000).substr(10)},
        {"20000 lines of two sizes", "20000\n100\n" + repeated_lines("45 1\n36 1\n", 10'000),
         "100: 45x10000 36x10000"},
        // A byte-order mark, as editors on some systems write one, is not part of the order.
        {"a byte-order mark", "\xEF\xBB\xBF" + sample, sample_shown},
        {"a byte-order mark and CRLF",
         "\xEF\xBB\xBF"
         "3\r\n10\r\n4\r\n3\r\n4\r\n",
         "10: 4x2 3x1"},
        {"the longest line", "1\n100\n" + padded("45 97", optimum::max_line_length) + "\n",
         "100: 45x97"},
        {"the longest line, with CRLF",
         "1\r\n100\r\n" + padded("45 97", optimum::max_line_length) + "\r\n", "100: 45x97"},
        {"the longest last line, without its line end",
         "1\n100\n" + padded("45 97", optimum::max_line_length), "100: 45x97"},
    };
    return cases;
}

const std::vector<bad_case>& bad_cases()
{
    constexpr std::size_t ten_mb = 10'000'000;
    static const std::vector<bad_case> cases{
        // Nothing to read.
        {"an empty file", "", ": the file is empty"},
        {"blank lines only", " \n\t\r\n\n", ": the file has only blank lines"},
        // Bytes that belong in no text of numbers.
        {"a NUL byte", std::string("2\n100\n45\0 97\n", 13), ":3: NUL byte"},
        {"a NUL byte first", std::string("\0", 1), ":1: NUL byte"},
        {"a control character", "2\n100\n45\f97\n", ":3: control character 0x0C"},
        {"a DEL", "2\n100\n45 97\x7f\n", ":3: control character 0x7F"},
        {"CR line ends", "2\r100\r45 97\r36 610\r", ":1: carriage return inside the line"},
        {"a CR before the CRLF", "1\n100\n45 97\r\r\n", ":3: carriage return inside the line"},
        // Lines end in LF or CRLF alone: a CR with no LF after it ends no line.
        {"a CR and no LF at the end", "4\r\n100\r\n45 97\r\n36 610\r\n31 395\r\n14 211\r",
         ":6: carriage return without a line feed at the end of the file"},
        {"a blank last line of a CR alone", sample + "\r",
         ":7: carriage return without a line feed at the end of the file"},
        {"10 MB of digits on one line", "1\n100\n" + repeated('7', ten_mb) + "\n",
         ":3: line longer than 1000 characters"},
        {"10 MB of spaces on one line", "1\n100\n" + repeated(' ', ten_mb) + "45 97\n",
         ":3: line longer than 1000 characters"},
        {"one character too many", "1\n100\n" + padded("45 97", optimum::max_line_length + 1),
         ":3: line longer than 1000 characters"},
        {"one character too many before the CRLF",
         "1\r\n100\r\n" + padded("45 97", optimum::max_line_length + 1) + "\r\n",
         ":3: line longer than 1000 characters"},
        // Fields that are not whole numbers in decimal digits.
        {"a decimal point", "1\n100\n45.5 97\n", ":3: '45.5' is not a whole number"},
        {"an exponent", "1\n100\n4e1 97\n", ":3: '4e1' is not a whole number"},
        {"a word", "1\nabc\n", ":2: 'abc' is not a whole number"},
        {"hexadecimal", "1\n100\n0x2d 97\n", ":3: '0x2d' is not a whole number"},
        {"a plus sign", "1\n100\n45 +5\n", ":3: '+5' has a sign; numbers are written without one"},
        {"a sign alone", "1\n100\n45 -\n", ":3: '-' is not a whole number"},
        {"half a byte-order mark",
         "\xEF\xBB"
         "1\n100\n45 97\n",
         R"(:1: '\xEF\xBB1' is not a whole number)"},
        {"a byte-order mark on the second line",
         "1\n\xEF\xBB\xBF"
         "100\n45 97\n",
         R"(:2: '\xEF\xBB\xBF100' is not a whole number)"},
        {"a Unicode minus",
         "1\n100\n45 \xE2\x88\x92"
         "5\n",
         R"(:3: '\xE2\x88\x925' is not a whole number)"},
        {"a long word, cut in the message", "1\n100\n45 " + std::string(40, 'x') + "\n",
         ":3: '" + std::string(30, 'x') + "...' is not a whole number"},
        // Numbers out of range.
        {"a count of 0", "0\n100\n", ":1: count 0 is not positive"},
        {"a roll width of 0", "1\n0\n1 1\n", ":2: roll width 0 is not positive"},
        {"a width of 0", "1\n100\n0 97\n", ":3: width 0 is not positive"},
        {"a width of 0, bin packing", "2\n100\n45\n000\n", ":4: width 0 is not positive"},
        {"a negative demand", "1\n100\n45 -5\n", ":3: demand -5 is not positive"},
        {"a negative count past 2^63", "-9223372036854775809\n100\n",
         ":1: count -9223372036854775809 is not positive"},
        {"a width wider than the roll", "4\n150\n45 97\n160 3\n",
         ":4: width 160 is wider than the roll (150)"},
        {"a piece wider than the roll", "2\n150\n45\n151\n",
         ":4: width 151 is wider than the roll (150)"},
        {"a width past 2^63", "1\n100\n9223372036854775808 1\n",
         ":3: width 9223372036854775808 is wider than the roll (100)"},
        {"a width of 990 digits", "1\n100\n1" + std::string(989, '0') + " 1\n",
         ":3: width 10000000000000000000... (990 digits) is wider than the roll (100)"},
        {"a roll wider than the limit", "1\n1000001\n1 1\n",
         ":2: roll width 1000001 is beyond the limit of 1000000"},
        {"a roll width past 2^63", "1\n9223372036854775808\n1 1\n",
         ":2: roll width 9223372036854775808 is beyond the limit of 1000000"},
        {"a count of 10^12 with two lines", "1000000000000\n100\n45 97\n36 610\n",
         ":1: count 1000000000000 is beyond the limits of 10000 sizes and 1000000000 pieces"},
        {"a bin-packing count beyond the limit", "1000000001\n100\n45\n",
         ":1: count 1000000001 is beyond the limits of 10000 sizes and 1000000000 pieces"},
        {"one size beyond the limit", many_sizes(10'001, false),
         ":10003: width 10001 makes 10001 different widths, beyond the limit of 10000 sizes"},
        {"one width of pieces beyond the limit", many_sizes(10'001, true),
         ":10003: width 10001 makes 10001 different widths, beyond the limit of 10000 sizes"},
        {"a demand beyond the limit", "1\n100\n45 1000000001\n",
         ":3: demand 1000000001 is beyond the limit of 1000000000 pieces"},
        {"a demand past 2^63", "1\n100\n45 9223372036854775808\n",
         ":3: demand 9223372036854775808 is beyond the limit of 1000000000 pieces"},
        {"demands that add up beyond the limit", "2\n100\n45 500000000\n36 500000001\n",
         ":4: the demands add up to 1000000001, beyond the limit of 1000000000 pieces"},
        {"a width given twice, its demands beyond the limit",
         "2\n100\n45 600000000\n45 600000000\n",
         ":4: the demands add up to 1200000000, beyond the limit of 1000000000 pieces"},
        // Lines that do not match the count or the format.
        {"the count and the roll width on one line", "4 100\n45 97\n",
         ":1: expected the count alone, found 2 numbers"},
        {"two numbers for the roll width", "1\n100 100\n45 97\n",
         ":2: expected the roll width alone, found 2 numbers"},
        {"three numbers on line 3", "2\n100\n45 97 3\n",
         ":3: expected a width, or a width and a demand, found 3 numbers"},
        {"three numbers on a size's line", "2\n100\n45 97\n36 610 3\n",
         ":4: expected a width and a demand, as on line 3, found 3 numbers"},
        {"a width without its demand", "2\n100\n45 97\n36\n",
         ":4: expected a width and a demand, as on line 3, found 1 number"},
        {"a demand on a piece's line", "2\n100\n45\n36 610\n",
         ":4: expected a width alone, as on line 3, found 2 numbers"},
        {"the count alone", "4\n", ":2: the file ends before the roll width"},
        {"no sizes", "4\n100\n\n",
         ":3: the file ends before the first of the 4 sizes or pieces it declares"},
        {"fewer sizes than declared", "4\n100\n45 97\n36 610\n",
         ":5: the file ends after 2 of the 4 sizes it declares"},
        {"fewer sizes than declared, then blank lines", "4\n100\n45 97\n36 610\n\n\n",
         ":5: the file ends after 2 of the 4 sizes it declares"},
        {"fewer pieces than declared", "4\n100\n45\n36",
         ":5: the file ends after 2 of the 4 pieces it declares"},
        {"more sizes than declared", "2\n100\n45 97\n36 610\n31 395\n",
         ":5: more lines than the 2 sizes declared"},
        {"more sizes than declared, after a blank line", "2\n100\n45 97\n36 610\n\n31 395\n",
         ":6: more lines than the 2 sizes declared"},
        {"more pieces than declared", "2\n100\n45\n36\n31\n",
         ":5: more lines than the 2 pieces declared"},
        {"a blank line before the count", "\n2\n100\n45 97\n36 610\n",
         ":1: blank line where the count was expected"},
        {"a blank line before the roll width", "2\n\n100\n45 97\n36 610\n",
         ":2: blank line where the roll width was expected"},
        {"a blank line before the first size", "2\n100\n \n45 97\n36 610\n",
         ":3: blank line where the first size or piece was expected"},
        {"a blank line between the sizes", "3\n100\n45 97\n\n\n36 610\n31 395\n",
         ":4: blank line where size 2 of 3 was expected"},
        {"a blank line between the pieces", "2\n100\n45\r\n\r\n36\r\n",
         ":4: blank line where piece 2 of 2 was expected"},
    };
    return cases;
}

// What reading threw: bad_order's message, or a note of anything else.
std::string failure(const std::function<void()>& read)
{
    try {
        read();
    } catch (const bad_order& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not a bad_order: ") + e.what();
    }
    return "no error";
}

// Standard input, for the life of the object, is the given text.
class cin_from {
public:
    explicit cin_from(const std::string& text) : text_(text), saved_(std::cin.rdbuf(&text_)) {}
    cin_from(const cin_from&) = delete;
    cin_from& operator=(const cin_from&) = delete;
    cin_from(cin_from&&) = delete;
    cin_from& operator=(cin_from&&) = delete;
    ~cin_from()
    {
        std::cin.rdbuf(saved_);
        std::cin.clear();
    }

private:
    std::stringbuf text_;
    std::streambuf* saved_;
};

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.flush()) << path;
}

// Reads `content` as a stream, as a file and on standard input, calling `check` with the name
// it goes by and the reading.
void in_each_way(
    const std::string& content,
    const std::function<void(const std::string&, const std::function<order()>&)>& check)
{
    {
        SCOPED_TRACE("as a stream");
        std::istringstream in(content);
        check("order.txt", [&in] { return optimum::read_order(in, "order.txt"); });
    }
    {
        SCOPED_TRACE("as a file");
        const temp_dir dir;
        const std::string path = dir.path() + "/order.txt";
        write_file(path, content);
        check(path, [&path] { return optimum::read_order_file(path); });
    }
    {
        SCOPED_TRACE("on standard input");
        const cin_from input(content);
        check("standard input", [] { return optimum::read_order_file("-"); });
    }
}

TEST(OrderReader, ReadsEachGoodOrder)
{
    for (const good_case& c : good_cases()) {
        SCOPED_TRACE(c.name);
        in_each_way(c.content, [&c](const std::string&, const std::function<order()>& read) {
            order o;
            const std::string error = failure([&] { o = read(); });
            ASSERT_EQ(error, "no error");
            EXPECT_EQ(shown(o), c.expected);
        });
    }
}

TEST(OrderReader, RejectsEachBadOrderNamingTheFileAndLine)
{
    for (const bad_case& c : bad_cases()) {
        SCOPED_TRACE(c.name);
        in_each_way(c.content, [&c](const std::string& name, const std::function<order()>& read) {
            EXPECT_EQ(failure([&] { read(); }), name + c.message);
        });
    }
}

TEST(OrderReader, BothFormatsOfTheInstanceGiveTheBuiltinOrder)
{
    const order builtin = optimum::builtin_order();
    ASSERT_EQ(builtin.stocks.size(), 1U);
    ASSERT_EQ(builtin.stocks.front().width, roll_width);
    ASSERT_EQ(builtin.sizes.size(), sizes.size());
    long long total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(builtin.sizes[i].width, sizes[i].width);
        EXPECT_EQ(builtin.sizes[i].demand, sizes[i].demand);
        total += sizes[i].demand;
    }
    EXPECT_EQ(builtin.total_demand(), total);

    for (const bool bin_packing : {false, true}) {
        SCOPED_TRACE(bin_packing ? "bin packing" : "cutting stock");
        std::istringstream in(instance_text(bin_packing));
        EXPECT_EQ(shown(optimum::read_order(in, "instance")), shown(builtin));
    }
}

TEST(OrderFile, OneThatCannotBeOpenedOrReadIsNamedWithTheSystemsReason)
{
    const temp_dir dir;
    const std::string absent = dir.path() + "/absent.txt";
    EXPECT_EQ(failure([&] { optimum::read_order_file(absent); }),
              absent + ": cannot open: No such file or directory");
    EXPECT_EQ(failure([&] { optimum::read_order_file(dir.path()); }),
              dir.path() + ": is a directory");
    // The kernel refuses to read this process's memory at address 0.
    const std::string unreadable = "/proc/self/mem";
    if (access(unreadable.c_str(), R_OK) == 0) {
        EXPECT_EQ(failure([&] { optimum::read_order_file(unreadable); }),
                  unreadable + ": cannot read: Input/output error");
    }
}

// Standard input, for the life of the object, is the file at the given path, opened on file
// descriptor 0 in place of the test's own.
class stdin_from_file {
public:
    explicit stdin_from_file(const std::string& path) : saved_(dup(0))
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || dup2(fd, 0) < 0) {
            throw std::runtime_error{"cannot open " + path + " as standard input"};
        }
        close(fd);
        std::clearerr(stdin);
    }
    stdin_from_file(const stdin_from_file&) = delete;
    stdin_from_file& operator=(const stdin_from_file&) = delete;
    stdin_from_file(stdin_from_file&&) = delete;
    stdin_from_file& operator=(stdin_from_file&&) = delete;
    ~stdin_from_file()
    {
        dup2(saved_, 0);
        close(saved_);
        std::clearerr(stdin);
        std::cin.clear();
    }

private:
    int saved_;
};

// std::cin reads through stdin, which takes a read error for the end of the file: the reader
// must not see an empty order there.
TEST(OrderFile, AReadErrorOnStandardInputIsNamedWithTheSystemsReason)
{
    const temp_dir dir;
    const stdin_from_file input(dir.path());
    EXPECT_EQ(failure([] { optimum::read_order_file("-"); }),
              "standard input: cannot read: Is a directory");
}

// Gives the first lines of an order, then fails as a disk does.
class failing_buffer : public std::streambuf {
public:
    failing_buffer() { setg(start_.data(), start_.data(), start_.data() + start_.size()); }

protected:
    int_type underflow() override
    {
        errno = EIO;
        throw std::ios_base::failure("read error");
    }

private:
    std::string start_ = "2\n100\n45 97\n";
};

TEST(OrderFile, AStreamThatFailsIsAReadError)
{
    failing_buffer buffer;
    std::istream in(&buffer);
    const std::string error = failure([&] { optimum::read_order(in, "disk"); });
    EXPECT_EQ(error.rfind("disk: cannot read", 0), 0U) << error;
}

// Repeats `body` after `start` until `total` bytes, without holding them: a file larger than any
// line or order the reader may keep.
class endless_buffer : public std::streambuf {
public:
    endless_buffer(std::string start, char body, std::size_t total)
        : start_(std::move(start)), block_(std::size_t{64} * 1024, body), left_(total)
    {
        setg(start_.data(), start_.data(), start_.data() + start_.size());
    }

protected:
    int_type underflow() override
    {
        if (left_ == 0) {
            return traits_type::eof();
        }
        const std::size_t size = std::min(left_, block_.size());
        left_ -= size;
        setg(block_.data(), block_.data(), block_.data() + size);
        return traits_type::to_int_type(block_[0]);
    }

private:
    std::string start_;
    std::string block_;
    std::size_t left_;
};

// A sanitizer's shadow memory takes the address space that the test below would limit, so a
// sanitized build leaves the test out (rather than skip it, which CI counts as a failure); the
// plain and clang builds run it.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SPACE_IS_RESERVED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) ||                         \
    __has_feature(thread_sanitizer)
#define ADDRESS_SPACE_IS_RESERVED 1
#endif
#endif

#ifndef ADDRESS_SPACE_IS_RESERVED
// In a child process whose address space may grow by 64 MiB only, reads the stream and prints
// its bad_order message; exits 0 if there was one, 2 on anything else, such as an allocation
// that failed.
[[noreturn]] void read_in_little_memory(std::istream& in, const optimum::order_options& options)
{
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = 64UL << 20U;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
    if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::fputs("cannot limit the address space\n", stderr);
        std::_Exit(3);
    }
    try {
        optimum::read_order(in, "big", options);
    } catch (const bad_order& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::_Exit(0);
    } catch (...) {
        std::_Exit(2);
    }
    std::_Exit(1);
}

// Neither a long line nor a large declared count makes the reader take memory: it holds one
// chunk and one line of the file at a time, and reserves nothing from a count. A JSON order is
// held whole, up to its limit of 16 MiB, and so is the white space before a file's first byte
// that tells its format.
TEST(OrderReaderDeathTest, TakesLittleMemoryWhateverTheFileDeclaresOrHolds)
{
    constexpr std::size_t big = 1UL << 30U; // 1 GiB
    struct big_case {
        const char* name;
        std::string start;
        char body;
        const char* message;
    };
    const std::array<big_case, 6> cases{{
        {"a line of digits", "1\n100\n", '7', "big:3: line longer than 1000 characters"},
        {"a JSON order", R"({"unit": ")", 'm', "big: the JSON order is larger than 16 MiB"},
        {"white space before anything", "", ' ', "big:1: line longer than 1000 characters"},
        {"a line of a CSV order", "width,demand\n10,", '1',
         "big:2: line longer than 1000 characters"},
        {"a line of spaces", "1\n100\n45 97", ' ', "big:3: line longer than 1000 characters"},
        {"a count of a billion pieces", "1000000000\n100\n45\n45\n", '\n',
         "big:5: the file ends after 2 of the 1000000000 pieces it declares"},
    }};
    for (const big_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's body is blank lines, of which the reader holds none either.
        endless_buffer buffer(c.start, c.body, c.body == '\n' ? 1U << 20U : big);
        std::istream in(&buffer);
        optimum::order_options options;
        options.stocks.push_back(
            {{100, 0}, {}, {}, "100"}); // for the CSV order; the others take none
        if (!c.start.starts_with("width")) {
            options.stocks.clear();
        }
        EXPECT_EXIT(read_in_little_memory(in, options), testing::ExitedWithCode(0), c.message);
    }
}
#endif

} // namespace
