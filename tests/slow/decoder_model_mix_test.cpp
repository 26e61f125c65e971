// The decoder against the model of tests/archive/model_decoder.h, call by call, on one large
// member of mixed content (bench/one_member_mix.py writes it; KIV_MIX_FILE names it): the
// extraction's chunks, and random pieces. Slow: ctest runs it only under the label "slow".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "archive/chosen_paths.h"
#include "archive/fast_paths.h"
#include "archive/model_decoder.h"
#include "pack/encoder.h"

namespace {

class LargeMemberAgainstModel : public OnChosenPaths {};

TEST_P(LargeMemberAgainstModel, EveryCallAgrees) {
    const char* name = std::getenv("KIV_MIX_FILE");
    if (!name) GTEST_SKIP() << "KIV_MIX_FILE names no file";
    std::ifstream file(name, std::ios::binary);
    std::vector<uint8_t> raw((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GT(raw.size(), 1u << 20) << name;
    const std::vector<uint8_t> packed = pack_method10(raw.data(), raw.size());
    auto model = std::make_unique<ModelDecoder>();
    std::vector<uint8_t> state(decoder_state_size(), 0x3C);
    auto chunk = [] { return size_t{32700}; };
    EXPECT_STREQ(compare_with_model(packed.data(), packed.size(), chunk, chunk, state.data(),
                                    *model, size_t{1} << 28),
                 "")
        << "in the extraction's chunks";
    std::mt19937 rng(24);
    auto input = [&] { return size_t{1} + rng() % 3000; };
    auto room = [&] { return size_t{1} + rng() % (rng() % 2 ? 40 : 40000); };
    EXPECT_STREQ(compare_with_model(packed.data(), packed.size(), input, room, state.data(), *model,
                                    size_t{1} << 28),
                 "")
        << "in random pieces";
}

INSTANTIATE_TEST_SUITE_P(Paths, LargeMemberAgainstModel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "portable" : "fast";
                         });

} // namespace
