#include "ui/projects/PlaceholderSheet.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

PlaceholderSheet::PlaceholderSheet(const QString& title, const QString& identifier, QWidget* parent) : QDialog(parent)
{
    identified(this, identifier);
    setWindowTitle(title);
    setMinimumSize(420, 260);
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    // Without this QLabel guesses the format, and a title containing markup such as <b> would be
    // rendered instead of shown as typed.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(pixelFont(heading->font(), 20, QFont::Bold));
    column->addWidget(heading);
    auto* note = new QLabel(tr("This screen is on its way."), this);
    column->addWidget(note);
    column->addStretch();
    // The button's identifier derives from the sheet's own: "export" gives "export_close".
    auto* close = identified(new QPushButton(tr("Close"), this), identifier + QStringLiteral("_close"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    column->addWidget(close, 0, Qt::AlignRight);
}

// The parent both owns the page and supplies the colour roles for the title, which are looked up
// before the page is shown.
QWidget* makeProjectPlaceholderPage(const QString& name, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("projectDetail_placeholder"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 16);
    auto* title = identified(new QLabel(name, page), QStringLiteral("projectDetail_title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(pixelFont(title->font(), 28, QFont::Bold));
    ColorRoles::setTextColor(title, ColorRoles::of(parent).primaryText());
    column->addWidget(title);
    column->addStretch();
    return page;
}

} // namespace mk
