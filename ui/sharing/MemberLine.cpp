/*
 * Builds a member's line once and refills it in place through setMember(). The constructor creates
 * the avatar, both labels and the trailing layout, then calls setMember(), which therefore needs
 * all of them to exist. setMember() ends in applyColors(), which can also be called alone when
 * only the colours changed.
 */
#include "ui/sharing/MemberLine.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/PlainLabel.h"
#include "ui/sharing/MemberAvatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mk {

MemberLine::MemberLine(const SharedProjectMember& member, bool emptyEmailShown, QWidget* parent)
    : QWidget(parent), m_emptyEmailShown(emptyEmailShown)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_avatar = new MemberAvatar(member.displayName, 32, 12, this);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = makePlainLabel(QString(), 14, QFont::Medium, this);
    m_email = makePlainLabel(QString(), 11, QFont::Normal, this);
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    row->addLayout(texts, 1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(12);
    row->addLayout(m_trailing);
    setMember(member);
}

void MemberLine::setMember(const SharedProjectMember& member)
{
    m_avatar->setName(member.displayName);
    m_name->setText(member.displayName);
    m_email->setText(member.email.value_or(QString()));
    // No e-mail hides the label; an empty one keeps its line only with m_emptyEmailShown set.
    m_email->setVisible(member.email && (m_emptyEmailShown || !member.email->isEmpty()));
    applyColors();
}

void MemberLine::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_name, c.primaryText());
    ColorRoles::setTextColor(m_email, c.secondaryText());
    // The labels are given their colours here, but the avatar looks its own up while painting, so
    // a repaint is enough.
    m_avatar->update();
}

} // namespace mk
