#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

// The lines of the All Tasks list that are not task rows. Each reads its
// colours from the theme environment and redraws when it changes.

// "N active · M completed".
class CountsLine : public QWidget {
    Q_OBJECT
public:
    explicit CountsLine(QWidget* parent = nullptr);
    void setCounts(int active, int completed);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_active;
    QString m_completed;
};

// A group's label in capitals and its count on a pill.
class GroupHeader : public QWidget {
    Q_OBJECT
public:
    GroupHeader(const QString& label, int count, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    int count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    int m_count;
};

// "Loading tasks..." under a spinner, or the empty state's symbol and texts.
QWidget* makeLoadingPiece(QWidget* parent);
QWidget* makeEmptyStatePiece(QWidget* parent);
// The same layout with another screen's symbol and texts.
struct EmptyStateTexts {
    QString objectName;
    QString symbol;
    QString title;
    QString message;
    int messagePixelSize = 16;
};
QWidget* makeEmptyStatePiece(QWidget* parent, const EmptyStateTexts& texts);

// The completed section's toggle: a chevron and "Completed (N)".
class CompletedToggle : public QWidget {
    Q_OBJECT
public:
    explicit CompletedToggle(QWidget* parent = nullptr);
    void setState(int count, bool expanded);
    QPushButton* button() const { return m_button; }

signals:
    void toggled();

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();
    QPushButton* m_button;
    int m_count = 0;
    bool m_expanded = false;
};

} // namespace mk
