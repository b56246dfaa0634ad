#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace mk::test {

// Drives real widgets offscreen, finding controls by their accessibility
// identifier (objectName) the way a person finds them by label.
class UiDriver {
public:
    explicit UiDriver(QWidget* root) : m_root(root) {}

    template <typename W = QWidget>
    W* find(const QString& identifier) const
    {
        if (m_root->objectName() == identifier)
            if (auto* self = qobject_cast<W*>(m_root))
                return self;
        return m_root->findChild<W*>(identifier);
    }

    template <typename W = QWidget>
    W* require(const QString& identifier) const
    {
        W* w = find<W>(identifier);
        EXPECT_NE(w, nullptr) << "no control named " << identifier.toStdString();
        return w;
    }

    // Controls the Parts give no identifier, found by the name a screen
    // reader announces (an accessible name set, or else the words Qt reads:
    // a button's or a label's text); visible ones first.
    template <typename W = QWidget>
    W* findNamed(const QString& accessibleName) const
    {
        W* hidden = nullptr;
        for (W* w : m_root->findChildren<W*>()) {
            if (announcedName(w) != accessibleName)
                continue;
            if (w->isVisible())
                return w;
            if (!hidden)
                hidden = w;
        }
        return hidden;
    }

    template <typename W = QWidget>
    W* requireNamed(const QString& accessibleName) const
    {
        W* w = findNamed<W>(accessibleName);
        EXPECT_NE(w, nullptr) << "no control called " << accessibleName.toStdString();
        return w;
    }

    void clickNamed(const QString& accessibleName) const
    {
        if (auto* button = requireNamed<QAbstractButton>(accessibleName))
            QTest::mouseClick(button, Qt::LeftButton, {}, clickPoint(button));
        settle();
    }

    void click(const QString& identifier) const
    {
        if (auto* button = require<QAbstractButton>(identifier))
            QTest::mouseClick(button, Qt::LeftButton, {}, clickPoint(button));
        settle();
    }

    // Where a person clicks a button: a check box stretched across its row
    // takes the click only on its box and text, so aim there.
    static QPoint clickPoint(QAbstractButton* button)
    {
        if (auto* box = qobject_cast<QCheckBox*>(button)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            option.icon = box->icon();
            option.iconSize = box->iconSize();
            return box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center();
        }
        return button->rect().center();
    }

    void type(const QString& identifier, const QString& text) const
    {
        if (auto* w = require<QWidget>(identifier)) {
            w->setFocus();
            QTest::keyClicks(w, text);
        }
        settle();
    }

    void press(const QString& identifier, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) const
    {
        if (auto* w = require<QWidget>(identifier))
            QTest::keyClick(w, key, mods);
        settle();
    }

    static QString announcedName(QWidget* w)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name) : w->accessibleName();
    }

    // Lets queued signals, timers at zero and layout passes run.
    static void settle(int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i)
            QApplication::processEvents();
    }

private:
    QWidget* m_root;
};

} // namespace mk::test
