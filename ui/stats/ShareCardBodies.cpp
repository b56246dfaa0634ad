/*
 * Builds the middle of a share card as a CardStack: a builder reads its figures from the
 * calculator, measures its texts and adds pieces from top to bottom, and cardBody() picks the
 * builder for a template. Nothing is drawn while building. A piece is a band height plus a closure
 * that draws into that band later, when the stack is painted, so the closures hold copies of what
 * they need, and the height given to add() has to agree with what the closure draws. Sizes scale
 * with unit() or with shares of the card's width and height, apart from small fixed gaps.
 */
#include "ui/stats/ShareCardBodies.h"

#include "stats/StatsCalculator.h"
#include "ui/components/IconProvider.h"
#include "ui/stats/ShareCardLook.h"

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <array>

namespace mk {

namespace {

// A free function, since no class here supplies a translation context; the bodies' texts are
// looked up under "ShareCard".
QString tr(const char* text)
{
    return QCoreApplication::translate("ShareCard", text);
}

QColor white(qreal opacity = 1.0)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

// The card unit: 3.6 on the 1080-wide image.
qreal unit(const QSizeF& size)
{
    return size.width() / 1080.0 * 3.6;
}

// The flame: the accent fading to 60 % towards its top.
CardStack::Paint accentFlame(qreal side, const QColor& accent)
{
    // The accent arrives as a reference and is copied, because the closure runs after the builder
    // that made it has returned.
    return [side, accent](QPainter& p, const QRectF& band) {
        // Whole pixels and at least one, so the image is not empty: a side of 142.56 on the
        // 1080-wide card gives 143 x 143.
        const int pixels = qMax(1, qCeil(side));
        QImage glyph(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            // This painter has to be gone before the glyph is drawn below, hence the inner scope.
            QPainter g(&glyph);
            g.setRenderHint(QPainter::Antialiasing);
            IconProvider::shared().paint(g, QRectF(0, 0, pixels, pixels), u"flame.fill", Qt::white);
            // SourceIn takes the new colour but keeps the opacity of the white glyph already
            // there, so filling the whole square tints the flame and leaves the rest transparent.
            // Without it the fill would cover the square.
            g.setCompositionMode(QPainter::CompositionMode_SourceIn);
            // Runs upwards: stop 0, the full accent, lies at the bottom edge and stop 1 at the
            // top.
            QLinearGradient fade(0, pixels, 0, 0);
            QColor faded = accent;
            faded.setAlphaF(0.6f);
            fade.setColorAt(0, accent);
            fade.setColorAt(1, faded);
            g.fillRect(glyph.rect(), fade);
        }
        // The image was rounded up to whole pixels, so it is scaled back to the exact side here.
        p.drawImage(QRectF(band.center().x() - side / 2, band.top(), side, side), glyph);
    };
}

// A thin rounded bar across the middle of the band.
CardStack::Paint bar(qreal width, qreal height)
{
    return [width, height](QPainter& p, const QRectF& band) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.15));
        p.drawRoundedRect(QRectF(band.center().x() - width / 2, band.top(), width, height), 1, 1);
    };
}

