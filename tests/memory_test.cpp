// Every problem object the program creates is deleted. The library frees whatever it still holds
// when its environment ends, so a problem never deleted is invisible to valgrind; GLPK's own count
// of the memory blocks in use is not.
#include "perfect_rolls.hpp"
#include "textbook/textbook.hpp"

#include <dlfcn.h>
#include <glpk.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

int blocks_in_use()
{
    int count = 0;
    int cpeak = 0;
    size_t total = 0;
    size_t tpeak = 0;
    glp_mem_usage(&count, &cpeak, &total, &tpeak);
    return count;
}

// The blocks still in use when the program last released the environment.
std::optional<int> blocks_at_free_env;

} // namespace

// Stands in for the library's glp_free_env in this test program, so that the count can be read
// just before the environment, and with it the count, goes away.
extern "C" int glp_free_env(void)
{
    blocks_at_free_env = blocks_in_use();
    using free_env_fn = int();
    // dlsym hands back the library's function as a void*.
    auto* const real = reinterpret_cast<free_env_fn*>(dlsym(RTLD_NEXT, "glp_free_env"));
    return real();
}

namespace {

TEST(MemoryBlocks, PricingGivesBackEveryBlockItTakes)
{
    const glpk_environment environment;
    const int before = blocks_in_use();
    testing::internal::CaptureStdout();
    for (int pass = 0; pass < 3; ++pass) {
        column_generator(1, 1, 1, 1);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(blocks_in_use(), before);
}

TEST(MemoryBlocks, TheCompanionGivesBackEveryBlockItTakes)
{
    const glpk_environment environment;
    const int before = blocks_in_use();
    optimum::textbook::exact_run();
    optimum::textbook::over_all_patterns();
    EXPECT_EQ(blocks_in_use(), before);
}

TEST(MemoryBlocks, AWholeRunGivesBackEveryBlockBeforeReleasingTheLibrary)
{
    blocks_at_free_env.reset();
    testing::internal::CaptureStdout();
    perfect_rolls();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(blocks_at_free_env.has_value()) << "the run never released the environment";
    EXPECT_EQ(blocks_at_free_env.value_or(-1), 0);
}

} // namespace
