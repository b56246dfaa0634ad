#pragma once

#include <memory>

#include <unicode/regex.h>

namespace mk {

// Building an icu::RegexMatcher costs microseconds, far more than a typical
// search with it, and a matcher may serve only one search at a time. So each
// thread keeps one idle matcher per compiled pattern and points it at every
// new input. A lease takes the matcher out of its thread's set while it works
// and puts it back afterwards, so a second search with the same pattern begun
// on the same thread meanwhile just gets a matcher of its own.
class RegexMatcherLease {
public:
    using Pattern = std::shared_ptr<const icu::RegexPattern>;

    // A matcher of `pattern` over `input`; both must outlive the lease.
    RegexMatcherLease(const Pattern& pattern, const icu::UnicodeString& input);
    ~RegexMatcherLease();

    RegexMatcherLease(const RegexMatcherLease&) = delete;
    RegexMatcherLease& operator=(const RegexMatcherLease&) = delete;

    // False when ICU could not make a matcher.
    explicit operator bool() const { return m_matcher != nullptr; }
    icu::RegexMatcher& operator*() const { return *m_matcher; }
    icu::RegexMatcher* operator->() const { return m_matcher.get(); }

    // After an ICU error the matcher's state is not trusted again; it is
    // dropped instead of going back to the thread's set.
    void discard() { m_matcher.reset(); }

private:
    const Pattern& m_pattern;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};

} // namespace mk