// A symbol and a text side by side, 4 points apart, centred as one line.
void addSymbolLine(CardStack& stack, const QString& name, qreal side, const QColor& symbolColor, const QString& text,
                   const QFont& font, const QColor& textColor)
{
    const qreal height = qMax(side, lineHeight(font));
    // The line is centred as a whole by this width. The 4 between symbol and text appears again in
    // the drawing below, and the two have to agree.
    const qreal width = side + 4 + textWidth(font, text);
    stack.add(height, [=](QPainter& p, const QRectF& band) {
        const qreal left = band.center().x() - width / 2;
        IconProvider::shared().paint(p, QRectF(left, band.center().y() - side / 2, side, side), name, symbolColor);
        p.setFont(font);
        p.setPen(textColor);
        // The box runs `side` + 4 past the measured text, which left alignment leaves empty.
        p.drawText(QRectF(left + side + 4, band.top(), width, band.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    });
}

QFont bold(qreal px, qreal tracking = 0)
{
    return cardFont(px, QFont::Bold, tracking);
}
QFont medium(qreal px)
{
    return cardFont(px, QFont::Medium);
}

// A spaced-out title over a large number and its caption, the caption drawn
// `lift` higher than its place.
void addHeadline(CardStack& stack, const QString& title, qint64 number, const QString& caption, qreal u, qreal lift)
{
    // Three pieces of their own, so the stack's spacing applies to them as well; the lift draws
    // the caption closer to the number.
    stack.addText(title, bold(16 * u, 3), white(0.60));
    stack.addText(QString::number(number), bold(64 * u), Qt::white);
    stack.addText(caption, medium(14 * u), white(0.70), lift);
}

// The week's ring: a faint full circle under the accent arc that starts at
// the top and runs clockwise, with the rate in its middle.
CardStack::Paint ring(qreal side, qint64 rate, qreal u, const QColor& accent)
{
    return [=](QPainter& p, const QRectF& band) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(band.center().x() - side / 2, band.top(), side, side);
        // The stroke is centred on the box's edge, so half of it lies outside the box: a side of
        // 302.4 gives a line of 30.24 that reaches 15.12 beyond.
        const qreal line = 0.1 * side;
        // Cleared because a brush left on the painter would fill the disc.
        p.setBrush(Qt::NoBrush);
        QPen track(white(0.10), line, Qt::SolidLine, Qt::FlatCap);
        p.setPen(track);
        p.drawEllipse(box);
        // At a rate of 0 the faint track stands alone.
        if (rate > 0) {
            QPen arc(accent, line, Qt::SolidLine, Qt::RoundCap);
            p.setPen(arc);
            // A rate of 75 gives 0.75 and a span of -4320 sixteenths, negative for clockwise.
            // Above 100 the arc stops at one full turn, while the text in the middle still shows
            // the rate as it is.
            const qreal fraction = qMin<qreal>(1.0, qreal(rate) / 100.0);
            // Qt counts sixteenths of a degree, counter-clockwise from 3 o'clock.
            p.drawArc(box, 90 * 16, -qRound(fraction * 360 * 16));
        }
        p.setFont(bold(14 * u * 1.4));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, QString::number(rate) + QStringLiteral("%"));
    };
}

// A number over its caption, centred on `centreX`.
struct Column {
    QString number;
    QString caption;
    QFont numberFont;
    QFont captionFont;

    qreal width() const { return qMax(textWidth(numberFont, number), textWidth(captionFont, caption)); }
    // The 4 is the gap paint() leaves between number and caption, so the two change together.
    qreal height() const { return lineHeight(numberFont) + 4 + lineHeight(captionFont); }
    void paint(QPainter& p, qreal centreX, qreal top) const
    {
        const qreal w = width();
        p.setFont(numberFont);
        p.setPen(Qt::white);
        // The box is one wider than measured on both sides, so a rounded measurement does not cut
        // the text's edges, and its centre stays on `centreX`.
        p.drawText(QRectF(centreX - w / 2 - 1, top, w + 2, lineHeight(numberFont)), Qt::AlignCenter, number);
        p.setFont(captionFont);
        p.setPen(white(0.60));
        p.drawText(QRectF(centreX - w / 2 - 1, top + lineHeight(numberFont) + 4, w + 2, lineHeight(captionFont)),
                   Qt::AlignCenter, caption);
    }
};

