// The pipeline from an order file to its outputs.
#include "run/pipeline.hpp"

#include "model/model.hpp"
#include "plan/output_file.hpp"
#include "plan/plan_export.hpp"
#include "plan/report.hpp"
#include "textbook/textbook.hpp"

#include "glpk_support.hpp"

#include <algorithm>
#include <cerrno> // program_invocation_short_name
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace optimum {

namespace {

// What `print` writes to a stream, as a string. The report's printers write to a stream, as the
// program's do; the pipeline hands their text on whole.
template <typename Print> std::string printed(Print print)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    if (stream == nullptr) {
        throw std::bad_alloc{};
    }
    struct release {
        char** buffer;
        void operator()(std::FILE* f) const
        {
            std::fclose(f);
            std::free(*buffer); // NOLINT(cppcoreguidelines-no-malloc): open_memstream's buffer
        }
    };
    const std::unique_ptr<std::FILE, release> owner{stream, release{&buffer}};
    print(stream);
    if (std::fflush(stream) != 0) {
        throw std::bad_alloc{};
    }
    return {buffer, size};
}

} // namespace

std::optional<double> parse_seconds(std::string_view t)
{
    bool digit = false;
    bool point = false;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit || t.size() > 32) {
        return std::nullopt;
    }
    const double seconds = std::strtod(std::string{t}.c_str(), nullptr);
    if (!std::isfinite(seconds) || seconds > 1e9) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<report_format> report_format_of(std::string_view name)
{
    if (name == "text") {
        return report_format::text;
    }
    if (name == "json") {
        return report_format::json;
    }
    if (name == "csv") {
        return report_format::csv;
    }
    return std::nullopt;
}

namespace {

// The setup cost in the model's cost: the text formats' cost is the rolls, the model's cost
// 1 a roll; the others' is in units of 10^-cost_places, the model's in cost_unit of them.
double setup_in_model(const order& o, const model& m, decimal setup)
{
    const double cost = static_cast<double>(setup.units) / std::pow(10.0, setup.places);
    if (o.in_rolls()) {
        return cost;
    }
    return cost * std::pow(10.0, o.cost_places) / static_cast<double>(m.cost_unit);
}

} // namespace

job_result run_job(const job& j)
{
    const order o = read_order_file(j.order_path, j.reading);
    std::optional<output_file> picture;
    if (j.drawing) {
        picture.emplace(*j.drawing);
        if (const std::optional<std::string> why = picture->unwritable()) {
            throw output_error{"cannot write " + picture->path() + ": " + *why};
        }
    }
    if (j.before_solve) {
        j.before_solve();
    }
    job_result result;
    const model m = to_model(o);
    solve_options solving = j.solving;
    if (o.setup_cost) {
        solving.setup_cost = setup_in_model(o, m, *o.setup_cost);
    }
    {
        // Released once the solve's problems are, before anything is written.
        const glpk_environment environment;
        const glpk_errors_to_stderr errors{program_invocation_short_name};
        if (j.watch_progress) {
            solving.report_progress = [&](const progress& p) {
                if (j.solving.report_progress) {
                    j.solving.report_progress(p);
                }
                j.watch_progress(p, o, m);
            };
        }
        result.solved = solve(m, solving);
    }
    const solution& s = result.solved;
    result.plan = plan_in_order(o, m, s, j.order_path == "-" ? "standard input" : j.order_path);
    if (picture) {
        const std::optional<std::string> why = picture->write(
            [&](const byte_sink& sink) { draw_plan(result.plan, j.drawing_format, sink); });
        if (why) {
            throw output_error{"cannot write " + picture->path() + ": " + *why};
        }
    }
    switch (j.format) {
    case report_format::text:
        result.report = printed([&](std::FILE* out) {
            if (j.solving.record_passes) {
                print_passes(out, s, result.plan, cost_unit_in_order(o, m));
            }
            if (o.plain()) {
                print_report(out, result.plan, s);
            } else {
                print_order_report(out, result.plan);
            }
        });
        break;
    case report_format::json: result.report = plan_json(result.plan); break;
    case report_format::csv: result.report = plan_csv(result.plan); break;
    }
    return result;
}

std::string textbook_report()
{
    // Declared before the problems, which live inside the two calls, so that the library is
    // released after them.
    const glpk_environment environment;
    const glpk_errors_to_stderr errors{program_invocation_short_name};
    const textbook::exact_run_result run = textbook::exact_run();
    const textbook::all_patterns_result all = textbook::over_all_patterns();
    return printed([&](std::FILE* out) { textbook::print_textbook(out, run, all); });
}

} // namespace optimum
