#include "ui/settings/ProfileSettingsWriter.h"

#include "platform/Clock.h"
#include "store/FirestoreService.h"

namespace mk {

void writeProfileSetting(FirestoreService* store, const Clock& clock, const QString& field, const docdb::Value& value)
{
    if (!store)
        return;
    const auto doc = store->paths().profileSettings();
    if (!doc)
        return;
    docdb::Map data;
    data[QStringLiteral("updatedAt")] = docdb::Value(clock.now());
    data[field] = value;
    // Kept on this machine either way; the user hears when the database
    // refused the copy that follows the account.
    doc->set(data, docdb::SetOptions::merge(),
             store->whenNotKept(QStringLiteral("Your change to the settings kept with your account"), QString()));
}

} // namespace mk
