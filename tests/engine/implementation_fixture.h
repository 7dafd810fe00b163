// SPDX-License-Identifier: MIT
// The typed test fixture over every implementation compiled into this build, as the engine's list
// gives them (implementation_list.h): each test runs once per implementation and is skipped where
// this CPU lacks it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.h"
#include "implementation_list.h"
#include "rs204_implementations.hpp"

namespace engine_test {

// portable_tag, avx2_tag, ...
#define ENGINE_TEST_TAG(impl, needs)                \
    struct impl##_tag {                             \
        static constexpr const char *name = #impl; \
    };
RS204_IMPLEMENTATIONS(ENGINE_TEST_TAG)
#undef ENGINE_TEST_TAG

// tag_list<>::then<portable_tag>::then<avx2_tag>...::types, a list the X-macro can write.
template <class... Tags>
struct tag_list {
    template <class Tag>
    using then = tag_list<Tags..., Tag>;
    using types = ::testing::Types<Tags...>;
};

struct tag_names {
    template <class Tag>
    static std::string GetName(int) {
        return Tag::name;
    }
};

#define ENGINE_TEST_THEN(impl, needs) ::then<impl##_tag>
using Implementations = tag_list<> RS204_IMPLEMENTATIONS(ENGINE_TEST_THEN)::types;
#undef ENGINE_TEST_THEN

template <class Tag>
class ImplementationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const rs204::implementation &i : rs204::all_implementations())
            if (i.name() == Tag::name) impl_ = &i;
        ASSERT_NE(impl_, nullptr) << Tag::name << " is listed but not among all_implementations()";
        if (!impl_->runs_here()) GTEST_SKIP() << Tag::name << " needs CPU features this machine lacks";
    }

    const rs204::implementation &impl() const { return *impl_; }

    const rs204::implementation *impl_ = nullptr;
};

// What an implementation made of a set of received blocks, the same every way it is asked.
struct decoded {
    std::vector<Packet> data;
    std::vector<int8_t> status;
    std::vector<Block> corrected;
    size_t uncorrectable = 0;
};

// What the status of block i says: -1 leaves the block as received; otherwise the corrected block
// is `status` (at most `most`) bytes away and the data bytes are its own.
inline void expect_status_describes(const Block &received, const decoded &d, size_t i, int most) {
    const int status = d.status[i];
    ASSERT_GE(status, -1) << "block " << i;
    ASSERT_LE(status, most) << "block " << i;
    if (status == -1) {
        ASSERT_EQ(d.corrected[i], received) << "uncorrectable block " << i << " changed";
        ASSERT_EQ(d.data[i], data_of(received)) << "uncorrectable block " << i;
        return;
    }
    ASSERT_EQ(count_differences(received, d.corrected[i]), status) << "block " << i;
    ASSERT_EQ(d.data[i], data_of(d.corrected[i])) << "block " << i;
}

constexpr rs204_layout both_layouts[] = {RS204_NATIVE, RS204_CONVENTIONAL};
inline const char *layout_name(rs204_layout layout) { return layout == RS204_NATIVE ? "native" : "conventional"; }

}  // namespace engine_test
