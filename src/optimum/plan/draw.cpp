// The drawing is laid out once, in points, with text measured by cairo itself; then each page is
// drawn from that layout onto the format's surface. Everything is drawn in the order's own
// widths times one scale, the same for every bar, so that a bar's pieces and waste can be
// measured against the roll.
#include "plan/draw.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace optimum {

namespace {

// A4 landscape, what a shop's printer takes, in points; SVG and PNG use its width too.
constexpr double page_width = 841.89;
constexpr double page_height = 595.28;
constexpr double margin = 28.0; // about a centimetre
constexpr double content_width = page_width - (2 * margin);
constexpr double png_scale = 1.5;          // pixels a point: 9-point text stays readable
constexpr double png_max_pixels = 32767.0; // the most cairo's images hold in either direction

constexpr double title_height = 64.0;  // the name and two lines of numbers
constexpr double header_height = 18.0; // a later page's first line
constexpr double legend_height = 15.0; // one row of the legend
constexpr double legend_after = 10.0;  // room between the legend and the first bar
constexpr double swatch = 10.0;        // a legend entry's square of colour
constexpr double bar_height = 20.0;    // a roll
constexpr double bar_step = 27.0;      // a roll and the room below it
constexpr double label_gap = 6.0;      // between a bar and its labels
constexpr double piece_padding = 4.0;  // room a piece's label needs beside its text
constexpr double hatch_spacing = 5.0;  // between the waste's hatch lines

struct colour {
    double r;
    double g;
    double b;
};

// A colour given as its 8-bit channels, 0xRRGGBB.
constexpr colour rgb(std::uint32_t hex)
{
    return {static_cast<double>((hex >> 16U) & 0xFFU) / 255.0,
            static_cast<double>((hex >> 8U) & 0xFFU) / 255.0,
            static_cast<double>(hex & 0xFFU) / 255.0};
}

constexpr colour black = rgb(0x000000);
constexpr colour white = rgb(0xFFFFFF);
constexpr colour dim = rgb(0x595959);        // secondary text
constexpr colour piece_edge = rgb(0x404040); // between pieces
constexpr colour waste_fill = rgb(0xE6E6E6); // grey: no size is grey
constexpr colour waste_hatch = rgb(0x999999);

// Twelve light colours that black text reads on and that tell apart from each other and from
// the waste's grey; more sizes take them again, and the label on the piece tells those apart.
constexpr std::array<colour, 12> palette{
    rgb(0x8DD3C7), // teal
    rgb(0xFFFFB3), // pale yellow
    rgb(0xBEBADA), // lavender
    rgb(0xFB8072), // salmon
    rgb(0x80B1D3), // blue
    rgb(0xFDB462), // orange
    rgb(0xB3DE69), // green
    rgb(0xFCCDE5), // pink
    rgb(0xBC80BD), // purple
    rgb(0xCCEBC5), // mint
    rgb(0xFFED6F), // yellow
    rgb(0xE5C494), // tan
};

colour colour_of(int size)
{
    return palette[static_cast<std::size_t>(size) % palette.size()];
}

enum class font : std::uint8_t { title, text, small, bold_label, label, piece };

struct font_style {
    double size;
    bool bold;
};

font_style style_of(font f)
{
    switch (f) {
    case font::title: return {14.0, true};
    case font::text: return {10.0, false};
    case font::small: return {9.0, false};
    case font::bold_label: return {10.0, true};
    case font::label: return {9.0, false};
    case font::piece: return {8.0, false};
    }
    return {10.0, false};
}

// The owners of cairo's objects.
struct surface_release {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using surface_ptr = std::unique_ptr<cairo_surface_t, surface_release>;

struct context_release {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using context_ptr = std::unique_ptr<cairo_t, context_release>;

struct font_options_release {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using font_options_ptr = std::unique_ptr<cairo_font_options_t, font_options_release>;

// Once every surface and context of a drawing is gone, cairo's and fontconfig's caches of fonts
// are released too: the process keeps nothing of a drawing, and a later one loads them anew.
class static_data_release {
public:
    static_data_release() = default;
    static_data_release(const static_data_release&) = delete;
    static_data_release& operator=(const static_data_release&) = delete;
    static_data_release(static_data_release&&) = delete;
    static_data_release& operator=(static_data_release&&) = delete;
    ~static_data_release()
    {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

void check(cairo_status_t status)
{
    if (status != CAIRO_STATUS_SUCCESS) {
        throw drawing_error{cairo_status_to_string(status)};
    }
}

// The text with every byte that does not begin or continue a well-formed UTF-8 sequence replaced
// by U+FFFD: cairo refuses to draw anything else, and a file name may hold any bytes.
std::string valid_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c < 0x80) {
            length = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;  // no overlong form
            high = c == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        }
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const unsigned char next = byte(i + k);
            whole = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (whole) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\uFFFD";
            ++i;
        }
    }
    return out;
}

// Text in a context, measured and drawn alike in every format: metrics unhinted, so that a
// label's width does not depend on the surface it is measured on.
class pen {
public:
    explicit pen(cairo_t* cr) : cr_{cr}, options_{cairo_font_options_create()}
    {
        cairo_font_options_set_hint_metrics(options_.get(), CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr_, options_.get());
    }

