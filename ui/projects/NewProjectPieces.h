#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace mk {

class BusySpinner;

// A 44-point round icon choice; selected: white symbol on the accent.
class IconChoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    IconChoiceButton(const QString& symbol, bool suggested, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_suggested;
    bool m_selected = false;
};

// A 32-point colour swatch with a ring while chosen; without a colour it is
// the "no colour" button (a ring with a cross).
class ColorSwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatchButton(std::optional<QColor> color, QWidget* parent = nullptr);
    void setColor(std::optional<QColor> color);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_color;
    bool m_selected = false;
};

// One friend to share with: avatar initial, name and e-mail, and a mark
// (plus, spinner while adding, check once added).
class FriendRowButton : public QAbstractButton {
    Q_OBJECT
public:
    FriendRowButton(const QString& name, const std::optional<QString>& email, QWidget* parent = nullptr);
    void setState(bool added, bool inProgress);
    bool isAdded() const { return m_added; }
    bool isInProgress() const { return m_inProgress; }
    QSize sizeHint() const override { return {320, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_name;
    std::optional<QString> m_email;
    bool m_added = false;
    bool m_inProgress = false;
    BusySpinner* m_spinner;
};

} // namespace mk
