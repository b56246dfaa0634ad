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
};

class SystemClock final : public Clock {
public:
    Timestamp now() const override;
};

// A clock that only moves when told to.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Timestamp start = Timestamp::fromSeconds(1'767'225'600)) : m_now(start) {}
    Timestamp now() const override { return m_now; }
    void set(Timestamp t) { m_now = t; }
    void advanceSeconds(qint64 s) { m_now = m_now.addSeconds(s); }
    void advanceMicros(qint64 us) { m_now = m_now.addMicros(us); }

private:
    Timestamp m_now;
};

} // namespace mk