// One all-time line: symbol and label at the leading edge, the value flush
// right; the symbols share one column so the labels line up.
CardStack::Paint secondaryStat(const QString& icon, const QString& label, const QString& value, qreal fontSize,
                               const QSizeF& size, const QColor& highlight)
{
    // Copies the strings, the size and the colour although they come as references: the list the
    // strings are taken from is gone by the time this draws.
    return [=](QPainter& p, const QRectF& band) {
        const QRectF row = band.adjusted(0.06 * size.width(), 0, -0.06 * size.width(), 0);
        // The symbol is centred in a frame wider than itself: a font size of 10 gives a frame of
        // 14 with 2 free on both sides, and the label starts at 20.
        const qreal iconFrame = fontSize * 1.4;
        IconProvider::shared().paint(
            p, QRectF(row.left() + (iconFrame - fontSize) / 2, row.center().y() - fontSize / 2, fontSize, fontSize),
            icon, highlight);
        p.setFont(medium(fontSize));
        p.setPen(white(0.60));
        p.drawText(QRectF(row.left() + iconFrame + 6, row.top(), row.width(), row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setFont(cardFont(fontSize, QFont::DemiBold));
        p.setPen(Qt::white);
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, value);
    };
}

} // namespace

QString dayCount(qint64 days)
{
    // The words come from the "ShareCard" translations for the statistics screen too, whose
    // longest streak is written by this function.
    return QString::number(days) + QStringLiteral(" ") + (days == 1 ? tr("day") : tr("days"));
}

CardStack streakCardBody(const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats)
{
    const qreal u = unit(size);
    const qreal h = size.height();
    CardStack stack(0.02 * h);
    // Band height and flame side are the same value, 142.56 on a 1080-wide card, so the flame
    // fills its band exactly; change both together.
    stack.add(18 * u * 2.2, accentFlame(18 * u * 2.2, look.accent), 0, 0.01 * h);
    stack.addText(QString::number(stats.currentStreak()), bold(80 * u), Qt::white);
    stack.addText(tr("day streak"), medium(22 * u), white(0.80));
    // The padding comes on top of the stack's spacing: 28.8 above and below on a card 1920 high.
    stack.add(2, bar(0.3 * size.width(), 2), 0.015 * h, 0.015 * h);
    addSymbolLine(stack, QStringLiteral("trophy.fill"), 14 * u, look.highlight,
                  tr("Longest: ") + dayCount(stats.longestStreak()), medium(14 * u), white(0.70));
    return stack;
}

CardStack weeklyCardBody(const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats)
{
    const qreal u = unit(size);
    const qreal h = size.height();
    CardStack stack(0.025 * h);
    addHeadline(stack, tr("THIS WEEK"), stats.completedThisWeek(), tr("completed"), u, 0.01 * h);
    const qreal side = 0.28 * size.width();
    // The side is both the band's height and the ring's diameter, about 302 on a 1080-wide card.
    stack.add(side, ring(side, stats.weekCompletionRate(), u, look.accent));
    addSymbolLine(stack, QStringLiteral("checklist"), 14 * u, look.highlight,
                  QString::number(stats.remainingThisWeek()) + tr(" remaining"), medium(14 * u), white(0.70));
    return stack;
}

