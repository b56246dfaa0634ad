/*
 * Draws a small icon button whose menu is refilled every time it is about to open. The state
 * callback supplies which moves are possible and which other groups exist; a chosen entry then
 * calls step, edge or toGroup. The button keeps no order of its own, so the lists stay entirely
 * with whoever provided the callbacks.
 */
#include "ui/projects/ReorderMenuButton.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"

#include <QMenu>
#include <QPainter>

namespace mk {

ReorderMenuButton::ReorderMenuButton(const QString& identifier, Actions actions, QWidget* parent)
    : QToolButton(parent), m_actions(std::move(actions))
{
    identified(this, identifier, QStringLiteral("Reorder"));
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    setMenu(menu);
    // aboutToShow fires before the menu appears, so the user sees entries built from the state at
    // that moment.
    connect(menu, &QMenu::aboutToShow, this, &ReorderMenuButton::refreshMenu);
}

void ReorderMenuButton::setItemName(const QString& name)
{
    // The identifier stays the object name; assistive tools read the label.
    setAccessibleName(QStringLiteral("Reorder ") + name);
    setToolTip(plainToolTip(QStringLiteral("Reorder ") + name));
}

void ReorderMenuButton::refreshMenu()
{
    QMenu* m = menu();
    // Clearing also deletes the old actions this menu owns, and their connections with them, so
    // reopening does not pile up handlers.
    m->clear();
    const ReorderMenuState state = m_actions.state();
    const IconProvider& icons = IconProvider::shared();
    m->addSection(QStringLiteral("Reorder"));
    auto add = [&](const QString& text, const char16_t* symbol, bool enabled, std::function<void()> run) {
        QAction* a = m->addAction(icons.menuIcon(m, QStringView(symbol)), text);
        a->setEnabled(enabled);
        // run is captured by value because the click comes long after this call and its locals
        // have ended.
        connect(a, &QAction::triggered, this, [run] { run(); });
    };
    add(QStringLiteral("Move Up"), u"arrow.up", state.canMoveUp, [this] { m_actions.step(ProjectMoveDirection::up); });
    add(QStringLiteral("Move Down"), u"arrow.down", state.canMoveDown,
        [this] { m_actions.step(ProjectMoveDirection::down); });
    // An item that cannot step up is already first, so both upward entries share one flag; the
    // downward pair does the same.
    add(QStringLiteral("Move to Top"), u"arrow.up.to.line.compact", state.canMoveUp,
        [this] { m_actions.edge(ProjectMoveEdge::top); });
    add(QStringLiteral("Move to Bottom"), u"arrow.down.to.line.compact", state.canMoveDown,
        [this] { m_actions.edge(ProjectMoveEdge::bottom); });
    if (!state.otherGroups.isEmpty()) {
        m->addSection(QStringLiteral("Move to Group"));
        for (const auto& [id, name] : state.otherGroups) {
            QAction* a = m->addAction(icons.menuIcon(m, u"folder"), literalMnemonicText(name));
            // The loop names refer into the local state, which ends with this method, so the
            // handler needs its own copy of the id.
            const QString groupId = id;
            connect(a, &QAction::triggered, this, [this, groupId] { m_actions.toGroup(groupId); });
        }
    }
}

void ReorderMenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    IconProvider::shared().paint(p, QRectF(4, 4, 20, 20), u"arrow.up.arrow.down.circle",
                                 ColorRoles::of(this).secondaryText());
}

} // namespace mk
