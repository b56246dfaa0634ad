/*
 * Shows a dialog that lists the Inbox and the given projects as rows and reports the one the user
 * picks. A click on a row emits targetChosen, with no value for the Inbox or with the project's
 * id, and then accepts the dialog; Cancel rejects it and emits nothing. The dialog moves no tasks
 * itself, so the caller must connect to the signal before the user can choose. The rows paint
 * themselves and look up their colours each time, while applyColors keeps the palette of the rest
 * in step with the theme.
 */
#include "ui/tasks/BulkMoveSheet.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

namespace {

// One target: its symbol, its name as plain text, and a chevron, on a card.
class MoveRow : public QPushButton {
public:
    MoveRow(const QString& symbol, const QString& name, const QString& identifier, QWidget* parent)
        : QPushButton(parent), m_symbol(symbol), m_name(name)
    {
        // Painted: heard by the target's name.
        identified(this, identifier, name);
        // The painted name is cut short when the row is too narrow, so the tooltip gives it in
        // full.
        setToolTip(plainToolTip(name));
        setCursor(Qt::PointingHandCursor);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // pick a target the user did not click.
        setAutoDefault(false);
        setMinimumHeight(14 * 2 + 24);
    }
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppearanceColors c = AppearanceColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p.fillPath(path, c.cardFill);
        // A pressed row gets a stronger white veil than one merely under the mouse, 30 against 12
        // of 255.
        if (isDown() || underMouse())
            p.fillPath(path, QColor(255, 255, 255, isDown() ? 30 : 12));
        p.setPen(QPen(c.cardOutline, 1));
        p.drawPath(path);
        const IconProvider& icons = IconProvider::shared();
        // Centres the 18-point symbol in a slot 32 wide that starts at 16: it runs from 23 to 41,
        // with 7 free on either side.
        icons.paint(p, QRectF(16 + 7, (height() - 18) / 2.0, 18, 18), m_symbol, c.emphasis);
        QFont f = font();
        f.setPixelSize(16);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(c.primaryText);
        const int x = 16 + 32 + 14;
        // The name starts at 62, after the symbol's slot and a gap of 14, and ends 14 before the
        // chevron. In a row 388 wide that leaves 388 - 62 - 42 = 284 points, and a longer name is
        // elided.
        const QRect text(x, 0, width() - x - 16 - 12 - 14, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_name, Qt::ElideRight, text.width()));
        icons.paint(p, QRectF(width() - 16 - 12, (height() - 12) / 2.0, 12, 12), "chevron.right", c.mutedText);
    }

private:
    QString m_symbol;
    QString m_name;
};

} // namespace

BulkMoveSheet::BulkMoveSheet(int selectedCount, const QList<Project>& targets, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("allTasks_view_moveSheet"));
    setWindowTitle(QStringLiteral("Move Tasks"));
    setWindowModality(Qt::WindowModal);
    resize(420, 480);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(this);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 10, 12, 10);
    auto* cancel = identified(new QPushButton(QStringLiteral("Cancel"), bar),
                              QStringLiteral("allTasks_button_bulkMoveCancel"));
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    auto* title = new QLabel(QStringLiteral("Move Tasks"), bar);
    title->setObjectName(QStringLiteral("moveSheetTitle"));
    title->setFont(pixelFont(title->font(), 15, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    h->addWidget(cancel);
    h->addWidget(title, 1);
    // Balances the width of the Cancel button, so the title is centred in the whole bar and not
    // just in the space beside the button.
    h->addSpacing(cancel->sizeHint().width());
    layout->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 40);
    v->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Move %1 tasks to:").arg(selectedCount), content);
    heading->setObjectName(QStringLiteral("moveSheetHeading"));
    QFont hf = heading->font();
    hf.setPixelSize(15);
    heading->setFont(hf);
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);
    auto* inbox = new MoveRow(QStringLiteral("tray.fill"), QStringLiteral("Inbox"),
                              QStringLiteral("allTasks_button_moveToInbox"), content);
    v->addWidget(inbox);
    connect(inbox, &QPushButton::clicked, this, [this] {
        // Emitted before accept, so the listener has acted on the choice by the time the dialog
        // reports that it is finished. The Inbox row is there even when the list of targets is
        // empty.
        emit targetChosen(std::nullopt);
        accept();
    });
    for (const Project& p : targets) {
        auto* row = new MoveRow(p.icon.value_or(QStringLiteral("folder.fill")), p.name,
                                QStringLiteral("allTasks_button_moveToProject"), content);
        // The project rows share one identifier; this property tells them apart.
        row->setProperty("projectId", p.id);
        v->addWidget(row);
        // The id is copied into the handler, because the list behind p need not outlive the
        // constructor. The folder symbol above stands in only when a project has no icon value.
        connect(row, &QPushButton::clicked, this, [this, id = p.id] {
            emit targetChosen(id);
            accept();
        });
    }
    v->addStretch(1);
    scroll->setWidget(content);
    // Must come after setWidget, which turns the content's background filling on. With both fills
    // off, the sheet's own background shows behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    applyColors();
}

bool BulkMoveSheet::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QDialog::event(event);
}

void BulkMoveSheet::applyColors()
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.sheetBackground);
    pal.setColor(QPalette::WindowText, c.primaryText);
    pal.setColor(QPalette::ButtonText, c.secondaryText);
    setPalette(pal);
    // The heading is not kept as a member, so it is found by the object name given in the
    // constructor; the two strings must match. Its own palette is set after the dialog's, so it
    // has the secondary colour while the title keeps the primary one.
    if (auto* heading = findChild<QLabel*>(QStringLiteral("moveSheetHeading"))) {
        QPalette hp = heading->palette();
        hp.setColor(QPalette::WindowText, c.secondaryText);
        heading->setPalette(hp);
    }
}

} // namespace mk
