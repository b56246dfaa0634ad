/*
 * Builds a screen's title strip and hands back plain pointers to its parts, which Qt's parent
 * chain owns: `parent` owns the bar, and the bar the rest.
 */
#include "ui/components/ScreenTitleHeader.h"

#include "ui/components/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace mk {

ScreenTitleHeader makeScreenTitleHeader(const QString& title, const QString& titleName, QWidget* parent)
{
    ScreenTitleHeader header;
    header.bar = new QWidget(parent);
    header.row = new QHBoxLayout(header.bar);
    // Comes to 30 px at the sides.
    header.row->setContentsMargins(16 + 14, 12 + 8, 16 + 14, 4 + 8);
    header.title = makePlainLabel(title, 28, QFont::Bold, header.bar);
    header.title->setObjectName(titleName);
    header.row->addWidget(header.title);
    header.row->addStretch(1);
    return header;
}

} // namespace mk
