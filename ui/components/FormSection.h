#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace mk {

// One section of a grouped form: an optional small header above a rounded
// card whose rows are parted by hairlines. Rows hidden with setVisible(),
// through their holder or themselves, take their hairline with them.
// Colours follow the widget's theme environment.
class FormSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowPaddingH = 12;
    static constexpr int kRowPaddingV = 8;
    static constexpr int kRadius = 10;

    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);

    QString headerText() const;
    QLabel* headerLabel() const { return m_header; }
    // Appends a row, padded, and returns the row's holder: show and hide
    // the row through it.
    QWidget* addRow(QWidget* row);
    QWidget* card() const { return m_card; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColors();

    QLabel* m_header = nullptr;
    QFrame* m_card = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace mk
