#pragma once

#include "smartinput/NLChipInfo.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace mk {

// One recognised phrase as a small capsule: its emoji and label, and with a
// dismiss action a cross, the whole capsule then being one button that runs
// the action once per click. Without an action it is an inert label. Colours
// come from the environment's theme and mode at every paint.
class NLChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kIdentifier{"component_chip_nlKeyword"};

    explicit NLChip(NLChipInfo chip, std::function<void()> onDismiss = {}, QWidget* parent = nullptr);

    const NLChipInfo& chip() const { return m_chip; }
    // Shows another phrase of the same kind: a row whose phrase grows with
    // each keystroke keeps its chip. A dismiss action is needed exactly
    // when the chip was made with one.
    void setChip(NLChipInfo chip, std::function<void()> onDismiss = {});
    bool isDismissable() const { return bool(m_onDismiss); }
    // The label's colour and the cross's, for the current environment.
    QColor tint() const;
    QColor crossColor() const;
    QColor fillColor() const;
    // The label as drawn at the current width.
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the chip's fonts measure: asked by every layout pass and paint,
    // and an emoji's advance loads its colour glyph, so it is measured once
    // per font.
    struct Metrics {
        int emojiAdvance = 0;
        int labelAdvance = 0;
        int height = 0;
    };

    QFont emojiFont() const;
    QFont labelFont() const;
    const Metrics& metrics() const;
    int fixedWidth() const;
    void paintChip(QPainter& p, const QString& label) const;

    NLChipInfo m_chip;
    std::function<void()> m_onDismiss;
    mutable std::optional<Metrics> m_metrics;
};

} // namespace mk
