/*
 * Turns a title into coloured runs, shapes their joined text in one QTextLayout, paints it, and
 * maps mouse positions back to runs for links. setContent rebuilds the runs and marks the shaping
 * stale; relayout then breaks lines for a width when sizing, painting or hit testing asks. Layout
 * positions count characters of the joined text, not of the title, so formats, hit tests and the
 * ellipsis colour walk the runs adding up their lengths.
 */
#include "ui/components/TaskTitleText.h"
#include "ui/components/PlainLabel.h"

#include "platform/Desktop.h"
#include "smartinput/TaskLinkDetector.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLine>
#include <QToolTip>

namespace mk {

QList<TaskTitleText::Run> TaskTitleText::runs(const QString& title, const QColor& textColor, const QColor& linkColor,
                                              bool linksEnabled)
{
    QList<Run> result;
    for (const TaskLinkDetector::Segment& segment : TaskLinkDetector::segments(title)) {
        if (const TaskLinkDetector::Link* link = segment.link()) {
            Run run{link->label, linkColor, std::nullopt};
            // With links off a label keeps the link colour but carries no address.
            if (linksEnabled)
                run.link = link->url;
            result.append(run);
        } else {
            result.append(Run{segment.text, textColor, std::nullopt});
        }
    }
    return result;
}

QStringList TaskTitleText::linkUrls(const QString& title)
{
    QStringList urls;
    for (const TaskLinkDetector::Link& link : TaskLinkDetector::links(title))
        urls.append(link.url.toString());
    return urls;
}

TaskTitleText::TaskTitleText(Desktop* desktop, QWidget* parent) : QWidget(parent), m_desktop(desktop)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, moves arrive only while a button is held, and the pointing hand would not
    // show on hover.
    setMouseTracking(true);
    // Opening goes through the widget's own signal, so other listeners hear the same activation.
    // The Desktop is a plain pointer and must outlive this widget.
    connect(this, &TaskTitleText::linkActivated, this, [this](const QUrl& url) {
        if (m_desktop)
            m_desktop->openUrl(url);
    });
}

void TaskTitleText::setContent(const QString& title, const QFont& font, const QColor& textColor,
                               const QColor& linkColor, bool strikethrough, bool linksEnabled)
{
    QList<Run> newRuns = runs(title, textColor, linkColor, linksEnabled);
    // Comparing runs also catches a colour change under an unchanged title. When nothing differs,
    // the shaped text and cached sizes are kept.
    if (title == m_title && font == m_font && newRuns == m_runs && strikethrough == m_strikethrough &&
        linksEnabled == m_linksEnabled)
        return;
    m_title = title;
    m_font = font;
    m_runs = std::move(newRuns);
    m_strikethrough = strikethrough;
    m_linksEnabled = linksEnabled;
    m_text.clear();
    for (const Run& run : m_runs)
        m_text += run.text;
    const QStringList urls = linksEnabled ? linkUrls(title) : QStringList();
    m_linkToolTip = urls.join(QLatin1Char('\n'));
    setToolTip(plainToolTip(m_linkToolTip));
    setAccessibleName(m_text);
    // Needed together with forgetLayouts: the reset width gets relayout past its early return, and
    // this flag makes it hand over the new text.
    m_shapedStale = true;
    forgetLayouts();
    updateGeometry();
    update();
}

void TaskTitleText::setMaximumLines(int lines)
{
    if (m_maxLines == lines)
        return;
    m_maxLines = lines;
    // The shaping stays valid, but relayout applies the limit only after breaking lines, so the
    // known width has to be dropped.
    forgetLayouts();
    updateGeometry();
    update();
}

QString TaskTitleText::displayText() const
{
    return m_text;
}

void TaskTitleText::forgetLayouts()
{
    // Real widths are raised to at least 1, so -1 matches no request.
    m_layoutWidth = -1;
    m_laidAt[0] = {};
    m_laidAt[1] = {};
    m_sizeHint.reset();
}

TaskTitleText::Laid TaskTitleText::layoutFor(int width) const
{
    width = qMax(width, 1);
    for (const LaidAt& known : m_laidAt)
        if (known.width == width)
            return known.laid;
    // A cache hit above skips this, and another width may have been laid out since, so m_layout
    // need not match the width last asked for. Painting and hit testing therefore call
    // relayout(width()) themselves.
    relayout(width);
    Laid laid;
    laid.lines = m_visibleLines;
    if (m_visibleLines == 0) {
        laid.height = QFontMetrics(m_font).height();
    } else {
        const QTextLine last = m_layout.lineAt(m_visibleLines - 1);
        // Rounded up so a fraction of a pixel is not cut off: two lines of 18.4 give 37.
        laid.height = qCeil(last.y() + last.height());
    }
    m_laidAt[m_nextLaidAt] = {width, laid};
    // Flips between 0 and 1, so the older entry is overwritten next.
    m_nextLaidAt ^= 1;
    return laid;
}

