#pragma once

#include "ui/stats/StatsScreenModel.h"

#include <QColor>
#include <QMap>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mk {

struct AppearanceColors;

// One section of the statistics screen: a small upper-case header with its
// symbol over a rounded card of label/value rows. Rows are kept by label and
// only their texts change; a row missing from the state is hidden.
class StatsSection : public QWidget {
    Q_OBJECT
public:
    StatsSection(const StatsSectionState& state, QWidget* parent = nullptr);

    void setRows(const QList<StatsRowState>& rows);
    // The card's own column, for pieces other than rows (above or below them).
    QVBoxLayout* cardLayout() const { return m_card; }
    QVBoxLayout* rowLayout() const { return m_rows; }
    void applyColors(const AppearanceColors& colors);

    QLabel* titleLabel() const { return m_title; }
    // The value label of a row, shown or not; null for a label never shown.
    QLabel* valueLabel(const QString& label) const;

private:
    struct Row {
        QWidget* widget;
        QLabel* label;
        QLabel* value;
    };
    Row& row(const QString& label);

    QString m_icon;
    QLabel* m_symbol;
    QLabel* m_title;
    QWidget* m_cardWidget;
    QVBoxLayout* m_card;
    QVBoxLayout* m_rows;
    QMap<QString, Row> m_rowsByLabel;
    QColor m_fill;
    QColor m_outline;
    QColor m_labelInk;
    QColor m_valueInk;
};

} // namespace mk
