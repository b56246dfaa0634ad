#pragma once

#include <QWidget>

class QLabel;

namespace mk {

// A labelled run's heading in the history and the trash: the label in the
// accent on the leading side, its item count on the trailing side.
class HistorySectionHeader : public QWidget {
    Q_OBJECT
public:
    HistorySectionHeader(const QString& label, qint64 count, QWidget* parent = nullptr);

    // Shows another run's heading in this widget.
    void setContent(const QString& label, qint64 count);
    QString label() const;
    QString countText() const;

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();

    QLabel* m_label;
    QLabel* m_count;
};

} // namespace mk