CardStack monthlyCardBody(const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats)
{
    const qreal u = unit(size);
    const qreal w = size.width();
    const qreal h = size.height();
    CardStack stack(0.025 * h);
    stack.addText(tr("THIS MONTH"), bold(16 * u, 3), white(0.60));

    // Both columns are complete before the piece is added, since their heights decide its band;
    // the closure below takes copies of them.
    const Column created{QString::number(stats.createdThisMonth()), tr("created"), bold(36 * u), medium(14 * u)};
    const Column completed{QString::number(stats.completedThisMonth()), tr("completed"), bold(36 * u), medium(14 * u)};
    const qreal gap = 0.08 * w;
    const qreal dividerHeight = 0.08 * h;
    // With columns 200 and 240 wide on a 1080-wide card the gap is 86.4 and the row is 200 + 86.4
    // + 2 + 86.4 + 240 = 614.8.
    const qreal rowWidth = created.width() + gap + 2 + gap + completed.width();
    const qreal rowHeight = qMax(created.height(), dividerHeight);
    stack.add(rowHeight, [=](QPainter& p, const QRectF& band) {
        // The row is centred as a whole and its columns are placed from its two ends, so the
        // divider moves off the card's centre when the columns differ in width.
        const qreal left = band.center().x() - rowWidth / 2;
        created.paint(p, left + created.width() / 2, band.center().y() - created.height() / 2);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.15));
        p.drawRoundedRect(QRectF(left + created.width() + gap, band.center().y() - dividerHeight / 2, 2, dividerHeight),
                          1, 1);
        completed.paint(p, left + rowWidth - completed.width() / 2, band.center().y() - completed.height() / 2);
    });

    const QFont rateFont = bold(56 * u);
    const QFont captionFont = medium(14 * u);
    const QString rate = QString::number(stats.monthCompletionRate()) + QStringLiteral("%");
    // Taken out of `look` so that the closure carries this one colour and not a copy of the whole
    // look.
    const QColor highlight = look.highlight;
    stack.add(lineHeight(rateFont) + 2 + lineHeight(captionFont), [=](QPainter& p, const QRectF& band) {
        // Three bands wide around the same centre, so a text wider than the band is still centred
        // and has room to draw.
        const QRectF wide = band.adjusted(-band.width(), 0, band.width(), 0);
        p.setFont(rateFont);
        p.setPen(highlight);
        p.drawText(QRectF(wide.left(), band.top(), wide.width(), lineHeight(rateFont)), Qt::AlignCenter, rate);
        p.setFont(captionFont);
        p.setPen(white(0.70));
        p.drawText(QRectF(wide.left(), band.top() + lineHeight(rateFont) + 2, wide.width(), lineHeight(captionFont)),
                   Qt::AlignCenter, tr("completion rate"));
    });
    return stack;
}

CardStack allTimeCardBody(const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats)
{
    const qreal u = unit(size);
    const qreal h = size.height();
    CardStack stack(0.02 * h);
    addHeadline(stack, tr("MY JOURNEY"), stats.totalCompleted(), tr("tasks completed"), u, 0.008 * h);
    stack.add(2, bar(0.3 * size.width(), 2), 0.01 * h, 0.01 * h);

    const qreal fontSize = 13 * u;
    // Measured with the same font the labels are drawn in, and never less than the symbol's side.
    const qreal rowHeight = qMax(fontSize, lineHeight(medium(fontSize)));
    const qreal gap = 0.012 * h;
    const QList<std::array<QString, 3>> rows{
        {QStringLiteral("folder.fill"), tr("Projects"), QString::number(stats.projectCount)},
        {QStringLiteral("flame.fill"), tr("Current Streak"), dayCount(stats.currentStreak())},
        {QStringLiteral("calendar"), tr("Member Since"), stats.memberSinceYear()},
    };
    QList<CardStack::Paint> painters;
    for (const auto& [icon, label, value] : rows)
        painters.append(secondaryStat(icon, label, value, fontSize, size, look.highlight));
    // The three rows and two gaps are written out here, while the closure walks the list: a fourth
    // row needs 4 and 3, or it would be drawn below its band.
    stack.add(3 * rowHeight + 2 * gap, [=](QPainter& p, const QRectF& band) {
        for (int i = 0; i < painters.size(); ++i) {
            // Each row sets its own font and pen, and the restore keeps them from carrying over to
            // the next row.
            p.save();
            painters[i](p, QRectF(band.left(), band.top() + i * (rowHeight + gap), band.width(), rowHeight));
            p.restore();
        }
    });
    return stack;
}

CardStack cardBody(ShareCardTemplate kind, const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats)
{
    switch (kind) {
    case ShareCardTemplate::streak: return streakCardBody(size, look, stats);
    case ShareCardTemplate::weekly: return weeklyCardBody(size, look, stats);
    case ShareCardTemplate::monthly: return monthlyCardBody(size, look, stats);
    case ShareCardTemplate::allTime: return allTimeCardBody(size, look, stats);
    }
    // Reached only by a value outside the four templates: an empty stack, so the card shows its
    // background and watermark alone.
    return CardStack(0);
}

} // namespace mk
