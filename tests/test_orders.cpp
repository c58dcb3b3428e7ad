#include "test_orders.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <utility>

namespace {

std::vector<std::vector<long long>> number_lines(const std::string& text)
{
    std::vector<std::vector<long long>> lines;
    std::istringstream in{text};
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields{line}; // CR and tab are white space to >>
        std::vector<long long> numbers;
        for (long long n = 0; fields >> n;) {
            numbers.push_back(n);
        }
        if (!numbers.empty()) {
            lines.push_back(std::move(numbers));
        }
    }
    return lines;
}

} // namespace

const std::vector<test_size> textbook_sizes{{45, 97}, {36, 610}, {31, 395}, {14, 211}};

test_order parse_order(const std::string& text)
{
    const std::vector<std::vector<long long>> lines = number_lines(text);
    test_order o;
    if (lines.size() < 3) {
        ADD_FAILURE() << "not an order: " << text;
        return o;
    }
    o.roll_width = static_cast<int>(lines[1][0]);
    std::map<long long, std::size_t> index;
    for (std::size_t n = 2; n < lines.size(); ++n) {
        const long long width = lines[n][0];
        const long long demand = lines[n].size() > 1 ? lines[n][1] : 1;
        const auto [slot, is_new] = index.try_emplace(width, o.sizes.size());
        if (is_new) {
            o.sizes.push_back({static_cast<int>(width), 0});
        }
        o.sizes[slot->second].demand += demand;
    }
    return o;
}

std::string cutting_stock(int roll_width, const std::vector<test_size>& sizes)
{
    std::string text = std::to_string(sizes.size()) + "\n" + std::to_string(roll_width) + "\n";
    for (const test_size& s : sizes) {
        text += std::to_string(s.width) + " " + std::to_string(s.demand) + "\n";
    }
    return text;
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out{path, std::ios::binary};
    out << text;
    EXPECT_TRUE(out.flush()) << path;
}

std::string wide_order()
{
    std::mt19937 random{4357}; // its sequence is fixed by the standard; the modulo is too
    std::string text = "240\n100000\n";
    for (int n = 0; n < 240; ++n) {
        text += std::to_string(20000 + (random() % 15001)) + "\n";
    }
    return text;
}
