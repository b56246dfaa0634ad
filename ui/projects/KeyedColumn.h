#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QVBoxLayout;
class QWidget;

namespace mk {

// A column of widgets kept by key. Each arrangement names its widgets and
// gaps top to bottom; widgets whose keys it names again are kept as they are,
// missing ones are built, the rest are deleted, and the layout is touched only
// when the arrangement differs from the one shown.
class KeyedColumn {
public:
    explicit KeyedColumn(QVBoxLayout* layout);

    void begin();
    void addSpacing(int height);
    // The widget shown under `key`, built by `make` (parented to the
    // column's widget) when the column holds none. `built` says which.
    QWidget* place(const QString& key, const std::function<QWidget*()>& make, bool* built = nullptr);
    // Shows the arrangement placed since begin(); true when it changed.
    bool finish();

    QWidget* widget(const QString& key) const { return m_widgets.value(key); }

private:
    struct Item {
        QString key;
        int spacing = 0;
        friend bool operator==(const Item&, const Item&) = default;
    };

    QVBoxLayout* m_layout;
    QHash<QString, QWidget*> m_widgets;
    QList<Item> m_shown;
    QList<Item> m_next;
};

// The layout of a tab made of a keyed column: edge to edge, rows 8 px apart.
QVBoxLayout* newTabColumnLayout(QWidget* tab);
// `child` inside a holder with the given margins (none at the bottom): how
// a tab's column indents its rows.
QWidget* insetRow(QWidget* child, int left, int top, int right, QWidget* parent);

} // namespace mk
