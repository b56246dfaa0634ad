#pragma once

#include <QAbstractButton>

namespace mk {

// The dashed tile after the last column of the board that adds a column.
class KanbanAddColumnTile : public QAbstractButton {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("kanban_button_addColumnTrigger");
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 100;

    explicit KanbanAddColumnTile(QWidget* parent = nullptr);

    // The symbol and text colour for the environment's appearance mode.
    QColor tileColor() const;
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mk
