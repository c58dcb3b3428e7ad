// The order-file reader: where the bytes come from, which format they are in, and the field's two
// text formats. The bytes come in chunks and are cut into lines no longer than max_line_length,
// so that neither a long line nor a large declared count makes it hold more than a chunk, a line
// and the sizes actually read.
#include "read/order.hpp"

#include "instance.hpp"
#include "read/order_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace optimum {

namespace reading {

namespace {

bool is_blank_char(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::string printable(std::string_view text)
{
    std::string out;
    for (const char c : text) {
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
    return out;
}

std::string quoted_text(std::string_view field)
{
    constexpr std::size_t shown = 30;
    std::string out = "'" + printable(field.substr(0, shown));
    if (field.size() > shown) {
        out += "...";
    }
    out += "'";
    return out;
}

std::string where(const std::string& name, long long line)
{
    return line > 0 ? name + ":" + std::to_string(line) + ": " : name + ": ";
}

line_reader::line_reader(byte_source source, const std::string& name)
    : source_(std::move(source)), name_(name), chunk_(chunk_size)
{
}

bool line_reader::next(std::string& line)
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
                unterminated_ = true;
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
        // A CR may end the line, so one character beyond the limit is held before the line is
        // judged.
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

void line_reader::check_byte(char c) const
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
        throw bad_order{at(number_) + "NUL byte"};
    }
    if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7f) {
        constexpr std::string_view hex = "0123456789ABCDEF";
        throw bad_order{at(number_) + "control character 0x" + hex[byte >> 4U] + hex[byte & 0xfU]};
    }
}

void line_reader::check_length(const std::string& line) const
{
    const std::size_t length = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    if (length > static_cast<std::size_t>(max_line_length)) {
        throw too_long();
    }
}

bad_order line_reader::too_long() const
{
    return bad_order{at(number_) + "line longer than " + std::to_string(max_line_length) +
                     " characters"};
}

std::string_view without_cr(const std::string& line, const line_reader& lines)
{
    std::string_view text = line;
    const bool cr_last = !text.empty() && text.back() == '\r';
    if (cr_last) {
        text.remove_suffix(1);
    }
    if (text.find('\r') != std::string_view::npos) {
        throw bad_order{lines.at(lines.line_number()) + "carriage return inside the line"};
    }
    if (cr_last && lines.ended_without_line_end()) {
        throw bad_order{lines.at(lines.line_number()) +
                        "carriage return without a line feed at the end of the file"};
    }
    return text;
}

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, is_digit);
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