    [[nodiscard]] cairo_t* context() const { return cr_; }

    void use(font f) const
    {
        const font_style s = style_of(f);
        cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, s.size);
    }

    [[nodiscard]] double width(font f, const std::string& text) const
    {
        use(f);
        cairo_text_extents_t e{};
        cairo_text_extents(cr_, text.c_str(), &e);
        return e.x_advance;
    }

    // Draws text whose start, or end with `from_end`, is at x, on the baseline y.
    void show(font f, double x, double y, const std::string& text, colour c,
              bool from_end = false) const
    {
        const double start = from_end ? x - width(f, text) : x;
        use(f);
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
        cairo_move_to(cr_, start, y);
        cairo_show_text(cr_, text.c_str());
    }

private:
    cairo_t* cr_;
    font_options_ptr options_;
};

// Where a text is too wide for its room, which end of it gives way to "…".
enum class keep : std::uint8_t { start, end };

// The text, valid UTF-8, shortened by whole characters until it fits `room`: a file name keeps its
// end, where its own name is; other text keeps its start.
std::string fitted(const pen& pen, font f, const std::string& text, double room, keep kept)
{
    if (pen.width(f, text) <= room) {
        return text;
    }
    constexpr std::string_view ellipsis = "\u2026";
    // Where each character begins; the most of them kept that still fit, found by halving.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
            starts.push_back(i);
        }
    }
    const auto shown = [&](std::size_t characters) {
        std::string out{kept == keep::start ? "" : ellipsis};
        if (characters > 0) {
            out += kept == keep::start ? text.substr(0, starts[characters])
                                       : text.substr(starts[starts.size() - characters]);
        }
        if (kept == keep::start) {
            out += ellipsis;
        }
        return out;
    };
    std::size_t fits = 0;
    std::size_t too_many = starts.size(); // the whole text does not fit
    while (too_many - fits > 1) {
        const std::size_t mid = fits + ((too_many - fits) / 2);
        (pen.width(f, shown(mid)) <= room ? fits : too_many) = mid;
    }
    return shown(fits);
}

std::string percent(double value)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f%%", value);
    return text.data();
}

// A stretch of the page that no page break splits.
enum class block_kind : std::uint8_t { title, no_plan, legend_row, legend_end, bar };

struct block {
    block_kind kind;
    std::size_t index; // the legend's row, or the pattern
    double height;
};

struct page {
    std::size_t begin; // into layout::blocks
    std::size_t end;
};

struct layout {
    std::array<std::string, 3> title; // the name, the plan's numbers, the order's
    std::vector<std::string> legend;  // one entry per size
    double legend_width = 0.0;        // of one entry, room after it included
    std::size_t legend_columns = 1;
    std::vector<std::string> counts; // "×198", one per pattern
    std::vector<std::string> notes;  // "waste 2 · 98.0% used", one per pattern
    double bars_left = 0.0;          // where every bar starts
    double scale = 0.0;              // points per unit of the order's widths
    std::vector<block> blocks;
    std::vector<page> pages;
    double height = 0.0; // of the one page of SVG and PNG
};

// The stocks' widths as a phrase: "rolls 100 wide", or "rolls 100 ×40, 150 ×3" for several.
std::string stocks_text(const order_plan& p)
{
    if (p.stocks.size() == 1) {
        return "rolls " + p.stocks.front().width + " wide";
    }
    std::string text = "rolls";
    const char* separator = " ";
    for (const plan_stock& s : p.stocks) {
        text += separator + s.width + (s.name.empty() ? "" : " " + s.name) + " \u00d7" +
                std::to_string(s.rolls);
        separator = ", ";
    }
    return text;
}

bool costs_are_rolls(const order_plan& p)
{
    return std::ranges::all_of(p.stocks, [](const plan_stock& s) { return s.cost == "1"; });
}

