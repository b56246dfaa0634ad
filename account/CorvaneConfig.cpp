/*
 * Fills in a missing install id on a copy, asking the storage only when none was configured.
 */
#include "account/CorvaneConfig.h"

#include "account/CorvaneInstallMetrics.h"

namespace mk {

CorvaneConfig CorvaneConfig::withAutoInstallID(SecureStorage& storage) const
{
    CorvaneConfig copy = *this;
    if (!copy.installID)
        copy.installID = CorvaneInstallMetrics(appSlug, storage).installID();
    return copy;
}

} // namespace mk
