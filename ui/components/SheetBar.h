#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

// The top bar of a sheet: a quiet cancelling button at the leading edge
// (optional), the title in the middle and the semibold primary action at the
// trailing edge, coloured from the widget's theme environment.
class SheetBar : public QWidget {
    Q_OBJECT
public:
    // An empty `cancelText` leaves the leading button out.
    SheetBar(const QString& title, const QString& cancelText, const QString& cancelIdentifier,
             const QString& primaryText, const QString& primaryIdentifier, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* primaryButton() const { return m_primary; }
    QLabel* titleLabel() const { return m_title; }
    void setTitle(const QString& title);

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();

    QPushButton* m_cancel = nullptr;
    QPushButton* m_primary = nullptr;
    QLabel* m_title = nullptr;
};

// Sets a sheet's palette for its full-bleed background and text colours.
void applySheetPalette(QWidget* sheet);

} // namespace mk
