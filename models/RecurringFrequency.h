/*
 * Gives each repeat frequency its stored string; rawValue indexes raws by the case's number, so
 * weekly, number 1, must stay second.
 */
#pragma once

#include "models/RawEnum.h"

namespace mk {

enum class RecurringFrequency { daily, weekly, monthly, yearly };

template <>
struct RawEnum<RecurringFrequency> {
    static constexpr std::array cases{RecurringFrequency::daily, RecurringFrequency::weekly,
                                      RecurringFrequency::monthly, RecurringFrequency::yearly};
    static constexpr std::array raws{"daily", "weekly", "monthly", "yearly"};
};

} // namespace mk
