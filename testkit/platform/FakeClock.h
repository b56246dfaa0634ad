#pragma once

#include "platform/Clock.h"

namespace mk {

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
