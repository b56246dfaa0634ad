#pragma once

#include "models/MKTask.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;

namespace mk {

class Desktop;
class TaskTitleText;

// One item of the trash: its symbol, its one-line name and a "Restore"
// button. Nothing else: no date, no menu, no swipe.
class TrashRow : public QWidget {
    Q_OBJECT
public:
    // A deleted project or template, named in plain text.
    TrashRow(const QString& symbol, const QString& name, std::function<void()> onRestore, QWidget* parent = nullptr);
    // A deleted task: its title with its links.
    TrashRow(const MKTask& task, Desktop* desktop, std::function<void()> onRestore, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString name() const { return m_name; }
    QAbstractButton* restoreButton() const { return m_restore; }
    TaskTitleText* titleText() const { return m_title; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void build(QWidget* title, std::function<void()> onRestore);
    void applyColors();

    QString m_symbol;
    QString m_name;
    QLabel* m_icon = nullptr;
    QLabel* m_plainTitle = nullptr;
    TaskTitleText* m_title = nullptr;
    QAbstractButton* m_restore = nullptr;
};

} // namespace mk
