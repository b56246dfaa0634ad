/*
 * Ties each friend request state to the raw string that stands for it in stored records.
 */
#pragma once

#include "models/RawEnum.h"

namespace mk {

enum class FriendRequestStatus { pending, accepted, declined, cancelled, removed };

template <>
struct RawEnum<FriendRequestStatus> {
    static constexpr std::array cases{FriendRequestStatus::pending, FriendRequestStatus::accepted,
                                      FriendRequestStatus::declined, FriendRequestStatus::cancelled,
                                      FriendRequestStatus::removed};
    // Same order as `cases`: "declined" is third in both lists.
    static constexpr std::array raws{"pending", "accepted", "declined", "cancelled", "removed"};
};

} // namespace mk