std::vector<block> blocks_of(const order_plan& p, const layout& l)
{
    std::vector<block> blocks;
    blocks.push_back({block_kind::title, 0, title_height});
    const std::size_t rows = (p.sizes.size() + l.legend_columns - 1) / l.legend_columns;
    for (std::size_t r = 0; r < rows; ++r) {
        blocks.push_back({block_kind::legend_row, r, legend_height});
    }
    blocks.push_back({block_kind::legend_end, 0, legend_after});
    if (!p.has_plan) {
        blocks.push_back({block_kind::no_plan, 0, bar_step});
    }
    for (std::size_t i = 0; i < p.patterns.size(); ++i) {
        blocks.push_back({block_kind::bar, i, bar_step});
    }
    return blocks;
}

layout lay_out(const order_plan& p, const pen& measure, bool paged)
{
    layout l;
    // The name leaves room for "page 1 of N" beside it.
    // A job's name comes first, the file's after it, and the job's is what a cut title keeps;
    // a file's name alone keeps its end, where the file is told from its neighbours.
    l.title[0] = fitted(measure, font::title,
                        valid_utf8(p.job.empty() ? p.name : p.job + " \u00b7 " + p.name),
                        content_width - 100.0, p.job.empty() ? keep::end : keep::start);
    std::string result = p.has_plan ? std::to_string(p.whole_rolls) + " rolls" : "no plan";
    if (p.has_plan && !costs_are_rolls(p)) {
        result = "cost " + p.cost + " \u00b7 " + result;
    }
    l.title[1] = fitted(measure, font::text,
                        valid_utf8(result + " \u00b7 lower bound " + p.lower_bound + " \u00b7 " +
                                   p.status + ", " + p.ended),
                        content_width, keep::start);
    std::string order =
        (p.relaxation_reached ? "relaxation " + p.relaxation
                              : "relaxation not reached (at most " + p.relaxation + ")") +
        " \u00b7 waste " + p.total_waste + " (" + percent(p.waste_percent) + ") \u00b7 " +
        stocks_text(p);
    if (!p.unit.empty()) {
        order += " \u00b7 widths in " + p.unit;
    }
    if (p.kerf != "0") {
        order += " \u00b7 kerf " + p.kerf;
    }
    if (p.trim != "0") {
        order += " \u00b7 trim " + p.trim;
    }
    l.title[2] = fitted(measure, font::text, valid_utf8(order), content_width, keep::start);

    double widest_entry = 0.0;
    for (const plan_size& s : p.sizes) {
        // A name too long for one line of the page gives way; the width and the counts do not.
        const std::string counts =
            ": made " + std::to_string(s.made) + ", ordered " + std::to_string(s.ordered);
        std::string entry = valid_utf8(s.width);
        if (!s.name.empty()) {
            entry += ' ';
            const double room = content_width - swatch - 4.0 - measure.width(font::small, entry) -
                                measure.width(font::small, counts);
            entry += fitted(measure, font::small, valid_utf8(s.name), room, keep::start);
        }
        l.legend.push_back(entry + counts);
        widest_entry = std::max(widest_entry, measure.width(font::small, l.legend.back()));
    }
    l.legend_width = swatch + 4.0 + widest_entry + 16.0;
    l.legend_columns = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::floor(content_width / l.legend_width)));

    double widest_count = 0.0;
    double widest_note = 0.0;
    for (const plan_pattern& pattern : p.patterns) {
        l.counts.push_back("\u00d7" + std::to_string(pattern.rolls));
        std::string note =
            "waste " + pattern.waste + " \u00b7 " + percent(pattern.used_percent) + " used";
        if (p.stocks.size() > 1) {
            const plan_stock& s = p.stocks[static_cast<std::size_t>(pattern.stock)];
            std::string roll = "roll " + s.width;
            if (!s.name.empty()) {
                roll += " " + s.name;
            }
            note.insert(0, roll + " \u00b7 ");
        }
        l.notes.push_back(
            fitted(measure, font::label, valid_utf8(note), content_width / 4, keep::start));
        widest_count = std::max(widest_count, measure.width(font::bold_label, l.counts.back()));
        widest_note = std::max(widest_note, measure.width(font::label, l.notes.back()));
    }
    l.bars_left = margin + widest_count + label_gap;
    double widest_stock = 0.0;
    for (const plan_stock& s : p.stocks) {
        widest_stock = std::max(widest_stock, s.width_value);
    }
    const double room = content_width - widest_count - (2 * label_gap) - widest_note;
    l.scale = widest_stock > 0.0 ? std::max(room, content_width / 4) / widest_stock : 0.0;

    l.blocks = blocks_of(p, l);
    if (!paged) {
        l.pages.push_back({0, l.blocks.size()});
        l.height = 2 * margin;
        for (const block& b : l.blocks) {
            l.height += b.height;
        }
        return l;
    }
    // The title opens the first page; every later one opens with a header line.
    double room_left = page_height - (2 * margin);
    std::size_t begin = 0;
    for (std::size_t i = 0; i < l.blocks.size(); ++i) {
        if (l.blocks[i].height > room_left && i > begin) {
            l.pages.push_back({begin, i});
            begin = i;
            room_left = page_height - (2 * margin) - header_height;
        }
        room_left -= l.blocks[i].height;
    }
    l.pages.push_back({begin, l.blocks.size()});
    return l;
}

