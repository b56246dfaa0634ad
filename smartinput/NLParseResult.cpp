#include "smartinput/NLParseResult.h"

namespace mk {

bool NLParseResult::hasNLContent() const
{
    // An empty project query still counts: the bar offers projects for it.
    return dueDate || dueTime || recurringRule || priority || projectQuery || !chips.isEmpty();
}

} // namespace mk
