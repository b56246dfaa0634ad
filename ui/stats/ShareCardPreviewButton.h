#pragma once

#include "stats/ShareCardFormat.h"
#include "stats/ShareCardTemplate.h"

#include <QAbstractButton>
#include <functional>

namespace mk {

struct ShareCardLook;
struct StatsCalculator;

// A template button of the share sheet: the live card of its template,
// 320 high in the chosen shape, over the template's title. The chosen one is
// outlined in the accent and casts a larger accent shadow.
class ShareCardPreviewButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 320;
    // Room beside the card for its shadow.
    static constexpr int kShadowMargin = 8;

    // `stats` and `look` are read at every paint, so the card follows the
    // store and the theme.
    ShareCardPreviewButton(ShareCardTemplate kind, std::function<StatsCalculator()> stats,
                           std::function<ShareCardLook()> look, QWidget* parent = nullptr);

    ShareCardTemplate kind() const { return m_kind; }
    void setFormat(ShareCardFormat format);
    ShareCardFormat format() const { return m_format; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Where the card lies inside the button.
    QRect cardRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShareCardTemplate m_kind;
    ShareCardFormat m_format = ShareCardFormat::story;
    bool m_selected = false;
    std::function<StatsCalculator()> m_stats;
    std::function<ShareCardLook()> m_look;
};

} // namespace mk
