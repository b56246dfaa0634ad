#include "ui/settings/OptOutNoteSheet.h"

#include "ui/settings/SettingsLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

OptOutNoteSheet::OptOutNoteSheet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("settings_sheet_optOutNote"));
    setPalette(settingsLook::palette(QStringLiteral("dark")));
    setAutoFillBackground(true);
    setMinimumWidth(380);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(20);
    QLabel* title = settingsLook::text(QStringLiteral("Before you turn this off"), settingsLook::kHeadline, QFont::Bold, this);
    title->setAlignment(Qt::AlignHCenter);
    stack->addWidget(title);
    QLabel* body = settingsLook::secondary(
        QStringLiteral("These reports are fully anonymous and help us make Marrowick better for everyone \u2014 at no "
                       "cost to you. No personal information or account details are ever included."),
        settingsLook::kBody, this);
    body->setAlignment(Qt::AlignHCenter);
    body->setMaximumWidth(340);
    stack->addWidget(body, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch();
    m_turnOff = new QPushButton(QStringLiteral("Turn off anyway"), this);
    m_turnOff->setAutoDefault(false);
    m_turnOff->setStyleSheet(QStringLiteral("QPushButton { color: #FF453A; border: 1px solid rgba(255,255,255,0.25);"
                                            " border-radius: 6px; padding: 5px 12px; background: transparent; }"));
    connect(m_turnOff, &QPushButton::clicked, this, &OptOutNoteSheet::turnOffRequested);
    row->addWidget(m_turnOff);
    m_keep = new QPushButton(QStringLiteral("Keep sending"), this);
    m_keep->setAutoDefault(false);
    m_keep->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #0A84FF; border: none;"
                                         " border-radius: 6px; padding: 5px 12px; }"));
    connect(m_keep, &QPushButton::clicked, this, &OptOutNoteSheet::keepRequested);
    row->addWidget(m_keep);
    row->addStretch();
    stack->addLayout(row);
}

} // namespace mk
