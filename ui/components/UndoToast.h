#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace mk {

// The banner that offers to undo the newest entry of the store's undo queue:
// its sentence (with " (N more)" when more wait), "Undo All" when the host
// gives that action and at least two entries wait, and "Undo". It writes
// nothing: both buttons run the host's actions.
class UndoToast : public QWidget {
    Q_OBJECT
public:
    static inline const QString kUndoIdentifier = QStringLiteral("component_button_undo");
    static inline const QString kUndoAllIdentifier = QStringLiteral("component_button_undoAll");

    static QString displayMessage(const QString& message, qsizetype queueCount);

    explicit UndoToast(QWidget* parent = nullptr);

    // No `onUndoAll`: no "Undo All" button whatever the count.
    void setContent(const QString& message, qsizetype queueCount, std::function<void()> onUndo,
                    std::function<void()> onUndoAll = {});

    QLabel* messageLabel() const { return m_message; }
    QPushButton* undoButton() const { return m_undo; }
    QPushButton* undoAllButton() const { return m_undoAll; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyColors();

    QLabel* m_icon;
    QLabel* m_message;
    QPushButton* m_undoAll;
    QPushButton* m_undo;
    std::function<void()> m_onUndo;
    std::function<void()> m_onUndoAll;
};

} // namespace mk
