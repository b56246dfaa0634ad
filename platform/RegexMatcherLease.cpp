#include "platform/RegexMatcherLease.h"

#include <unordered_map>

namespace mk {

namespace {

// The idle matchers of one thread. Each entry holds its pattern too, so the
// address that keys it cannot be reused by another pattern while it lives.
struct ThreadMatchers {
    struct Entry {
        RegexMatcherLease::Pattern pattern;
        std::unique_ptr<icu::RegexMatcher> idle;
    };

    // Guards against callers that build patterns without end (a new Regex per
    // call); the parser and the log redaction keep well under this.
    static constexpr std::size_t kMaxEntries = 256;

    std::unordered_map<const icu::RegexPattern*, Entry> entries;
    // What an idle matcher points at, so it holds no reference to a caller's
    // text that is gone.
    const icu::UnicodeString empty;

    ~ThreadMatchers();

    std::unique_ptr<icu::RegexMatcher> take(const RegexMatcherLease::Pattern& pattern)
    {
        if (auto it = entries.find(pattern.get()); it != entries.end() && it->second.idle)
            return std::move(it->second.idle);
        return nullptr;
    }

    void putBack(const RegexMatcherLease::Pattern& pattern, std::unique_ptr<icu::RegexMatcher> matcher)
    {
        matcher->reset(empty);
        if (auto it = entries.find(pattern.get()); it != entries.end()) {
            if (!it->second.idle)
                it->second.idle = std::move(matcher);
            return;
        }
        if (entries.size() >= kMaxEntries) {
            // First drop the matchers of patterns no Regex holds any more.
            std::erase_if(entries, [](const auto& item) { return item.second.pattern.use_count() == 1; });
            if (entries.size() >= kMaxEntries)
                entries.clear();
        }
        entries.emplace(pattern.get(), Entry{pattern, std::move(matcher)});
    }
};

// Trivially destructible, so still readable when a Regex is used from a
// destructor that runs after the thread's set is gone.
thread_local bool t_matchersGone = false;

ThreadMatchers::~ThreadMatchers()
{
    t_matchersGone = true;
}

ThreadMatchers* threadMatchers()
{
    if (t_matchersGone)
        return nullptr;
    thread_local ThreadMatchers matchers;
    return &matchers;
}

} // namespace

RegexMatcherLease::RegexMatcherLease(const Pattern& pattern, const icu::UnicodeString& input) : m_pattern(pattern)
{
    if (ThreadMatchers* matchers = threadMatchers())
        m_matcher = matchers->take(pattern);
    if (m_matcher) {
        m_matcher->reset(input);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    m_matcher.reset(pattern->matcher(input, status));
    if (U_FAILURE(status))
        m_matcher.reset();
}

RegexMatcherLease::~RegexMatcherLease()
{
    if (!m_matcher)
        return;
    if (ThreadMatchers* matchers = threadMatchers())
        matchers->putBack(m_pattern, std::move(m_matcher));
}

} // namespace mk
