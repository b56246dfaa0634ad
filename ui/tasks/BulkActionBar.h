#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QPushButton;

namespace mk {

// The floating bar over the bottom of the All Tasks list while tasks are
// selected: Complete, Delete and Move, the count, and Done.
class BulkActionBar : public QWidget {
    Q_OBJECT
public:
    explicit BulkActionBar(QWidget* parent = nullptr);
    // For another screen: its identifiers begin with `screen`, and the bar
    // offers Move only when the screen can move tasks.
    BulkActionBar(const QString& screen, bool offersMove, QWidget* parent = nullptr);

    void setCount(int selected);
    QString countText() const;

signals:
    void completeClicked();
    void deleteClicked();
    void moveClicked();
    void doneClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyColors();

    QToolButton* m_complete;
    QToolButton* m_delete;
    QToolButton* m_move;
    QLabel* m_count;
    QPushButton* m_done;
};

} // namespace mk
