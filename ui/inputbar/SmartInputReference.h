#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mk {

// The syntax summary of smart input. Fixed texts: the parser does not read
// them, and they are not made from its tables.
struct SmartInputReferenceItem {
    QString keyword;
    QString description;
};

struct SmartInputReferenceSection {
    QString title;
    QString emoji;
    QList<SmartInputReferenceItem> items;
};

// Dates, Times, Recurring, Priority, Projects.
const QList<SmartInputReferenceSection>& smartInputReferenceSections();
const QStringList& smartInputReferenceTips();

} // namespace mk
