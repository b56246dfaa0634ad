#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace mk {

// The fixed catalogue a project's look is chosen from: 81 icons with their
// search keywords, the 13 named colours, and icon suggestions for a name.
// Tables are built once on first use and never change.
class ProjectAppearance {
public:
    ProjectAppearance() = delete;

    struct IconEntry {
        QString symbol;
        QStringList keywords;
    };
    struct NamedColor {
        QString name;
        QColor color;
    };

    static const QList<IconEntry>& iconEntries();
    static const QStringList& icons();
    static const QList<NamedColor>& colors();

    // What a screen reader calls an icon choice: its first keyword
    // capitalized with " icon" ("star.fill" -> "Star icon",
    // "cup.and.saucer.fill" -> "Coffee icon"); a symbol outside the
    // catalogue by its own words ("a.b.fill" -> "A b icon").
    static QString spokenIconName(const QString& symbol);
    // A named colour's spoken name, capitalized ("red" -> "Red").
    static QString spokenColorName(const QString& name);

    // Up to five symbols for a project name, best first; ties keep catalogue
    // order. Words are the runs of letters, marks and digits of at least two
    // user-perceived characters in the lower-cased name.
    static QStringList suggestedIcons(const QString& name);

    // The words suggestedIcons scores, in order (repeats kept).
    static QStringList words(const QString& name);
};

} // namespace mk
