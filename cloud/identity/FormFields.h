#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace mk {

// Reads an application/x-www-form-urlencoded body (a submitted HTML form):
// "+" is a space, percent escapes are UTF-8. A field given twice, a field
// without a name or text that is not UTF-8 makes the whole body unreadable,
// so no field can be smuggled past a check of its first copy.
class FormFields final {
public:
    FormFields() = delete;
    static std::optional<QHash<QString, QString>> parse(const QByteArray& body);
};

} // namespace mk
