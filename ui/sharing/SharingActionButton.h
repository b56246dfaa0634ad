#pragma once

#include <QAbstractButton>

class QLabel;

namespace mk {

class BusySpinner;

// The label of a sharing action ("Add User", "Stop Sharing"): a symbol, or a
// small progress indicator while the action runs, and the title at 14 px
// medium, all in one colour, padded 12 above and below and 16 at the sides.
class SharingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SharingActionButton(QWidget* parent = nullptr);

    // An empty symbol shows the title alone.
    void setLook(const QString& symbol, int symbolPixelSize, const QString& title, const QColor& color, bool loading);
    bool isLoading() const { return m_loading; }
    // 12 above and below and 16 at the sides unless set.
    void setPadding(const QMargins& padding);
    // 14 px medium unless set.
    void setTitleFont(int pixelSize, QFont::Weight weight);
    // A rounded fill behind the label; none unless set.
    void setFill(const QColor& fill, int cornerRadius);
    QString symbol() const { return m_symbol; }
    BusySpinner* spinner() const { return m_spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_title;
    BusySpinner* m_spinner;
    QString m_symbol;
    bool m_loading = false;
    QColor m_fill = Qt::transparent;
    int m_cornerRadius = 0;
};

} // namespace mk
