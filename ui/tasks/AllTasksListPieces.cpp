#include "ui/tasks/AllTasksListPieces.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// Pieces inside the list's viewport take their ink from a style rule, as the
// list's own headers do: a palette set on them does not reach their text.
void setTextColor(QWidget* w, const QColor& color)
{
    w->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Loading and empty-state texts take their colours when the theme changes.
class ColoredPiece : public QWidget {
public:
    using Apply = std::function<void(const AppearanceColors&)>;
    using QWidget::QWidget;
    void setApply(Apply apply)
    {
        m_apply = std::move(apply);
        m_apply(AppearanceColors::of(this));
    }

protected:
    bool event(QEvent* event) override
    {
        if (m_apply && (event->type() == environmentChangeEventType() || event->type() == QEvent::Show))
            m_apply(AppearanceColors::of(this));
        return QWidget::event(event);
    }

private:
    Apply m_apply;
};

} // namespace

// ---- counts ----

CountsLine::CountsLine(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("allTasks_text_counts"));
    setContentsMargins(16, 8, 16, 8);
}

void CountsLine::setCounts(int active, int completed)
{
    m_active = QString::number(active) + QStringLiteral(" active");
    m_completed = QString::number(completed) + QStringLiteral(" completed");
    setAccessibleName(text());
    update();
}

QString CountsLine::text() const
{
    return m_active + QStringLiteral(" · ") + m_completed;
}

QSize CountsLine::sizeHint() const
{
    return QSize(200, 16 + QFontMetrics(pixelFont(font(), 13)).height());
}

void CountsLine::paintEvent(QPaintEvent*)
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPainter p(this);
    const QRect r = contentsRect();
    p.setFont(pixelFont(font(), 13));
    int x = r.left();
    auto draw = [&](const QString& text, const QColor& color) {
        p.setPen(color);
        p.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += p.fontMetrics().horizontalAdvance(text) + 6;
    };
    draw(m_active, c.secondaryText);
    draw(QStringLiteral("·"), c.mutedText);
    draw(m_completed, c.mutedText);
}

// ---- group header ----

GroupHeader::GroupHeader(const QString& label, int count, QWidget* parent)
    : QWidget(parent), m_label(label), m_count(count)
{
    setAccessibleName(label);
    setContentsMargins(20, 16, 20, 4);
}

QSize GroupHeader::sizeHint() const
{
    const QFontMetrics fm(pixelFont(font(), 13, QFont::DemiBold));
    return QSize(200, 16 + 4 + std::max(fm.height(), 20));
}

void GroupHeader::paintEvent(QPaintEvent*)
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = contentsRect();
    QFont labelFont = pixelFont(font(), 13, QFont::DemiBold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(labelFont);
    p.setPen(c.secondaryText);
    const QString upper = m_label.toUpper();
    const int labelWidth = p.fontMetrics().horizontalAdvance(upper);
    p.drawText(QRect(r.left(), r.top(), labelWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, upper);

    const QFont countFont = pixelFont(font(), 12, QFont::Medium);
    const QString count = QString::number(m_count);
    const int textWidth = QFontMetrics(countFont).horizontalAdvance(count);
    const QRectF pill(r.left() + labelWidth + 8, r.center().y() - 9, textWidth + 12, 18);
    QPainterPath path;
    path.addRoundedRect(pill, 9, 9);
    p.fillPath(path, c.cardFill);
    p.setFont(countFont);
    p.setPen(c.mutedText);
    p.drawText(pill, Qt::AlignCenter, count);
}

// ---- loading and empty ----

QWidget* makeLoadingPiece(QWidget* parent)
{
    auto* piece = new ColoredPiece(parent);
    piece->setObjectName(QStringLiteral("allTasks_view_loading"));
    auto* v = new QVBoxLayout(piece);
    v->setContentsMargins(16, 60, 16, 16);
    v->setSpacing(12);
    auto* spinner = new QProgressBar(piece);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    auto* text = plainLabel(QStringLiteral("Loading tasks..."), piece);
    text->setFont(pixelFont(piece->font(), 14));
    v->addWidget(spinner, 0, Qt::AlignHCenter);
    v->addWidget(text, 0, Qt::AlignHCenter);
    piece->setApply([spinner, text](const AppearanceColors& c) {
        QPalette p = spinner->palette();
        p.setColor(QPalette::Highlight, c.accent);
        spinner->setPalette(p);
        setTextColor(text, c.mutedText);
    });
    return piece;
}

QWidget* makeEmptyStatePiece(QWidget* parent)
{
    return makeEmptyStatePiece(parent, {QStringLiteral("allTasks_view_emptyState"), QStringLiteral("checklist"),
                                        QStringLiteral("No tasks yet"),
                                        QStringLiteral("Tasks you create will appear here."), 15});
}

QWidget* makeEmptyStatePiece(QWidget* parent, const EmptyStateTexts& texts)
{
    auto* piece = new ColoredPiece(parent);
    piece->setObjectName(texts.objectName);
    auto* v = new QVBoxLayout(piece);
    v->setContentsMargins(16, 60, 16, 16);
    v->setSpacing(16);
    auto* symbol = new QLabel(piece);
    auto* title = plainLabel(texts.title, piece);
    title->setFont(pixelFont(piece->font(), 20, QFont::DemiBold));
    auto* message = plainLabel(texts.message, piece);
    message->setFont(pixelFont(piece->font(), texts.messagePixelSize));
    for (QLabel* l : {symbol, title, message})
        v->addWidget(l, 0, Qt::AlignHCenter);
    piece->setApply([symbol, title, message, name = texts.symbol](const AppearanceColors& c) {
        QColor faded = c.emphasis;
        faded.setAlphaF(faded.alphaF() * 0.6f);
        symbol->setPixmap(IconProvider::shared().pixmap(name, faded, 48, symbol->devicePixelRatioF()));
        setTextColor(title, c.primaryText);
        setTextColor(message, c.secondaryText);
    });
    return piece;
}

// ---- completed toggle ----

CompletedToggle::CompletedToggle(QWidget* parent) : QWidget(parent)
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 20, 16, 8);
    m_button = identified(new QPushButton(this), QStringLiteral("allTasks_button_toggleCompleted"));
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(pixelFont(font(), 14, QFont::Medium));
    h->addWidget(m_button);
    h->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, &CompletedToggle::toggled);
}

void CompletedToggle::setState(int count, bool expanded)
{
    m_count = count;
    m_expanded = expanded;
    m_button->setText(QStringLiteral("Completed (%1)").arg(count));
    applyColors();
}

bool CompletedToggle::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void CompletedToggle::applyColors()
{
    const AppearanceColors c = AppearanceColors::of(this);
    m_button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; color: %1; }")
                                .arg(c.mutedText.name(QColor::HexArgb)));
    m_button->setIcon(IconProvider::shared().icon(m_expanded ? "chevron.down" : "chevron.right", c.mutedText, 12));
    m_button->setIconSize(QSize(12, 12));
}

} // namespace mk
