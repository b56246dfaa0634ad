/*
 * Caps a line field's length and puts a tooltip under the field when input is refused for lack of
 * room.
 */
#include "ui/components/LengthLimit.h"

#include <QLineEdit>
#include <QLocale>
#include <QToolTip>

namespace mk::lengthLimit {

QString sentence(const QString& what, int limit)
{
    return QStringLiteral("%1 can be up to %2 characters; the rest of what you pasted or typed was left out.")
        .arg(what, QLocale().toString(limit));
}

void sayWhenCut(QLineEdit* field, const QString& what, int limit)
{
    field->setMaxLength(limit);
    QObject::connect(field, &QLineEdit::inputRejected, field, [field, what] {
        // Rejected for want of room, not by a validator.
        if (field->text().size() < field->maxLength())
            return;
        // The limit is read from the field at that moment, so a later setMaxLength call is
        // reported with its own number.
        const QString said = sentence(what, field->maxLength());
        field->setProperty("lengthLimitSaid", said);
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), said, field);
    });
}

} // namespace mk::lengthLimit
