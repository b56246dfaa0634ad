#include "diagnostics/DiagnosticRedaction.h"

#include "platform/Regex.h"

#include <array>
#include <vector>

namespace mk {

namespace {

// A cheap test that must hold for the rule's pattern to match anywhere in
// the text. An ICU search costs far more than these scans even on a miss, so
// rules whose necessary ingredient is absent are skipped; the result is the
// same as running them.
using Precheck = bool (*)(QStringView text);

struct Rule {
    const char16_t* pattern;
    const char16_t* replacement;
    Precheck mayMatch;
};

bool hasJwtHeader(QStringView t)
{
    return t.contains(u"eyJ");
}

bool hasBearer(QStringView t)
{
    return t.contains(u"bearer", Qt::CaseInsensitive);
}

// Every key word of the rule contains one of these (refresh_token and
// access_token contain "token"); Qt folds case as ICU's (?i) does.
bool hasSecretKeyWord(QStringView t)
{
    if (!t.contains(u':') && !t.contains(u'='))
        return false;
    for (QStringView word :
         {QStringView(u"token"), QStringView(u"code"), QStringView(u"password"), QStringView(u"apikey")})
        if (t.contains(word, Qt::CaseInsensitive))
            return true;
    return false;
}

bool hasCas(QStringView t)
{
    return t.contains(u"cas_");
}

bool hasCa(QStringView t)
{
    return t.contains(u"ca_");
}

bool hasPca(QStringView t)
{
    return t.contains(u"pca_");
}

bool hasAt(QStringView t)
{
    return t.contains(u'@');
}

bool hasHomeFolder(QStringView t)
{
    return t.contains(u"/Users/") || t.contains(u"/home/");
}

bool hasThreeDots(QStringView t)
{
    return t.count(u'.') >= 3;
}

bool hasTwoColons(QStringView t)
{
    return t.count(u':') >= 2;
}

// A run of 24 or more characters of the opaque-blob class.
bool hasLongRun(QStringView t)
{
    int run = 0;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool inClass = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                             u == u'+' || u == u'/' || u == u'=' || u == u'_' || u == u'-';
        run = inClass ? run + 1 : 0;
        if (run >= 24)
            return true;
    }
    return false;
}

// Order matters: signed tokens go before the bearer rule, prefixed ids before
// the generic long-run rule, and so on.
constexpr std::array<Rule, 11> kRules{{
    // Signed web tokens: three base64url parts, the first an encoded JSON header.
    {uR"(eyJ[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+)", u"<jwt>", hasJwtHeader},
    {uR"((?i)\bBearer\s+[A-Za-z0-9\-_.=]+)", u"Bearer <redacted>", hasBearer},
    {uR"((?i)\b(token|code|password|apikey|refresh_token|access_token)\s*[:=]\s*\S+)", u"$1:<redacted>",
     hasSecretKeyWord},
    // Session tokens, account ids and other prefixed ids of the identity server.
    {uR"(\bcas_[A-Za-z0-9\-_.]+)", u"cas_<redacted>", hasCas},
    {uR"(\bca_[A-Za-z0-9\-_.]+)", u"ca_<redacted>", hasCa},
    {uR"(\bpca_[A-Za-z0-9\-_.]+)", u"pca_<redacted>", hasPca},
    {uR"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})", u"<redacted>", hasAt},
    // Only the user-name folder of a home path goes.
    {uR"((/(?:Users|home)/)([^/\s]+))", u"$1<redacted>", hasHomeFolder},
    {uR"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", u"<ipv4_redacted>", hasThreeDots},
    {uR"((?:[0-9a-fA-F]{0,4}:){2,7}[0-9a-fA-F]{0,4})", u"<ipv6_redacted>", hasTwoColons},
    {uR"(\b[A-Za-z0-9+/=_\-]{24,}\b)", u"<blob_redacted>", hasLongRun},
}};

struct CompiledRule {
    Regex regex;
    QString replacement;
};

// Compiled once per process; a function-local static makes the first use safe
// when two threads log at once. Never destroyed: the log's writer thread may
// still be redacting queued lines while the process exits, after the static
// destructors have run.
const std::vector<CompiledRule>& compiledRules()
{
    static const auto* rules = [] {
        auto* out = new std::vector<CompiledRule>;
        out->reserve(kRules.size());
        for (const Rule& rule : kRules) {
            out->push_back({Regex(QString::fromUtf16(rule.pattern)), QString::fromUtf16(rule.replacement)});
            Q_ASSERT(out->back().regex.isValid());
        }
        return out;
    }();
    return *rules;
}

} // namespace

QString DiagnosticRedaction::redact(const QString& text)
{
    QString current = text;
    const auto& rules = compiledRules();
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        if (!kRules[i].mayMatch(current))
            continue;
        if (std::optional<QString> next = rules[i].regex.replaceAll(current, rules[i].replacement))
            current = std::move(*next);
    }
    return current;
}

} // namespace mk
