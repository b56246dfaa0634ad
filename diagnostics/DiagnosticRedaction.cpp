#include "diagnostics/DiagnosticRedaction.h"

#include <unicode/regex.h>

#include <array>
#include <memory>

namespace mk {

namespace {

struct Rule {
    const char16_t* pattern;
    const char16_t* replacement;
};

// Order matters: signed tokens go before the bearer rule, prefixed ids before
// the generic long-run rule, and so on.
constexpr std::array<Rule, 11> kRules{{
    // Signed web tokens: three base64url parts, the first an encoded JSON header.
    {uR"(eyJ[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+)", u"<jwt>"},
    {uR"((?i)\bBearer\s+[A-Za-z0-9\-_.=]+)", u"Bearer <redacted>"},
    {uR"((?i)\b(token|code|password|apikey|refresh_token|access_token)\s*[:=]\s*\S+)", u"$1:<redacted>"},
    // Session tokens, account ids and other prefixed ids of the identity server.
    {uR"(\bcas_[A-Za-z0-9\-_.]+)", u"cas_<redacted>"},
    {uR"(\bca_[A-Za-z0-9\-_.]+)", u"ca_<redacted>"},
    {uR"(\bpca_[A-Za-z0-9\-_.]+)", u"pca_<redacted>"},
    {uR"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})", u"<redacted>"},
    // Only the user-name folder of a home path goes.
    {uR"((/(?:Users|home)/)([^/\s]+))", u"$1<redacted>"},
    {uR"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", u"<ipv4_redacted>"},
    {uR"((?:[0-9a-fA-F]{0,4}:){2,7}[0-9a-fA-F]{0,4})", u"<ipv6_redacted>"},
    {uR"(\b[A-Za-z0-9+/=_\-]{24,}\b)", u"<blob_redacted>"},
}};

struct CompiledRule {
    std::unique_ptr<icu::RegexPattern> pattern;
    icu::UnicodeString replacement;
};

// Compiled once per process; a function-local static makes the first use safe
// when two threads log at once.
const std::array<CompiledRule, kRules.size()>& compiledRules()
{
    static const auto rules = [] {
        std::array<CompiledRule, kRules.size()> out;
        for (std::size_t i = 0; i < kRules.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parse{};
            out[i].pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(kRules[i].pattern), 0, parse, status));
            Q_ASSERT(U_SUCCESS(status));
            out[i].replacement = icu::UnicodeString(kRules[i].replacement);
        }
        return out;
    }();
    return rules;
}

// A matcher holds per-search state, so each thread keeps its own set; the
// patterns they point at are shared and immutable.
struct Matchers {
    std::array<std::unique_ptr<icu::RegexMatcher>, kRules.size()> m;

    Matchers()
    {
        const auto& rules = compiledRules();
        for (std::size_t i = 0; i < kRules.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            m[i].reset(rules[i].pattern->matcher(status));
        }
    }
};

} // namespace

QString DiagnosticRedaction::redact(const QString& text)
{
    if (text.isEmpty())
        return text;

    thread_local Matchers matchers;
    const auto& rules = compiledRules();

    icu::UnicodeString current(false, reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    bool changed = false;
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        icu::RegexMatcher& matcher = *matchers.m[i];
        matcher.reset(current);
        UErrorCode status = U_ZERO_ERROR;
        if (!matcher.find(0, status) || U_FAILURE(status))
            continue;
        icu::UnicodeString next = matcher.replaceAll(rules[i].replacement, status);
        if (U_FAILURE(status))
            continue;
        current = std::move(next);
        changed = true;
    }
    // Drop the matchers' reference to the last input before it goes away.
    for (auto& matcher : matchers.m)
        matcher->reset(icu::UnicodeString());

    if (!changed)
        return text;
    return QString(reinterpret_cast<const QChar*>(current.getBuffer()), current.length());
}

} // namespace mk
