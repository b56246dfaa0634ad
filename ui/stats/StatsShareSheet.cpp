/*
 * Builds a dialog that shows one preview per card template, lets the user pick a template and a
 * format, and renders that pair as an image for the clipboard or for a PNG file. The choice lives
 * in m_template and m_format: the select() overloads change it, and shareCard() and saveImage()
 * read it when they render. Previews get their figures and look through callbacks, so a store
 * signal only has to ask for a repaint. The widgets must exist before applyColors() first runs,
 * because it reaches into them; it runs again on a format choice or an environment change.
 */
#include "ui/stats/StatsShareSheet.h"

#include "models/DateFormatting.h"
#include "platform/Clock.h"
#include "stats/StatsCalculator.h"
#include "ui/components/AppearanceColors.h"
#include "ui/components/HorizontalStrip.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/components/SystemDesktop.h"
#include "ui/stats/ShareCard.h"
#include "ui/stats/ShareCardLook.h"
#include "ui/stats/ShareCardPreviewButton.h"
#include "ui/stats/StatsStore.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// A button that draws its own pill: a rounded fill behind an optional symbol
// and its text, both in one colour.
class PillButton : public QAbstractButton {
public:
    // The font is settled here, and both sizeHint() and paintEvent() measure with it. The button
    // stretches sideways with its layout but keeps its hinted height.
    PillButton(const QString& text, const QString& identifier, int pixels, qreal radius, int padding, QWidget* parent)
        : QAbstractButton(parent), m_radius(radius), m_padding(padding)
    {
        // Heard by its text.
        setText(text);
        setObjectName(identifier);
        setCursor(Qt::PointingHandCursor);
        setFont(pixelFont(font(), pixels, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Colours come from outside because they depend on the theme and on whether the button is the
    // chosen one; applyColors() of the sheet sets them again whenever either changes.
    void setColors(const QColor& fill, const QColor& ink)
    {
        m_fill = fill;
        m_ink = ink;
        update();
    }
    // Asks for no repaint, so it belongs to the time before the button is first shown, which is
    // when the sheet calls it.
    void setSymbol(const QString& symbol) { m_symbol = symbol; }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Padding counts on both sides: with a padding of 14, the hint is 28 pixels wider and 28
        // taller than the text.
        return {fm.horizontalAdvance(text()) + 2 * m_padding, fm.height() + 2 * m_padding};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Darkening keeps the alpha, so a button with a transparent fill looks the same while
        // pressed.
        p.setBrush(isDown() ? m_fill.darker(110) : m_fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        const QFontMetricsF fm(font());
        const qreal symbol = m_symbol.isEmpty() ? 0 : fm.height();
        const qreal gap = m_symbol.isEmpty() ? 0 : 8;
        // Symbol, gap and text are centred as one group. In a button 200 wide, with a font height
        // of 20 and a text width of 50, the group is 20 + 8 + 50 = 78 wide, starts at 61, and its
        // text starts at 89. Without a symbol the first two parts are 0 and the text alone is
        // centred.
        const qreal width = symbol + gap + fm.horizontalAdvance(text());
        const qreal left = (this->width() - width) / 2;
        if (!m_symbol.isEmpty())
            IconProvider::shared().paint(p, QRectF(left, (height() - symbol) / 2, symbol, symbol), m_symbol, m_ink);
        p.setPen(m_ink);
        p.drawText(QRectF(left + symbol + gap, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    qreal m_radius;
    int m_padding;
    // Empty means text only: no symbol is painted and no gap is kept for it.
    QString m_symbol;
    QColor m_fill = Qt::transparent;
    QColor m_ink = Qt::white;
};

// The rounded track behind the format buttons.
class Track : public QWidget {
public:
    using QWidget::QWidget;
    // Plain fields: whoever sets them must call update() too, as applyColors() does.
    QColor fill;
    QColor outline;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        // A one-pixel pen is centred on its path, so the half-pixel inset puts the outline wholly
        // inside the widget; without it the outer half would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Created on the first call and then shared by every sheet. It is reached only when the sheet was
// given no desktop of its own.
Desktop& systemDesktop()
{
    static SystemDesktop desktop;
    return desktop;
}

} // namespace

// The store view made here is a child of the sheet and goes away with it. The build functions fill
// the members that applyColors() later uses, so their calls must stay ahead of it.
StatsShareSheet::StatsShareSheet(Services services, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_store(services.store ? new FirestoreStatsStore(*services.store, this) : nullptr)
{
    setObjectName(QStringLiteral("statsShare_sheet"));
    setWindowTitle(tr("Share Stats"));
    resize(820, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(buildHeader());
    column->addWidget(buildTemplateRow());
    column->addWidget(buildFormatSelector());
    // Takes up spare height, which keeps the note and the two buttons at the bottom edge.
    column->addStretch(1);

    auto* share = new PillButton(tr("Share"), QStringLiteral("statsShare_button_share"), 16, 12, 14, this);
    share->setSymbol(QStringLiteral("square.and.arrow.up"));
    connect(share, &QAbstractButton::clicked, this, &StatsShareSheet::shareCard);
    m_share = share;
    // The desktop's save dialog stands beside the clipboard, so the card can
    // also go to a file that any app opens.
    auto* save = new PillButton(tr("Save Image\u2026"), QStringLiteral("statsShare_button_saveImage"), 16, 12, 14,
                                this);
    save->setSymbol(QStringLiteral("arrow.down.to.line.compact"));
    connect(save, &QAbstractButton::clicked, this, &StatsShareSheet::saveImage);
    m_save = save;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_save);
    buttons->addWidget(m_share);
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(20, 0, 20, 16);
    bottom->setSpacing(6);
    m_copied = new QLabel(tr("Image copied. Paste it wherever you share."), this);
    m_copied->setObjectName(QStringLiteral("statsShare_text_copied"));
    m_copied->setTextFormat(Qt::PlainText);
    m_copied->setAlignment(Qt::AlignCenter);
    m_copied->setWordWrap(true);
    // A long saved-to path wraps or is cut here; it never widens the sheet.
    m_copied->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = m_copied->font();
    small.setPixelSize(12);
    m_copied->setFont(small);
    // Hidden until a share or save has something to report; while hidden it takes no room in the
    // layout.
    m_copied->setVisible(false);
    bottom->addWidget(m_copied);
    bottom->addLayout(buttons);
    column->addLayout(bottom);

    // The store's figures redraw the previews as they change.
    if (m_store)
        for (auto signal :
             {&StatsStore::tasksChanged, &StatsStore::sharedProjectTasksChanged, &StatsStore::projectsChanged,
              &StatsStore::streakDataChanged, &StatsStore::statsDataChanged})
            connect(m_store, signal, this, &StatsShareSheet::repaintPreviews);
    // Must come last: it colours the track, the pills, the close button, the title and the note
    // through their member pointers.
    applyColors();
}

StatsShareSheet::~StatsShareSheet() = default;

QWidget* StatsShareSheet::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 12, 0);
    auto* dismiss = new QToolButton(header);
    // An icon alone: heard as its tooltip.
    dismiss->setObjectName(QStringLiteral("statsShare_button_dismiss"));
    dismiss->setAccessibleName(tr("Close"));
    dismiss->setToolTip(tr("Close"));
    dismiss->setAutoRaise(true);
    dismiss->setCursor(Qt::PointingHandCursor);
    dismiss->setIconSize(QSize(14, 14));
    // The platform's cancel key, usually Escape, sends the button through the same clicked signal
    // as the mouse, so both ways of closing end in reject(). The icon is left to applyColors(),
    // because its colour follows the theme.
    dismiss->setShortcut(QKeySequence::Cancel);
    connect(dismiss, &QToolButton::clicked, this, &QDialog::reject);
    m_dismiss = dismiss;
    row->addWidget(dismiss);
    m_title = new QLabel(tr("Share Stats"), header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(pixelFont(m_title->font(), 15, QFont::DemiBold));
    row->addWidget(m_title, 1);
    // Balances the close button so the title sits in the middle.
    row->addSpacing(dismiss->sizeHint().width());
    return header;
}

// Makes one checked-off preview per template and keeps it in m_templates, where select(),
// repaintPreviews() and templateButton() find it.
QWidget* StatsShareSheet::buildTemplateRow()
{
    // Post cards are wide: what the sheet cannot show scrolls into view.
    auto* scroll = new HorizontalStrip(this);
    scroll->setObjectName(QStringLiteral("statsShare_strip_templates"));
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    // Each preview keeps room for its shadow at its sides: that room makes
    // up the 16-point gap between the cards and part of the 20-point margins.
    row->setContentsMargins(20 - ShareCardPreviewButton::kShadowMargin, 8, 20 - ShareCardPreviewButton::kShadowMargin,
                            0);
    // With a shadow margin of 6, say, the spacing is 16 - 12 = 4, and 6 + 4 + 6 gives the 16-point
    // gap. The shadow margin must not exceed 8: a negative spacing makes the layout fall back to
    // the style's own.
    row->setSpacing(16 - 2 * ShareCardPreviewButton::kShadowMargin);
    // This stretch and its twin after the loop share spare width equally, so the cards sit in the
    // middle when the strip is wider than they need.
    row->addStretch(1);
    for (ShareCardTemplate kind : allShareCardTemplates()) {
        // The preview gets functions instead of values, so it can ask for the current figures and
        // look when it needs them and nothing has to be pushed to it.
        auto* button = new ShareCardPreviewButton(
            kind, [this] { return stats(); }, [this] { return look(); }, strip);
        // Marks the starting template, since select() has not run yet.
        button->setSelected(kind == m_template);
        connect(button, &QAbstractButton::clicked, this, [this, kind] { select(kind); });
        m_templates.insert(kind, button);
        row->addWidget(button);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // QScrollArea::setWidget switches the widget's own fill back on, so it has to be turned off
    // again after that call.
    strip->setAutoFillBackground(false);
    // The height comes from the first preview alone, plus the row's top margin of 8. There must be
    // at least one template, because first() needs a filled map.
    scroll->fitContentHeight(m_templates.first()->sizeHint().height() + 8);
    m_strip = scroll;
    return scroll;
}

// The pills get equal stretch and so share the track evenly. Which one looks chosen is not decided
// here but in applyColors(), by comparing each key with m_format.
QWidget* StatsShareSheet::buildFormatSelector()
{
    auto* holder = new QWidget(this);
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(20, 0, 20, 0);
    auto* track = new Track(holder);
    auto* row = new QHBoxLayout(track);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    for (ShareCardFormat format : allShareCardFormats()) {
        auto* button = new PillButton(title(format), QStringLiteral("statsShare_button_format") + title(format), 14, 8,
                                      10, track);
        connect(button, &QAbstractButton::clicked, this, [this, format] { select(format); });
        m_formats.insert(format, button);
        row->addWidget(button, 1);
    }
    m_track = track;
    outer->addWidget(track);
    return holder;
}

// Nothing is cached: each call gathers the figures again, so a render after a store change already
// includes it.
StatsCalculator StatsShareSheet::stats() const
{
    return m_store->calculator(m_services.clock);
}

ShareCardLook StatsShareSheet::look() const
{
    return ShareCardLook::of(environmentTheme(this), environmentAppearanceMode(this));
}

// Goes over all previews so that the old choice loses its mark as the new one gains it. The note
// is hidden because it spoke of the card chosen before.
void StatsShareSheet::select(ShareCardTemplate kind)
{
    m_template = kind;
    for (ShareCardPreviewButton* b : m_templates)
        b->setSelected(b->kind() == kind);
    m_copied->setVisible(false);
}

// All previews take the new format, not just the selected one. applyColors() then moves the accent
// fill to the chosen pill and also repaints the previews.
void StatsShareSheet::select(ShareCardFormat format)
{
    m_format = format;
    for (ShareCardPreviewButton* b : m_templates)
        b->setFormat(format);
    m_copied->setVisible(false);
    applyColors();
}

// Renders afresh instead of reusing a preview. If the render yields no image, the clipboard, the
// last image and the note all stay as they were.
void StatsShareSheet::shareCard()
{
    const QImage image = ShareCard::render(m_template, m_format, look(), stats());
    if (image.isNull())
        return;
    m_lastShared = image;
    Desktop& desktop = m_services.desktop ? *m_services.desktop : systemDesktop();
    desktop.setClipboardImage(image);
    // The text is set each time because saveImage() writes its own messages into the same label.
    m_copied->setText(tr("Image copied. Paste it wherever you share."));
    m_copied->setVisible(true);
}

// The name holds the day but no time, so two saves on one day suggest the same name. Year-first
// dates also make the files sort by day.
QString StatsShareSheet::suggestedImageName(Timestamp now)
{
    return QStringLiteral("Marrowick_Stats_") + DateFormatting::isoDate().format(now) + QStringLiteral(".png");
}

// The card is rendered before the dialog opens, so the file shows the figures as they were at the
// click, even if the store changes while the user picks a place.
void StatsShareSheet::saveImage()
{
    const QImage image = ShareCard::render(m_template, m_format, look(), stats());
    if (image.isNull())
        return;
    Desktop& desktop = m_services.desktop ? *m_services.desktop : systemDesktop();
    SaveFileRequest request;
    request.title = tr("Save Image");
    request.suggestedName = suggestedImageName(Clock::orSystem(m_services.clock).now());
    request.nameFilters = {tr("PNG images (*.png)")};
    request.defaultSuffix = QStringLiteral("png");
    request.parent = this;
    std::optional<QString> path = desktop.chooseSaveFile(request);
    // No path or an empty one means nothing was chosen; the note and the last image are left
    // alone.
    if (!path || path->isEmpty())
        return;
    // Completes a name typed without a suffix: "card" becomes "card.png", and "card." also becomes
    // "card.png" because its dot is reused.
    if (QFileInfo(*path).suffix().isEmpty())
        *path += path->endsWith(QLatin1Char('.')) ? QStringLiteral("png") : QStringLiteral(".png");
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(*path);
    // The chain stops at the first failure. Unless commit() is reached and succeeds, the target is
    // not replaced, and a file already there keeps its content.
    const bool written = file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
    m_lastShared = image;
    m_copied->setText(written
                          ? tr("Image saved to %1").arg(QDir::toNativeSeparators(QFileInfo(*path).absoluteFilePath()))
                          : tr("Couldn't save the image: %1").arg(file.errorString()));
    m_copied->setVisible(true);
}

// update() only schedules a paint, so several store signals arriving together usually cost a
// single redraw.
void StatsShareSheet::repaintPreviews()
{
    for (ShareCardPreviewButton* b : m_templates)
        b->update();
}

// Safe to repeat at any time, as it derives everything from the current environment and the
// current format. The members are held as base types because Track and PillButton exist only here;
// the casts rely on the constructor and build functions having stored exactly those types.
void StatsShareSheet::applyColors()
{
    const AppearanceColors colors = AppearanceColors::of(this);
    const QString accentHex = mk::palette(environmentTheme(this)).accent;
    // The text colour on accent fills is derived from the accent itself, so it changes along with
    // the theme.
    const QColor onAccent = colorFromHex(preferredForegroundHex(accentHex));
    auto* track = static_cast<Track*>(m_track);
    track->fill = colors.cardFill;
    track->outline = colors.cardOutline;
    track->update();
    for (auto it = m_formats.begin(); it != m_formats.end(); ++it) {
        const bool chosen = it.key() == m_format;
        static_cast<PillButton*>(it.value())
            ->setColors(chosen ? colors.accent : QColor(Qt::transparent), chosen ? onAccent : colors.secondaryText);
    }
    static_cast<PillButton*>(m_share)->setColors(colors.accent, onAccent);
    static_cast<PillButton*>(m_save)->setColors(colors.cardFill, colors.accent);
    static_cast<QToolButton*>(m_dismiss)->setIcon(
        QIcon(IconProvider::shared().pixmap(u"xmark", colors.secondaryText, 14, devicePixelRatioF())));
    // One palette copy serves both labels: it is given to the title first, then its text colour is
    // swapped for the note.
    QPalette text = m_title->palette();
    text.setColor(QPalette::WindowText, colors.primaryText);
    m_title->setPalette(text);
    text.setColor(QPalette::WindowText, colors.secondaryText);
    m_copied->setPalette(text);
    repaintPreviews();
    update();
}

// Recolours on an environment change, then still passes the event on so that QDialog's own
// handling is kept.
bool StatsShareSheet::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QDialog::event(event);
}

void StatsShareSheet::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppearanceColors::of(this).sheetBackground);
}

} // namespace mk
