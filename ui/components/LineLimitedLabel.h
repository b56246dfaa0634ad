#pragma once

#include <QStringList>
#include <QWidget>

namespace mk {

// Plain text wrapped at word boundaries onto at most a given number of
// lines; what does not fit ends the last line with an ellipsis, so a line is
// never cut through the middle. Its height follows its width. The full text
// stays its accessible name.
class LineLimitedLabel : public QWidget {
    Q_OBJECT
public:
    explicit LineLimitedLabel(int maxLines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    int maxLines() const { return m_maxLines; }

    // The lines drawn at a width, the last one elided when the text is longer.
    QStringList shownLines(int width) const;
    QStringList shownLines() const { return shownLines(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    int m_maxLines;
};

} // namespace mk
