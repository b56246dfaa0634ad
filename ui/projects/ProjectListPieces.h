#pragma once

#include <QAbstractButton>
#include <QString>

namespace mk {

// A small upper-case title in the muted colour (13 pixels, semibold,
// tracking 0.5): section and group headers. A clickable one is a button.
class SectionTitle : public QAbstractButton {
    Q_OBJECT
public:
    SectionTitle(const QString& title, bool clickable, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The title as written; the button's own text escapes it so a group named
    // "R&D" gets no mnemonic shortcut.
    QString title() const { return m_title; }
    void setTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// A full-width row of a symbol and a text: "New Project", "Create Template".
// `action` draws it in the action colour, else muted.
class ActionRowButton : public QAbstractButton {
    Q_OBJECT
public:
    ActionRowButton(const QString& symbol, const QString& text, bool action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_action;
    QString m_label;
};

SectionTitle* makeSectionTitle(const QString& title, QWidget* parent);
SectionTitle* makeSectionTitleButton(const QString& title, const QString& identifier, QWidget* parent);
ActionRowButton* makeActionRowButton(const QString& symbol, const QString& text, const QString& identifier, bool action,
                                     QWidget* parent);

} // namespace mk