// A roll of pattern i, its top at y: the pieces along it, the waste after them hatched, the
// roll's outline over both, and its labels either side.
void draw_bar(const pen& pen, const order_plan& p, const layout& l, std::size_t i, double y)
{
    cairo_t* cr = pen.context();
    const plan_pattern& pattern = p.patterns[i];
    const double left = l.bars_left;
    const double length = p.stocks[static_cast<std::size_t>(pattern.stock)].width_value * l.scale;
    double used_to = 0.0;
    cairo_set_line_width(cr, 0.5);
    for (const plan_cut& cut : pattern.cuts) {
        const double x = left + (cut.start_value * l.scale);
        const double w = (cut.end_value - cut.start_value) * l.scale;
        const colour c = colour_of(cut.size);
        cairo_rectangle(cr, x, y, w, bar_height);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, piece_edge.r, piece_edge.g, piece_edge.b);
        cairo_stroke(cr);
        const std::string& label = p.sizes[static_cast<std::size_t>(cut.size)].width;
        const double label_width = pen.width(font::piece, label);
        if (label_width + piece_padding <= w) {
            pen.show(font::piece, x + ((w - label_width) / 2), y + 13.0, valid_utf8(label), black);
        }
        used_to = std::max(used_to, cut.end_value * l.scale);
    }
    if (length - used_to > 0.0) {
        const double x = left + used_to;
        const double w = length - used_to;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, bar_height);
        cairo_clip_preserve(cr);
        cairo_set_source_rgb(cr, waste_fill.r, waste_fill.g, waste_fill.b);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, waste_hatch.r, waste_hatch.g, waste_hatch.b);
        cairo_set_line_width(cr, 0.75);
        // Lines at 45 degrees, from the one that ends at the region's start to past its end.
        const auto lines = static_cast<int>(std::ceil((w + bar_height) / hatch_spacing));
        for (int n = 0; n < lines; ++n) {
            const double h = x - bar_height + (n * hatch_spacing);
            cairo_move_to(cr, h, y + bar_height);
            cairo_line_to(cr, h + bar_height, y);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_rectangle(cr, left, y, length, bar_height);
    cairo_set_source_rgb(cr, black.r, black.g, black.b);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    pen.show(font::bold_label, left - label_gap, y + 14.0, l.counts[i], black, true);
    pen.show(font::label, left + length + label_gap, y + 13.5, l.notes[i], dim);
}

void draw_block(const pen& pen, const order_plan& p, const layout& l, const block& b, double y)
{
    cairo_t* cr = pen.context();
    switch (b.kind) {
    case block_kind::title:
        pen.show(font::title, margin, y + 15.0, l.title[0], black);
        pen.show(font::text, margin, y + 34.0, l.title[1], black);
        pen.show(font::text, margin, y + 50.0, l.title[2], dim);
        break;
    case block_kind::no_plan:
        pen.show(font::text, margin, y + 14.0, "No plan was found.", black);
        break;
    case block_kind::legend_row:
        for (std::size_t c = 0; c < l.legend_columns; ++c) {
            const std::size_t size = (b.index * l.legend_columns) + c;
            if (size >= l.legend.size()) {
                break;
            }
            const double x = margin + (static_cast<double>(c) * l.legend_width);
            const colour fill = colour_of(static_cast<int>(size));
            cairo_rectangle(cr, x, y + 1.0, swatch, swatch);
            cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, piece_edge.r, piece_edge.g, piece_edge.b);
            cairo_set_line_width(cr, 0.5);
            cairo_stroke(cr);
            pen.show(font::small, x + swatch + 4.0, y + 9.5, l.legend[size], black);
        }
        break;
    case block_kind::legend_end: break;
    case block_kind::bar: draw_bar(pen, p, l, b.index, y); break;
    }
}

