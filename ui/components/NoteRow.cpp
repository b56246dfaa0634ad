/*
 * Lays out and paints a note as a card: icon on the left, title and up to two preview lines in the
 * middle, chevron on the right. setNote reduces the body to a short preview once; geometryFor
 * wraps that preview for a given width, and both heightForWidth and paintEvent rely on it, so the
 * height asked for matches what is drawn. Colours are read from the environment at each paint.
 */
#include "ui/components/NoteRow.h"

#include "platform/TextUtil.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/ColorAlpha.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace mk {

namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kSpacing = 12;
constexpr int kIconWidth = 24;
constexpr int kChevronWidth = 12;
constexpr int kLineGap = 4;

// The preview's lines at a width, at most two, the second elided when cut.
QStringList previewLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetrics metrics(font);
    for (int i = 0; i < spans.size() && i < 2; ++i) {
        // The second line takes everything that is left, so eliding it shows that text is missing.
        // With spans starting at 0, 40 and 78, the first piece is characters 0 to 39 and the
        // second runs from 40 to the end.
        QString piece = text.mid(spans[i].first, i == 1 ? -1 : spans[i].second);
        piece.replace(QLatin1Char('\n'), QLatin1Char(' '));
        piece = piece.trimmed();
        if (i == 1 || spans.size() == 1)
            piece = metrics.elidedText(piece, Qt::ElideRight, width);
        lines.append(piece);
    }
    return lines;
}

} // namespace

struct NoteRow::Geometry {
    int textWidth = 0;
    QStringList preview;
    int height = 0;
};

QString NoteRow::previewText(const QString& body)
{
    const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(body);
    // Counts graphemes, so an emoji made of several code units counts once and is not split.
    if (TextUtil::graphemeCount(trimmed) <= kPreviewLength)
        return trimmed;
    // The dots come on top of the limit: a cut preview has 103 characters.
    return TextUtil::graphemePrefix(trimmed, kPreviewLength) + QStringLiteral("...");
}

NoteRow::NoteRow(const MKNote& note, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap))
{
    setObjectName(kIdentifier);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            // The copy keeps the action alive while it runs, even if it calls setOnTap or deletes
            // the row.
            const auto run = m_onTap;
            run();
        }
    });
    setNote(note);
}

void NoteRow::setNote(const MKNote& note)
{
    m_note = note;
    m_preview = previewText(note.body);
    // Painted: heard by the note's title, then the start of its text (a
    // note without a title by that text alone).
    const bool titled = !note.title.trimmed().isEmpty();
    // Falls back to a fixed word when title and body are both blank, so the row still has a name.
    setAccessibleName(titled ? note.title : m_preview.isEmpty() ? QStringLiteral("Note") : m_preview);
    // An untitled note already has the preview as its name, so giving it here too would repeat it.
    setAccessibleDescription(titled ? m_preview : QString());
    updateGeometry();
    update();
}

NoteRow::Geometry NoteRow::geometryFor(int width) const
{
    Geometry g;
    // What is left beside the paddings, icon, chevron and two gaps: a row 320 wide leaves 320 - 32
    // - 24 - 12 - 24 = 228.
    g.textWidth = qMax(0, width - 2 * kPadH - kIconWidth - kChevronWidth - 2 * kSpacing);
    g.preview = previewLines(m_preview, pixelFont(font(), 13), g.textWidth);
    const int titleHeight = QFontMetrics(pixelFont(font(), 16, QFont::Medium)).height();
    const int lineHeight = QFontMetrics(pixelFont(font(), 13)).height();
    // The title line counts even when the title is empty. With a title 19 high and two preview
    // lines of 16, the text is 19 + 4 + 32 = 55 and the row 79.
    int text = titleHeight;
    if (!g.preview.isEmpty())
        text += kLineGap + int(g.preview.size()) * lineHeight;
    g.height = 2 * kPadV + qMax(text, 16);
    return g;
}

int NoteRow::heightForWidth(int width) const
{
    return geometryFor(width).height;
}

QSize NoteRow::sizeHint() const
{
    return {320, heightForWidth(320)};
}

bool NoteRow::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        update();
    return QAbstractButton::event(event);
}

void NoteRow::paintEvent(QPaintEvent*)
{
    const AppearanceMode mode = environmentAppearanceMode(this);
    const QColor accent = colorFromHex(mk::palette(environmentTheme(this)).accent);
    const QColor dark = colorFromHex(u"111827");
    const bool light = mode == AppearanceMode::light;
    const QColor icon = mode == AppearanceMode::medium ? QColor(Qt::white) : accent;
    const QColor title = light ? dark : QColor(Qt::white);
    const QColor muted = light ? withAlpha(dark, 0.5) : withAlpha(Qt::white, mode == AppearanceMode::dark ? 0.5 : 0.64);
    const QColor fill = light ? QColor(Qt::white) : withAlpha(Qt::white, mode == AppearanceMode::dark ? 0.06 : 0.12);
    const QColor border = light ? colorFromHex(u"E5E7EB")
                                : withAlpha(Qt::white, mode == AppearanceMode::dark ? 0.10 : 0.18);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Inset by half a pixel so that the one-pixel border lies on whole pixels and inside the
    // widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(card, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(card);

    const Geometry g = geometryFor(width());
    const int centreY = height() / 2;
    IconProvider::shared().paintCached(p, QRectF(kPadH, centreY - 8, kIconWidth, 16), u"doc.text", icon);

    const QFont titleFont = pixelFont(font(), 16, QFont::Medium);
    const QFont previewFont = pixelFont(font(), 13);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics previewMetrics(previewFont);
    const int x = kPadH + kIconWidth + kSpacing;
    int textHeight = titleMetrics.height();
    if (!g.preview.isEmpty())
        textHeight += kLineGap + int(g.preview.size()) * previewMetrics.height();
    // The block has to be summed as in geometryFor. In a row 79 high with 55 of text, 39 - 27 puts
    // the title at 12, the vertical padding.
    int y = centreY - textHeight / 2;
    p.setFont(titleFont);
    p.setPen(title);
    // Drawing at a point takes y as the baseline, hence the added ascent.
    p.drawText(QPoint(x, y + titleMetrics.ascent()),
               titleMetrics.elidedText(m_note.title, Qt::ElideRight, g.textWidth));
    y += titleMetrics.height() + kLineGap;
    p.setFont(previewFont);
    p.setPen(muted);
    for (const QString& line : g.preview) {
        p.drawText(QPoint(x, y + previewMetrics.ascent()), line);
        y += previewMetrics.height();
    }
    IconProvider::shared().paintCached(p, QRectF(width() - kPadH - kChevronWidth, centreY - 6, kChevronWidth, 12),
                                       u"chevron.right", muted);
}

} // namespace mk
