#pragma once

#include "platform/Timestamp.h"

namespace mk {

// Where "now" comes from. Services take a Clock so tests can pin time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Timestamp now() const = 0;

    // The process-wide wall clock.
    static Clock& system();
    // `clock`, or the wall clock where none is given.
    static const Clock& orSystem(const Clock* clock);
};

class SystemClock final : public Clock {
public:
    Timestamp now() const override;
};

} // namespace mk
