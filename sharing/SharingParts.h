#pragma once

namespace mk {

class DirectoryService;
class FriendRequestService;
class FriendshipService;
class MembershipService;
class ProfileService;
class ProjectSharingService;
class ShareContext;
class TemplateSharingService;
class UnshareService;

// The services sharing is built of, as the screens reach them: a screen
// includes only the service headers it calls, so a new operation on one
// service recompiles the screens that use it and no others. They are built
// and owned by the ShareService and live as long as it; it keeps what the
// app's composition needs (the launch's upkeep, the error sentence).
struct SharingParts {
    ShareContext& context;
    DirectoryService& directory;
    ProfileService& profile;
    FriendRequestService& requests;
    FriendshipService& friendships;
    ProjectSharingService& projects;
    MembershipService& membership;
    UnshareService& unshare;
    TemplateSharingService& templates;
};

} // namespace mk
