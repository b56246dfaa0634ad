#pragma once

// The three appearance modes as cases of a parameterised test, named by the
// mode so one can be picked with -R.
#include "ui/theme/ThemeEnvironment.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mk::test {

struct ModeCase {
    const char* name;
    AppearanceMode mode;
};

inline void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << c.name;
}

inline std::string modeName(const ::testing::TestParamInfo<ModeCase>& param)
{
    return param.param.name;
}

inline auto everyMode()
{
    return ::testing::Values(ModeCase{"Dark", AppearanceMode::dark}, ModeCase{"Medium", AppearanceMode::medium},
                             ModeCase{"Light", AppearanceMode::light});
}

} // namespace mk::test
