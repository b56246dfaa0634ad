/*
 * Derives consent and the two one-time prompts from stored settings, where an absent value means
 * something different from false.
 */
#include "diagnostics/ErrorTelemetryConsent.h"

#include "diagnostics/GeoProbeClient.h"
#include "platform/Settings.h"

namespace mk {

bool ErrorTelemetryConsent::isEnabled(const Settings& settings)
{
    // A stored false is an explicit refusal, so presence is tested before the value.
    if (settings.contains(Keys::enabled))
        return settings.get(Keys::enabled);
    // An unknown region compares unequal to true, so reporting is on until a probe answers "EU".
    return GeoProbeClient::cachedIsEU(settings) != true;
}

void ErrorTelemetryConsent::setEnabled(bool enabled, Settings& settings)
{
    settings.set(Keys::enabled, enabled);
}

bool ErrorTelemetryConsent::shouldShowOptOutNote(const Settings& settings)
{
    return !settings.get(Keys::optOutShown);
}

void ErrorTelemetryConsent::markOptOutNoteShown(Settings& settings)
{
    settings.set(Keys::optOutShown, true);
}

bool ErrorTelemetryConsent::shouldShowEUOptIn(const Settings& settings)
{
    return GeoProbeClient::cachedIsEU(settings) == true && !settings.contains(Keys::enabled) &&
           !settings.get(Keys::euOptInShown);
}

void ErrorTelemetryConsent::markEUOptInShown(Settings& settings)
{
    settings.set(Keys::euOptInShown, true);
}

} // namespace mk
