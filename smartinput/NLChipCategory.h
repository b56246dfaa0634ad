#pragma once

namespace mk {

// What kind of task field a recognised phrase set.
enum class NLChipCategory { date, time, recurring, priority, project };

} // namespace mk
