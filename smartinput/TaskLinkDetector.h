#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

namespace mk {

// Finds http and https links in task titles: cuts a title into text and link
// segments, labels links for display, and masks links so the natural-language
// parser cannot read a date, tag or priority out of one. Stateless.
class TaskLinkDetector {
public:
    TaskLinkDetector() = delete;

    struct Link {
        QUrl url;
        QString label;
        friend bool operator==(const Link&, const Link&) = default;
    };

    struct Segment {
        struct Text {
            friend bool operator==(const Text&, const Text&) = default;
        };
        using Kind = std::variant<Text, Link>;

        // A link as typed, trailing punctuation stripped; or the text
        // between links.
        QString text;
        Kind kind;

        bool isLink() const { return std::holds_alternative<Link>(kind); }
        // Null for a text segment.
        const Link* link() const { return std::get_if<Link>(&kind); }
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    struct MaskedText {
        // The text with link i replaced by a private-use token holding i, and
        // every other part escaped so it cannot be mistaken for a token.
        QString masked;
        // The links as typed, in order.
        QStringList spans;
    };

    // Concatenated in order, the segments give back `text` exactly.
    static QList<Segment> segments(const QString& text);
    static QList<Link> links(const QString& text);
    // The host without "www.", a port if stated, and "/…" when anything
    // follows the host.
    static QString label(const QUrl& url);

    static MaskedText maskLinks(const QString& text);
    // Undoes maskLinks on a masked text that may have been edited, as long
    // as the edits left its tokens whole.
    static QString restoreLinks(const QString& text, const QStringList& spans);

private:
    static std::optional<QUrl> validatedURL(const QString& candidate);
    static QString trimTrailing(const QString& candidate);
    static QString escapeSentinels(const QString& text);
    static QString unescapeSentinels(const QString& text);
};

} // namespace mk
