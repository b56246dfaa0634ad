#pragma once

#include "models/MKNote.h"

#include <QAbstractButton>
#include <functional>

namespace mk {

// One note as a clickable card: icon, title, a preview of the body, chevron.
// A click anywhere on it runs onTap once.
class NoteRow : public QAbstractButton {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("notes_button_noteRow");
    static constexpr int kPreviewLength = 100;

    // The body trimmed at both ends, cut after 100 characters as a reader
    // counts them, with "..." when cut.
    static QString previewText(const QString& body);

    NoteRow(const MKNote& note, std::function<void()> onTap, QWidget* parent = nullptr);

    void setNote(const MKNote& note);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    const MKNote& note() const { return m_note; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Geometry;
    Geometry geometryFor(int width) const;

    MKNote m_note;
    QString m_preview;
    std::function<void()> m_onTap;
};

} // namespace mk
