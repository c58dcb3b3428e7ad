// Measures the pricing methods against each other on orders of the benchmark classes, at the
// duals a column generation meets and at duals of the shapes that are hardest on each method.
// Built on request only:
//
//     cmake --build build --target pricing_bench
//     build/bench/pricing_bench [repetitions [methods [class]]]
//     build/bench/pricing_bench large
//
// For each class and shape of duals it prints each method's time over the same calls as a ratio
// to the dynamic programme's, and checks that every method found the same worth.
#include "solve/pricing.hpp"

#include <glpk.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using optimum::knapsack_pricer;
using optimum::pricing_method;

struct order {
    int roll_width = 0;
    std::vector<int> widths;
    std::vector<int> demands;
};

struct roll_class {
    const char* name;
    int roll_width;
    int narrowest;
    int widest;
    int pieces;
};

struct call {
    std::vector<double> y;
    std::vector<int> bounds;
};

order random_order(const roll_class& c, std::mt19937& random)
{
    std::map<int, int> count;
    std::uniform_int_distribution<int> width(c.narrowest, c.widest);
    for (int n = 0; n < c.pieces; ++n) {
        ++count[width(random)];
    }
    order o;
    o.roll_width = c.roll_width;
    for (const auto& [w, d] : count) {
        o.widths.push_back(w);
        o.demands.push_back(d);
    }
    return o;
}

// The duals of every pass of a column generation on the order.
std::vector<call> master_duals(const order& o)
{
    const int m = static_cast<int>(o.widths.size());
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, GLP_MIN);
    glp_add_rows(lp, m);
    for (int i = 0; i < m; ++i) {
        glp_set_row_bnds(lp, i + 1, GLP_LO, o.demands[static_cast<std::size_t>(i)], 0.0);
    }
    const auto add = [&](const optimum::pattern& a) {
        std::vector<int> rows{0};
        std::vector<double> counts{0.0};
        for (int i = 0; i < m; ++i) {
            if (a[static_cast<std::size_t>(i)] != 0) {
                rows.push_back(i + 1);
                counts.push_back(a[static_cast<std::size_t>(i)]);
            }
        }
        const int col = glp_add_cols(lp, 1);
        glp_set_col_bnds(lp, col, GLP_LO, 0.0, 0.0);
        glp_set_obj_coef(lp, col, 1.0);
        glp_set_mat_col(lp, col, static_cast<int>(rows.size() - 1), rows.data(), counts.data());
    };
    for (int i = 0; i < m; ++i) {
        optimum::pattern a(static_cast<std::size_t>(m), 0);
        const auto s = static_cast<std::size_t>(i);
        a[s] = std::min(o.demands[s], o.roll_width / o.widths[s]);
        add(a);
    }
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    knapsack_pricer pricer(o.roll_width, o.widths);
    std::vector<call> calls;
    for (int pass = 0; pass < 3000; ++pass) {
        if (glp_simplex(lp, &parm) != 0) {
            std::fprintf(stderr, "simplex failed\n");
            std::exit(1);
        }
        call c;
        for (int i = 0; i < m; ++i) {
            c.y.push_back(std::max(0.0, glp_get_row_dual(lp, i + 1)));
        }
        c.bounds = o.demands;
        const optimum::priced_pattern best = pricer.best(c.y, c.bounds);
        calls.push_back(c);
        if (best.value <= 1.0 + 1e-9) {
            break;
        }
        add(best.a);
    }
    glp_delete_prob(lp);
    return calls;
}

call shaped_duals(const order& o, int shape, std::mt19937& random)
{
    call c;
    c.bounds = o.demands;
    std::uniform_real_distribution<double> noise(0.9, 1.1);
    for (const int w : o.widths) {
        const double share = static_cast<double>(w) / o.roll_width;
        switch (shape) {
        case 0: c.y.push_back(share); break;                            // every full roll ties
        case 1: c.y.push_back(share * noise(random)); break;            // master-like
        default: c.y.push_back(std::round(share * 20.0) / 20.0); break; // many ties
        }
    }
    return c;
}

struct timing {
    double seconds = 0.0;
    std::vector<double> values;
};

timing run(const order& o, const std::vector<call>& calls, pricing_method method, int repetitions)
{
    timing best{1e300, {}};
    for (int r = 0; r < repetitions; ++r) {
        knapsack_pricer pricer(o.roll_width, o.widths, method);
        std::vector<double> values;
        values.reserve(calls.size());
        const auto start = std::chrono::steady_clock::now();
        for (const call& c : calls) {
            values.push_back(pricer.best(c.y, c.bounds).value);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best.seconds) {
            best = {took.count(), values};
        }
    }
    return best;
}

