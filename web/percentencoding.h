#ifndef CARTOLLE_WEB_PERCENTENCODING_H
#define CARTOLLE_WEB_PERCENTENCODING_H

#include <QByteArray>
#include <QString>

// Percent-encodes what may never stand raw in an address that leaves the
// program: spaces, control characters and everything above 0x7E. A character
// up to U+00FF stands for one byte of the page it came from and is encoded
// as that byte; a character above U+00FF is encoded as its UTF-8 bytes.
// Everything else, an existing %XX included, is kept as it is. The result is
// plain ASCII.
QByteArray percentEncodeUnsafe(QStringView text);

// Appends "%" and the byte's two upper-case hex digits.
void appendPercentEncoded(QByteArray &out, uchar byte);

#endif