// 10^n for 0 <= n <= max_places.
long long power_of_ten(int n)
{
    long long p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

// Reads an order from its lines: the count, the roll width, then the sizes or pieces. The kerf,
// trim, keep and piece limit come from the command line.
class text_parser {
public:
    text_parser(byte_source source, const std::string& name, const order_options& options,
                std::vector<std::string>& warnings)
        : lines_(std::move(source), name), name_(name), options_(options), warnings_(warnings)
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
        roll_width_ = width.value;
        roll_line_ = lines_.line_number();
        set_usable_width();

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
        return scaled(as_read(), name_, warnings_);
    }

private:
    // The roll width less the trims, in units of their finer places: what a piece may be at
    // most.
    void set_usable_width()
    {
        const decimal trim = options_.trim.value_or(decimal{});
        const decimal end_trim = options_.end_trim.value_or(decimal{});
        trim_places_ = std::max(trim.places, end_trim.places);
        trim_scale_ = power_of_ten(trim_places_);
        // A trim of 18 digits at the finer places of the other is beyond a long long.
        __extension__ using wide = __int128;
        const wide usable =
            (static_cast<wide>(roll_width_) * trim_scale_) -
            (static_cast<wide>(trim.units) * power_of_ten(trim_places_ - trim.places)) -
            (static_cast<wide>(end_trim.units) * power_of_ten(trim_places_ - end_trim.places));
        if (usable <= 0) {
            throw bad_order{
                here() + "roll width " + std::to_string(roll_width_) + " leaves nothing after " +
                (options_.end_trim ? "the trims " + decimal_text(trim.units, trim.places) +
                                         " and " + decimal_text(end_trim.units, end_trim.places)
                                   : "the trim " + decimal_text(trim.units, trim.places))};
        }
        usable_ = static_cast<long long>(usable); // at most the roll's 10^12 units
    }

    [[nodiscard]] order_as_read as_read()
    {
        order_as_read read;
        read.format = bin_packing_ ? order_format::bin_packing : order_format::cutting_stock;
        add_command_line_numbers(options_, read);
        read.max_pieces = options_.max_pieces;
        const std::string roll = std::to_string(roll_width_);
        read.stocks.push_back(
            {{{roll_width_, 0}, roll, "roll width", roll_line_, ""}, {}, {}, "", "the roll"});
        read.sizes = std::move(sizes_);
        return read;
    }

    // The next line that is not blank, split into numbers, or nothing at the end of the input.
    // A blank line before it is at fault, "where `expected` was expected", or with an `item`,
    // where that size or piece was (named only then: this runs for every line); with neither,
    // blank lines are passed over.
    std::optional<fields> next_content(std::string_view expected, long long item = 0)
    {
        long long first_blank = 0;
        while (lines_.next(line_)) {
            const std::optional<fields> split = split_line(without_cr(line_, lines_));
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
            throw bad_order{here() + quoted_text(field) + " is not a whole number"};
        }
        if (field.front() == '+') {
            throw bad_order{here() + quoted_text(field) +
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
        if (width.above(roll_width_)) {
            throw bad_order{here() + "width " + width.text() + " is wider than the roll (" +
                            std::to_string(roll_width_) + ")"};
        }
        if (width.value * trim_scale_ > usable_) {
            throw bad_order{here() + "width " + width.text() + " is wider than the roll less the " +
                            (options_.end_trim ? "trims (" : "trim (") +
                            decimal_text_short(usable_, trim_places_) + ")"};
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
            index_.try_emplace(static_cast<int>(width.value), sizes_.size());
        if (is_new) {
            if (static_cast<long long>(sizes_.size()) == max_sizes) {
                throw bad_order{here() + "width " + width.text() + " makes " +
                                std::to_string(max_sizes + 1) +
                                " different widths, beyond the limit of " +
                                std::to_string(max_sizes) + " sizes"};
            }
            const std::string text = std::to_string(width.value);
            sizes_.push_back({{{width.value, 0}, text, "width", lines_.line_number(), ""}, 0, ""});
        }
        sizes_[slot->second].demand += demand;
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
    const order_options& options_;
    std::vector<std::string>& warnings_;
    std::string line_;
    long long last_content_ = 0;
    long long count_ = 0;
    bool bin_packing_ = false;
    long long roll_width_ = 0;
    long long roll_line_ = 0;
    int trim_places_ = 0;      // the finer of the two trims' places
    long long trim_scale_ = 1; // 10^trim_places_
    long long usable_ = 0;     // W less the trims, in units of 10^-trim_places_
    long long total_demand_ = 0;
    std::unordered_map<int, std::size_t> index_; // width -> its place in sizes_
    std::vector<read_size> sizes_;
};

// The first bytes of an input, read ahead to tell its format, and then given again.
class format_probe {
public:
    explicit format_probe(byte_source source) : source_(std::move(source))
    {
        // The byte-order mark, if the input begins with one. A source may give fewer bytes
        // than asked for, as a pipe does, so its first three are gathered one read at a time.
        while (held_.size() < bom.size() && fill()) {
        }
        if (std::string_view{held_}.starts_with(bom)) {
            held_.erase(0, bom.size());
        }
        for (const std::string_view mark :
             {std::string_view{"\xFF\xFE"}, std::string_view{"\xFE\xFF"}}) {
            if (std::string_view{held_}.starts_with(mark)) {
                utf16_ = mark == "\xFF\xFE" ? "FF FE" : "FE FF";
                return;
            }
        }
        // Up to the first byte that is not white space, or the end; a text order has at most
        // one blank line before it, a JSON order any number, which are held (at most as many
        // as a JSON order may have).
        std::size_t scanned = 0;
        for (;;) {
            const std::size_t first = held_.find_first_not_of(" \t\r\n", scanned);
            if (first != std::string::npos) {
                format_ = classify(first);
                return;
            }
            scanned = held_.size();
            if (static_cast<long long>(held_.size()) > max_document_bytes || !fill()) {
                blank_ = true;
                return; // white space alone: a text order's own messages say what is wrong
            }
        }
    }

    [[nodiscard]] order_format format() const { return format_; }
    // Nothing but white space, or nothing at all.
    [[nodiscard]] bool blank() const { return blank_; }
    // The byte-order mark of UTF-16 text, "FF FE" or "FE FF", that the input begins with; empty
    // for none.
    [[nodiscard]] const std::string& utf16() const { return utf16_; }

    // The bytes after the mark: those held, then the rest of the source.
    byte_source rest()
    {
        return [this](char* buffer, std::size_t size) -> std::size_t {
            if (given_ < held_.size()) {
                const std::size_t n = std::min(size, held_.size() - given_);
                std::memcpy(buffer, held_.data() + given_, n);
                given_ += n;
                if (given_ == held_.size()) {
                    std::string{}.swap(held_); // given whole: its memory is not kept
                    given_ = 0;
                }
                return n;
            }
            return at_end_ ? 0 : source_(buffer, size);
        };
    }

private:
    static constexpr std::string_view bom = "\xEF\xBB\xBF";

    bool fill()
    {
        if (at_end_) {
            return false;
        }
        const std::size_t start = held_.size();
        held_.resize(start + chunk_size);
        const std::size_t n = source_(held_.data() + start, chunk_size);
        held_.resize(start + n);
        at_end_ = n == 0;
        return n != 0;
    }

    // JSON by its first byte (a list is no order, but is told so as JSON); CSV by a letter or a
    // quote, as a header begins (its reader says what is wrong with any blank line before it);
    // else a text format.
    [[nodiscard]] order_format classify(std::size_t first) const
    {
        const char c = held_[first];
        if (c == '{' || c == '[') {
            return order_format::json;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter || c == '"') {
            return order_format::csv;
        }
        return order_format::cutting_stock;
    }

    byte_source source_;
    std::string held_;
    std::size_t given_ = 0;
    bool at_end_ = false;
    bool blank_ = false;
    std::string utf16_;
    order_format format_ = order_format::cutting_stock;
};

// The whole of a JSON order, at most max_document_bytes.
std::string whole_document(const byte_source& source, const std::string& name)
{
    std::string document;
    std::vector<char> chunk(chunk_size);
    for (;;) {
        const std::size_t n = source(chunk.data(), chunk.size());
        if (n == 0) {
            return document;
        }
        if (static_cast<long long>(document.size()) + static_cast<long long>(n) >
            max_document_bytes) {
            constexpr long long mebibyte = 1024LL * 1024;
            throw bad_order{name + ": the JSON order is larger than " +
                            std::to_string(max_document_bytes / mebibyte) + " MiB"};
        }
        document.append(chunk.data(), n);
    }
}

// The first of the command line's options for an order that are given, or nullptr.
const char* first_option_given(const order_options& options)
{
    if (options.kerf) {
        return "--kerf";
    }
    if (options.trim) {
        return "--trim";
    }
    if (options.keep) {
        return "--keep";
    }
    if (options.max_pieces > 0) {
        return "--max-pieces";
    }
    if (!options.stocks.empty()) {
        return "--stock";
    }
    return options.stock_file ? "--stock-file" : nullptr;
}

order parse_format(byte_source source, const std::string& name, const order_options& options,
                   std::vector<std::string>& warnings)
{
    format_probe probe(std::move(source));
    if (!probe.utf16().empty()) {
        throw bad_order{name + ": the file is UTF-16 text (its byte-order mark is " +
                        probe.utf16() + "); an order is UTF-8 text"};
    }
    switch (probe.format()) {
    case order_format::json: {
        if (const char* given = first_option_given(options); given != nullptr) {
            throw bad_order{name + ": " + given +
                            " is for text and CSV orders; a JSON order gives its own"};
        }
        return read_json(whole_document(probe.rest(), name), name, options, warnings);
    }
    case order_format::csv: return read_csv(probe.rest(), name, options, warnings);
    default:
        // An empty file is told so, whatever the options.
        if ((!options.stocks.empty() || options.stock_file) && !probe.blank()) {
            throw bad_order{name + ": " + (options.stocks.empty() ? "--stock-file" : "--stock") +
                            " is for CSV orders; a text order gives its roll width on its second "
                            "line"};
        }
        return read_text(probe.rest(), name, options, warnings);
    }
}

// Reads the order, then gives its warnings: a bad order has only its error.
order parse(byte_source source, const std::string& name, const order_options& options)
{
    std::vector<std::string> warnings;
    order o = parse_format(std::move(source), name, options, warnings);
    for (const std::string& warning : warnings) {
        if (options.warn) {
            options.warn(warning);
        } else {
            std::cerr << warning << '\n';
        }
    }
    o.warnings = std::move(warnings);
    return o;
}

} // namespace

order read_text(byte_source source, const std::string& name, const order_options& options,
                std::vector<std::string>& warnings)
{
    text_parser parser(std::move(source), name, options, warnings);
    return parser.parse();
}

namespace {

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
                throw bad_order{name + ": cannot read" +
                                (errno != 0 ? std::string{": "} + std::strerror(errno) : "")};
            }
        }
        const int error = errno;
        if (in.bad() || (stdio != nullptr && std::ferror(stdio) != 0)) {
            throw bad_order{name + ": cannot read" +
                            (error != 0 ? std::string{": "} + std::strerror(error) : "")};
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

} // namespace reading

std::vector<long long> order::widths() const
{
    std::vector<long long> w;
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

long long order::width_unit() const
{
    long long unit = std::gcd(std::gcd(kerf, trim), end_trim);
    for (const order_stock& s : stocks) {
        unit = std::gcd(unit, s.width);
    }
    for (const order_size& s : sizes) {
        unit = std::gcd(unit, s.width);
    }
    return unit == 0 ? 1 : unit;
}

long long order::cost_unit() const
{
    long long unit = 0;
    for (const order_stock& s : stocks) {
        unit = std::gcd(unit, s.cost);
    }
    return unit == 0 ? 1 : unit;
}

bool order::in_rolls() const
{
    return format == order_format::cutting_stock || format == order_format::bin_packing;
}

bool order::plain() const
{
    return (format == order_format::cutting_stock || format == order_format::bin_packing) &&
           kerf == 0 && trim == 0 && end_trim == 0 && max_pieces == 0;
}

order read_order(std::istream& in, const std::string& name, const order_options& options)
{
    return reading::parse(reading::stream_source(in, name, nullptr), name, options);
}

namespace reading {

namespace {

// Calls `read` with the bytes of the file at `path`, or of standard input for "-" (named
// "standard input"). Throws bad_order when it cannot be opened or read or is a directory.
template <typename reader> auto read_file(const std::string& path, const reader& read)
{
    if (path == "-") {
        static const std::string name = "standard input";
        std::clearerr(stdin);
        return read(stream_source(std::cin, name, stdin), name);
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
    return read(
        [&path, fd](char* buffer, std::size_t size) -> std::size_t {
            for (;;) {
                const ssize_t got = ::read(fd, buffer, size);
                if (got >= 0) {
                    return static_cast<std::size_t>(got);
                }
                if (errno != EINTR) {
                    throw bad_order{path + ": cannot read: " + std::strerror(errno)};
                }
            }
        },
        path);
}

} // namespace

std::vector<read_stock> command_line_stock(const order_options& options,
                                           std::vector<std::string>& warnings, std::string& unit)
{
    std::vector<read_stock> stocks;
    for (const stock_option& given : options.stocks) {
        read_stock s;
        s.label = "--stock " + given.text;
        s.width = {given.width, decimal_text(given.width.units, given.width.places), "--stock", 0,
                   ""};
        if (given.cost) {
            s.cost = read_number{*given.cost, decimal_text(given.cost->units, given.cost->places),
                                 "--stock cost", 0, ""};
        }
        s.count = given.count;
        stocks.push_back(std::move(s));
    }
    if (options.stock_file) {
        const std::string& path = *options.stock_file;
        std::vector<read_stock> table =
            read_file(path, [&](byte_source source, const std::string& name) {
                format_probe probe(std::move(source));
                if (!probe.utf16().empty()) {
                    throw bad_order{name + ": the file is UTF-16 text (its byte-order mark is " +
                                    probe.utf16() + "); a stock table is UTF-8 text"};
                }
                if (probe.blank()) {
                    throw bad_order{name + ": the stock file is empty"};
                }
                if (probe.format() != order_format::csv) {
                    throw bad_order{name + ": a stock file is a CSV table whose header names "
                                           "its columns: name, width, cost and count"};
                }
                return read_stock_table(probe.rest(), name, warnings, unit);
            });
        if (static_cast<long long>(stocks.size()) + static_cast<long long>(table.size()) >
            max_stocks) {
            throw bad_order{path + ": its " + std::to_string(table.size()) + " stock widths and " +
                            std::to_string(stocks.size()) + " of --stock are beyond the limit of " +
                            std::to_string(max_stocks) + " stock widths"};
        }
        for (read_stock& s : table) {
            stocks.push_back(std::move(s));
        }
    }
    return stocks;
}

} // namespace reading

order read_order_file(const std::string& path, const order_options& options)
{
    return reading::read_file(path,
                              [&options](reading::byte_source source, const std::string& name) {
                                  return reading::parse(std::move(source), name, options);
                              });
}

order builtin_order()
{
    order result;
    result.stocks.push_back({::roll_width, 0, ::roll_width, 0, std::nullopt, ""});
    for (const size_class& size : ::sizes) {
        result.sizes.push_back({size.width, size.demand, "", 0});
    }
    return result;
}

} // namespace optimum
