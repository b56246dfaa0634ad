#pragma once

#include "stats/ShareCardTemplate.h"
#include "ui/stats/CardStack.h"

#include <QSizeF>

namespace mk {

struct ShareCardLook;
struct StatsCalculator;

// The figures in the middle of a share card, one body per template. Every
// measure follows the card's size (its unit is a three-hundredth of the
// width), apart from a few fixed gaps and hairlines.
CardStack streakCardBody(const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats);
CardStack weeklyCardBody(const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats);
CardStack monthlyCardBody(const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats);
CardStack allTimeCardBody(const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats);
CardStack cardBody(ShareCardTemplate kind, const QSizeF& size, const ShareCardLook& look, const StatsCalculator& stats);

// "1 day", "12 days", "0 days".
QString dayCount(qint64 days);

} // namespace mk
