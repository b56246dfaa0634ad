/*
 * Splits a multipart/form-data request body into named parts and refuses the whole input at the
 * first thing out of format. A caller first takes the delimiter string out of the Content-Type
 * header with boundary(), then hands it to parse() together with the body. parse() walks from
 * delimiter to delimiter and gives the bytes between two of them to parsePart(), which separates
 * headers from content. No state is kept between calls.
 */
#include "cloud/identity/MultipartForm.h"

namespace mk {

namespace {

// The value of `key="..."` in a Content-Disposition line.
std::optional<QString> quotedParameter(const QByteArray& line, const QByteArray& key)
{
    // The leading "; " keeps a search for name from matching inside filename=", and it asks for
    // exactly one space after the semicolon. The value runs to the next quote, with no unescaping.
    const QByteArray needle = "; " + key + "=\"";
    const qsizetype start = line.indexOf(needle);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + needle.size();
    const qsizetype end = line.indexOf('"', from);
    if (end < 0)
        return std::nullopt;
    return QString::fromUtf8(line.mid(from, end - from));
}

std::optional<MultipartPart> parsePart(const QByteArray& raw)
{
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    MultipartPart part;
    bool sawDisposition = false;
    for (const QByteArray& line : raw.left(headerEnd).split('\n')) {
        // The split on LF leaves a CR on the header lines except the last, whose CRLF belongs to
        // the blank-line marker.
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype colon = trimmed.indexOf(':');
        if (colon < 0)
            return std::nullopt;
        const QByteArray name = trimmed.left(colon).trimmed().toLower();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        if (name == "content-disposition") {
            if (!value.startsWith("form-data"))
                return std::nullopt;
            const auto partName = quotedParameter(value, "name");
            if (!partName)
                return std::nullopt;
            part.name = *partName;
            part.filename = quotedParameter(value, "filename");
            sawDisposition = true;
        } else if (name == "content-type") {
            part.contentType = value;
        }
    }
    if (!sawDisposition)
        return std::nullopt;
    part.body = raw.mid(headerEnd + 4);
    return part;
}

} // namespace

std::optional<QByteArray> MultipartForm::boundary(const QByteArray& contentType)
{
    const QList<QByteArray> pieces = contentType.split(';');
    if (pieces.isEmpty() || pieces.first().trimmed().toLower() != "multipart/form-data")
        return std::nullopt;
    for (const QByteArray& piece : pieces.mid(1)) {
        // Only the comparison is lowercased: the boundary keeps its case, since it must match the
        // body byte for byte. For example, boundary="aB1" yields aB1.
        const QByteArray p = piece.trimmed();
        if (p.toLower().startsWith("boundary=")) {
            QByteArray b = p.mid(9);
            if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"'))
                b = b.mid(1, b.size() - 2);
            if (b.isEmpty() || b.size() > 70)
                return std::nullopt;
            return b;
        }
    }
    return std::nullopt;
}

std::optional<QList<MultipartPart>> MultipartForm::parse(const QByteArray& body, const QByteArray& boundary)
{
    const QByteArray first = "--" + boundary + "\r\n";
    // The CRLF before a delimiter belongs to the delimiter, so a part's body ends without it and a
    // file comes out with its exact bytes.
    const QByteArray delimiter = "\r\n--" + boundary;
    if (!body.startsWith(first))
        return std::nullopt;
    QList<MultipartPart> parts;
    qsizetype pos = first.size();
    for (;;) {
        const qsizetype next = body.indexOf(delimiter, pos);
        if (next < 0)
            return std::nullopt;
        auto part = parsePart(body.mid(pos, next - pos));
        if (!part)
            return std::nullopt;
        parts.append(std::move(*part));
        const qsizetype after = next + delimiter.size();
        // Two dashes end the form and whatever follows them is ignored; a CRLF opens another part.
        // Other bytes refuse the body, including when the boundary is only the start of a longer
        // string.
        if (body.mid(after, 2) == "--")
            return parts;
        if (body.mid(after, 2) != "\r\n")
            return std::nullopt;
        pos = after + 2;
    }
}

} // namespace mk
