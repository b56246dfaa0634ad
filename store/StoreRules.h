#pragma once

#include "cloud/docdb/Rules.h"

namespace mk {

// The access rules of the document database for the trees the store reads
// and writes beyond the user's own: shared projects, shared templates,
// friendships, friend requests and the e-mail index. The engine enforces
// them on every client call.
class StoreRules {
public:
    StoreRules() = delete;

    // The default rules (each user's own tree) plus the rules above.
    static docdb::Rules all();
    // Adds the rules above to a rule set.
    static void addTo(docdb::Rules& rules);
};

} // namespace mk