// Page n of the layout, on a white ground.
void draw_page(cairo_t* cr, const order_plan& p, const layout& l, std::size_t n)
{
    const pen pen{cr};
    cairo_set_source_rgb(cr, white.r, white.g, white.b);
    cairo_paint(cr);
    double y = margin;
    const std::string page_number =
        "page " + std::to_string(n + 1) + " of " + std::to_string(l.pages.size());
    if (n > 0) {
        pen.show(font::small, margin, y + 10.0, l.title[0] + " \u00b7 " + page_number, dim);
        y += header_height;
    } else if (l.pages.size() > 1) {
        pen.show(font::small, page_width - margin, y + 10.0, page_number, dim, true);
    }
    for (std::size_t i = l.pages[n].begin; i < l.pages[n].end; ++i) {
        draw_block(pen, p, l, l.blocks[i], y);
        y += l.blocks[i].height;
    }
}

// What cairo's write callback hands the bytes to. A refusal is remembered as well as returned:
// cairo does not pass every failed write of a PDF's compressed streams on to the surface.
struct sink_closure {
    const picture_sink* sink;
    bool refused = false;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length)
{
    auto* to = static_cast<sink_closure*>(closure);
    bool taken = false;
    try {
        // cairo hands bytes as unsigned char; the sink takes them as the chars of a file.
        taken = (*to->sink)(std::string_view{reinterpret_cast<const char*>(data), length});
    } catch (...) { // nothing may be thrown through cairo's C frames
        taken = false;
    }
    to->refused = to->refused || !taken;
    return taken ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

layout measured_layout(const order_plan& p, bool paged)
{
    const surface_ptr surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)};
    const context_ptr cr{cairo_create(surface.get())};
    check(cairo_status(cr.get()));
    const pen measure{cr.get()};
    layout l = lay_out(p, measure, paged);
    check(cairo_status(cr.get()));
    return l;
}

// Every page of the layout; a surface of one page has it emitted when it is finished.
void draw_pages(cairo_surface_t* surface, const order_plan& p, const layout& l)
{
    const context_ptr cr{cairo_create(surface)};
    for (std::size_t n = 0; n < l.pages.size(); ++n) {
        draw_page(cr.get(), p, l, n);
        if (l.pages.size() > 1) {
            cairo_show_page(cr.get());
        }
    }
    check(cairo_status(cr.get()));
}

} // namespace

std::optional<picture_format> picture_format_of(std::string_view file_name)
{
    const std::size_t dot = file_name.rfind('.');
    const std::size_t slash = file_name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string extension{file_name.substr(dot + 1)};
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == "svg") {
        return picture_format::svg;
    }
    if (extension == "pdf") {
        return picture_format::pdf;
    }
    if (extension == "png") {
        return picture_format::png;
    }
    return std::nullopt;
}

void draw_plan(const order_plan& p, picture_format f, const picture_sink& sink)
{
    const static_data_release release;
    sink_closure to{&sink};
    void* closure = &to;
    const layout l = measured_layout(p, f == picture_format::pdf);
    switch (f) {
    case picture_format::svg: {
        const surface_ptr surface{
            cairo_svg_surface_create_for_stream(write_to_sink, closure, page_width, l.height)};
        check(cairo_surface_status(surface.get()));
        // The drawing's sizes in points, as on the PDF's pages: cairo 1.16 (Debian 12) writes
        // them so by itself, 1.18 (Debian 13) without a unit, which a renderer takes for pixels,
        // three quarters of the size.
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
        draw_pages(surface.get(), p, l);
        cairo_surface_finish(surface.get());
        check(cairo_surface_status(surface.get()));
        break;
    }
    case picture_format::pdf: {
        const surface_ptr surface{
            cairo_pdf_surface_create_for_stream(write_to_sink, closure, page_width, page_height)};
        check(cairo_surface_status(surface.get()));
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, l.title[0].c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                       "perfect_rolls_optimum");
        draw_pages(surface.get(), p, l);
        cairo_surface_finish(surface.get());
        check(cairo_surface_status(surface.get()));
        break;
    }
    case picture_format::png: {
        const double scale = std::min(png_scale, png_max_pixels / std::max(page_width, l.height));
        const surface_ptr surface{cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(page_width * scale)),
            static_cast<int>(std::ceil(l.height * scale)))};
        check(cairo_surface_status(surface.get()));
        cairo_surface_set_device_scale(surface.get(), scale, scale);
        draw_pages(surface.get(), p, l);
        cairo_surface_flush(surface.get());
        check(cairo_surface_write_to_png_stream(surface.get(), write_to_sink, closure));
        break;
    }
    }
    if (to.refused) {
        check(CAIRO_STATUS_WRITE_ERROR);
    }
}

} // namespace optimum