void TaskTitleText::relayout(int width) const
{
    width = qMax(width, 1);
    if (width == m_layoutWidth)
        return;
    m_layoutWidth = width;
    m_layout.clearLayout();
    // Text, font and formats are handed over only when they changed: each
    // hand-over drops the shaped glyphs, and a new width only needs the
    // lines broken again.
    if (m_shapedStale) {
        m_shapedStale = false;
        m_layout.setText(m_text);
        QFont font = m_font;
        // Set on a copy, because setContent compares m_font with the caller's font.
        font.setStrikeOut(m_strikethrough);
        m_layout.setFont(font);
        QTextOption option;
        // A word wider than the widget is broken inside rather than running past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        // Ranges follow each other without gaps: runs of 4 and 6 characters become start 0, length
        // 4 and start 4, length 6.
        int start = 0;
        for (const Run& run : m_runs) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = int(run.text.size());
            range.format.setForeground(run.color);
            formats.append(range);
            start += range.length;
        }
        m_layout.setFormats(formats);
    }
    m_layout.beginLayout();
    qreal y = 0;
    m_visibleLines = 0;
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++m_visibleLines;
    }
    m_layout.endLayout();
    // Only the count is limited; the layout keeps its further lines. With five lines and a limit
    // of two, paintEvent sees 2 < 5 and knows the title is cut.
    if (m_maxLines > 0)
        m_visibleLines = qMin(m_visibleLines, m_maxLines);
}

int TaskTitleText::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize TaskTitleText::sizeHint() const
{
    if (!m_sizeHint) {
        const QFontMetrics metrics(m_font);
        // The two spare pixels keep rounding from wrapping a title laid out at its natural width.
        const int natural = metrics.horizontalAdvance(m_text) + 2;
        m_sizeHint = QSize(natural, heightForWidth(qMax(natural, 1)));
    }
    return *m_sizeHint;
}

QSize TaskTitleText::minimumSizeHint() const
{
    // Far below the natural width, so a host can narrow the title and let it wrap.
    return {QFontMetrics(m_font).averageCharWidth() * 4, QFontMetrics(m_font).height()};
}

void TaskTitleText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout(width());
}

void TaskTitleText::paintEvent(QPaintEvent*)
{
    relayout(width());
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int total = m_layout.lineCount();
    for (int i = 0; i < m_visibleLines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const bool cut = i == m_visibleLines - 1 && m_visibleLines < total;
        if (!cut) {
            line.draw(&p, QPointF(0, 0));
            continue;
        }
        // The last shown line of a cut title ends in an ellipsis in the colour
        // of the run it cuts into.
        QFont font = m_font;
        font.setStrikeOut(m_strikethrough);
        const QFontMetricsF metrics(font);
        const qreal ellipsisWidth = metrics.horizontalAdvance(QChar(0x2026));
        // Width 100 and an ellipsis of 12 leave 88 for text; a widget narrower than the ellipsis
        // leaves 0.
        const qreal room = qMax<qreal>(0, width() - ellipsisWidth);
        const int cutAt = line.xToCursor(room, QTextLine::CursorBetweenCharacters);
        p.save();
        // Clipping hides the rest of the line without touching the shaped text.
        p.setClipRect(QRectF(0, line.y(), line.cursorToX(cutAt), line.height()));
        line.draw(&p, QPointF(0, 0));
        p.restore();
        QColor colour = m_runs.isEmpty() ? palette().color(QPalette::WindowText) : m_runs.last().color;
        int pos = 0;
        for (const Run& run : m_runs) {
            // A cut exactly at a run's end takes that run's colour: with runs of 4 and 6, position
            // 4 picks the first and 5 the second.
            if (cutAt <= pos + run.text.size()) {
                colour = run.color;
                break;
            }
            pos += int(run.text.size());
        }
        p.setFont(font);
        p.setPen(colour);
        // drawText places the baseline, hence the ascent added to the line's top.
        p.drawText(QPointF(line.cursorToX(cutAt), line.y() + line.ascent()), QString(QChar(0x2026)));
    }
}

std::optional<QUrl> TaskTitleText::linkAt(const QPoint& pos) const
{
    if (!m_linksEnabled)
        return std::nullopt;
    relayout(width());
    for (int i = 0; i < m_visibleLines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (pos.y() < line.y() || pos.y() >= line.y() + line.height())
            continue;
        // Past the text, xToCursor would still answer with a position in the line, and blank space
        // could act as a link.
        if (pos.x() > line.naturalTextWidth())
            return std::nullopt;
        // Asks for the character under the point, not the nearest gap, so the right half of a
        // label's last letter still belongs to it.
        const int cursor = line.xToCursor(pos.x(), QTextLine::CursorOnCharacter);
        int start = 0;
        for (const Run& run : m_runs) {
            const int end = start + int(run.text.size());
            if (cursor >= start && cursor < end)
                return run.link;
            start = end;
        }
    }
    return std::nullopt;
}

void TaskTitleText::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(linkAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TaskTitleText::mousePressEvent(QMouseEvent* event)
{
    // An accepted press also brings the release here. Other presses go to QWidget, which ignores
    // them, so a parent can handle the click.
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : std::nullopt;
    if (m_pressedLink)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TaskTitleText::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before anything else, so no press outlives its release. The link opens only if the
    // release lands on an equal address; dragging off cancels it.
    const std::optional<QUrl> pressed = std::exchange(m_pressedLink, std::nullopt);
    if (pressed && linkAt(event->position().toPoint()) == pressed) {
        event->accept();
        emit linkActivated(*pressed);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace mk
