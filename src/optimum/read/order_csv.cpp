// The CSV order, as spreadsheets export a table: a header line naming its columns, then one row
// per piece. Its stock, kerf, trim and piece limit come from the command line.
#include "read/order.hpp"
#include "read/order_reading.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace optimum::reading {

namespace {

bool is_blank_char(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank_char(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank_char(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The fields of a line, as spreadsheets write them: separated by `separator`, each either as it
// is (blanks around it dropped) or in double quotes, where the separator stands for itself and
// "" for a quote. A quoted field ends on its own line.
std::vector<std::string> split_fields(std::string_view text, char separator, const std::string& at)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && is_blank_char(text[i])) {
            ++i;
        }
        std::string value;
        if (i < text.size() && text[i] == '"') {
            for (++i;; ++i) {
                if (i == text.size()) {
                    throw bad_order{at + "a quoted field is not closed on its line"};
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        value += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            while (i < text.size() && is_blank_char(text[i])) {
                ++i;
            }
            if (i < text.size() && text[i] != separator) {
                throw bad_order{at + "text after the closing quote of field " +
                                std::to_string(out.size() + 1)};
            }
        } else {
            const std::size_t end = std::min(text.find(separator, i), text.size());
            const std::string_view field = trimmed(text.substr(i, end - i));
            if (field.find('"') != std::string_view::npos) {
                throw bad_order{at + "a quote inside field " + std::to_string(out.size() + 1) +
                                ", which is not quoted"};
            }
            value = field;
            i = end;
        }
        out.push_back(std::move(value));
        if (i == text.size()) {
            return out;
        }
        ++i; // the separator
    }
}

enum class column : std::uint8_t { width, demand, name };

constexpr std::array<std::pair<std::string_view, column>, 3> column_names{
    {{"width", column::width}, {"demand", column::demand}, {"name", column::name}}};

std::string lowercase(std::string_view text)
{
    std::string out{text};
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

class csv_parser {
public:
    csv_parser(byte_source source, const std::string& name, const order_options& options)
        : lines_(std::move(source), name), name_(name), options_(options)
    {
    }

    order parse()
    {
        read_header();
        while (lines_.next(line_)) {
            read_row(without_cr(line_, lines_));
        }
        if (sizes_.empty()) {
            throw bad_order{lines_.at(lines_.line_number() + 1) +
                            "the file ends before the first piece"};
        }
        return scaled(as_read(), name_);
    }

private:
    void read_header()
    {
        lines_.next(line_); // the probe saw its first letter or quote
        const std::string_view text = without_cr(line_, lines_);
        const std::string at = here();
        // The first separator outside quotes is the file's.
        bool quoted_part = false;
        for (const char c : text) {
            quoted_part = c == '"' ? !quoted_part : quoted_part;
            if (!quoted_part && (c == ',' || c == ';')) {
                separator_ = c;
                break;
            }
        }
        if (separator_ == 0) {
            throw bad_order{at + "the header names one column, " + quoted_text(trimmed(text)) +
                            "; a CSV order needs width and demand, separated by commas or "
                            "semicolons"};
        }
        for (const std::string& field : split_fields(text, separator_, at)) {
            const std::string key = lowercase(field);
            const auto* const known =
                std::ranges::find(column_names, key, &std::pair<std::string_view, column>::first);
            if (known == column_names.end()) {
                throw bad_order{at + "unknown column " + quoted_text(field) +
                                "; the columns are width, demand and name"};
            }
            if (std::ranges::find(columns_, known->second) != columns_.end()) {
                throw bad_order{at + "column " + quoted_text(field) + " is named twice"};
            }
            columns_.push_back(known->second);
        }
        for (const column needed : {column::width, column::demand}) {
            if (std::ranges::find(columns_, needed) == columns_.end()) {
                throw bad_order{at + "the header has no column " +
                                (needed == column::width ? "width" : "demand")};
            }
        }
    }

    void read_row(std::string_view text)
    {
        if (trimmed(text).empty()) {
            return;
        }
        const std::string at = here();
        const std::vector<std::string> fields = split_fields(text, separator_, at);
        if (fields.size() > columns_.size()) {
            throw bad_order{at + "the row has " + std::to_string(fields.size()) +
                            " fields, the header " + std::to_string(columns_.size())};
        }
        // A row of empty fields is one a spreadsheet writes for an empty row of its table.
        if (std::ranges::all_of(fields, [](const std::string& f) { return f.empty(); })) {
            return;
        }
        // The header names both columns, so every row sets both.
        read_number width;
        long long demand = 0;
        std::string name;
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            const std::string field = k < fields.size() ? fields[k] : std::string{};
            switch (columns_[k]) {
            case column::width: width = read_width(field, at); break;
            case column::demand: demand = read_demand(field, at); break;
            case column::name:
                if (!field.empty()) {
                    if (const std::optional<std::string> fault = name_fault(field)) {
                        throw bad_order{at + "name " + *fault};
                    }
                }
                name = field;
                break;
            }
        }
        sizes_.add({std::move(width), demand, std::move(name)}, lines_.line_number(), at);
    }

    [[nodiscard]] read_number read_width(const std::string& field, const std::string& at) const
    {
        if (field.empty()) {
            throw bad_order{at + "the row has no width"};
        }
        if (field.starts_with('-')) {
            throw bad_order{at + "width " + quoted_text(field) + " is not positive"};
        }
        std::string fault;
        const std::optional<decimal> value = read_decimal(field, separator_ == ';', fault);
        if (!value) {
            throw bad_order{at + "width " + quoted_text(field) + " " + fault};
        }
        if (value->units == 0) {
            throw bad_order{at + "width " + field + " is not positive"};
        }
        return {*value, decimal_text(value->units, value->places), "width", lines_.line_number()};
    }

    static long long read_demand(const std::string& field, const std::string& at)
    {
        if (field.empty()) {
            throw bad_order{at + "the row has no demand"};
        }
        std::string fault;
        const std::optional<decimal> value = read_decimal(field, false, fault);
        if (field.starts_with('-') || (value && value->places == 0 && value->units == 0)) {
            throw bad_order{at + "demand " + quoted_text(field) + " is not positive"};
        }
        if (!value || value->places != 0) {
            throw bad_order{at + "demand " + quoted_text(field) + " is not a whole number"};
        }
        if (value->units > max_total_demand) {
            throw bad_order{at + "demand " + field + " is beyond the limit of " +
                            std::to_string(max_total_demand) + " pieces"};
        }
        return value->units;
    }

    [[nodiscard]] order_as_read as_read()
    {
        order_as_read read;
        read.format = order_format::csv;
        read.kerf = command_line_number(options_.kerf, "--kerf");
        read.trim = command_line_number(options_.trim, "--trim");
        read.max_pieces = options_.max_pieces;
        for (const decimal& width : options_.stocks) {
            const std::string text = decimal_text(width.units, width.places);
            read.stocks.push_back({{width, text, "--stock", 0}, {}, {}, "", "--stock " + text});
        }
        read.sizes = sizes_.take();
        return read;
    }

    [[nodiscard]] std::string here() const { return lines_.at(lines_.line_number()); }

    line_reader lines_;
    const std::string& name_;
    const order_options& options_;
    std::string line_;
    char separator_ = 0;
    std::vector<column> columns_;
    size_list sizes_;
};

} // namespace

order read_csv(byte_source source, const std::string& name, const order_options& options)
{
    csv_parser parser(std::move(source), name, options);
    return parser.parse();
}

} // namespace optimum::reading