// The largest orders the solver takes: one call each, its peak memory after it.
void large_orders()
{
    struct large_case {
        const char* name;
        int sizes;
        int narrowest;
        int widest;
        pricing_method method;
        bool hard = false; // duals exactly w/W on widths that are multiples of 3: no full roll
    };
    const std::vector<large_case> cases = {
        {"m=10000 w 1000..300000, automatic", 10'000, 1000, 300'000, pricing_method::automatic},
        {"m=10000 w 100000..500000, automatic", 10'000, 100'000, 500'000,
         pricing_method::automatic},
        {"m=400 w 1000..300000, capacity programme", 400, 1000, 300'000,
         pricing_method::dynamic_programme},
        {"m=10000 w 1000..300000, no full roll, automatic", 10'000, 1000, 300'000,
         pricing_method::automatic, true},
    };
    std::mt19937 random(99);
    for (const large_case& c : cases) {
        order o;
        o.roll_width = 1'000'000;
        call k;
        for (int i = 0; i < c.sizes; ++i) {
            int w = std::uniform_int_distribution<int>(c.narrowest, c.widest)(random);
            w -= c.hard ? w % 3 : 0;
            o.widths.push_back(w);
            k.y.push_back(
                static_cast<double>(w) / o.roll_width *
                (c.hard ? 1.0 : std::uniform_real_distribution<double>(0.9, 1.1)(random)));
            k.bounds.push_back(std::uniform_int_distribution<int>(1, 3)(random));
        }
        knapsack_pricer pricer(o.roll_width, o.widths, c.method);
        const auto start = std::chrono::steady_clock::now();
        const optimum::priced_pattern best = pricer.best(k.y, k.bounds);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("W=1000000 %-48s worth %.12f, peak resident %ld MiB, %.1f s\n", c.name,
                    best.value, usage.ru_maxrss / 1024, took.count());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "large") {
        large_orders();
        return 0;
    }
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::vector<roll_class> classes = {
        {"W=150 w 1..100 n=500", 150, 1, 100, 500},
        {"W=150 w 20..100 n=500", 150, 20, 100, 500},
        {"W=150 w 30..100 n=500", 150, 30, 100, 500},
        {"W=1000 w 150..200 n=500", 1000, 150, 200, 500},
        {"triplets W=1000 w 251..499 n=501", 1000, 251, 499, 501},
        {"wide W=100000 w 20000..35000 n=200", 100'000, 20'000, 35'000, 200},
    };
    std::vector<std::pair<pricing_method, const char*>> methods = {
        {pricing_method::dynamic_programme, "dp"},
        {pricing_method::branch_and_bound, "bnb"},
        {pricing_method::automatic, "auto"},
        {pricing_method::halving_programme, "halving"},
        {pricing_method::pareto_programme, "pareto"},
    };
    if (argc > 2) { // the programme and the methods named
        std::erase_if(methods, [&](const auto& m) {
            return m.first != pricing_method::dynamic_programme &&
                   std::string(argv[2]).find(m.second) == std::string::npos;
        });
    }
    const std::array<const char*, 4> shapes{"master passes", "y = w/W", "w/W * noise",
                                            "w/W on a grid"};
    std::printf("%-36s %-14s %6s %5s", "class", "duals", "calls", "m");
    for (const auto& [method, name] : methods) {
        std::printf(" %8s", name);
    }
    std::printf("   (time / dp's time)\n");
    std::mt19937 random(12345);
    for (const roll_class& c : classes) {
        if (argc > 3 && std::string(c.name).find(argv[3]) == std::string::npos) {
            continue;
        }
        std::vector<order> orders;
        const int count = c.roll_width > 10'000 ? 1 : 3;
        orders.reserve(static_cast<std::size_t>(count));
        for (int n = 0; n < count; ++n) {
            orders.push_back(random_order(c, random));
        }
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<double> seconds(methods.size(), 0.0);
            std::size_t calls = 0;
            std::size_t sizes = 0;
            for (const order& o : orders) {
                std::vector<call> cs;
                if (shape == 0) {
                    cs = master_duals(o);
                } else {
                    for (int k = 0; k < 20; ++k) {
                        cs.push_back(shaped_duals(o, shape - 1, random));
                    }
                }
                calls += cs.size();
                sizes += o.widths.size();
                std::vector<double> reference;
                for (std::size_t k = 0; k < methods.size(); ++k) {
                    const timing t = run(o, cs, methods[k].first, repetitions);
                    seconds[k] += t.seconds;
                    if (k == 0) {
                        reference = t.values;
                    }
                    for (std::size_t j = 0; j < cs.size(); ++j) {
                        if (std::abs(t.values[j] - reference[j]) > 1e-9) {
                            std::printf("MISMATCH %s %s call %zu: %.17g vs %.17g\n", c.name,
                                        methods[k].second, j, t.values[j], reference[j]);
                        }
                    }
                }
            }
            std::printf("%-36s %-14s %6zu %5zu", c.name, shapes[static_cast<std::size_t>(shape)],
                        calls, sizes / orders.size());
            for (std::size_t k = 0; k < methods.size(); ++k) {
                std::printf(" %8.3f", seconds[k] / seconds[0]);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}
