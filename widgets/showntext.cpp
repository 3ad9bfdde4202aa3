#include "widgets/showntext.h"

namespace widgets {

QString shownText(QByteArrayView utf8, qsizetype limit)
{
    // A character takes at least one byte: a text this short is whole.
    if (utf8.size() <= limit)
        return QString::fromUtf8(utf8);
    qsizetype characters = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Every byte but a continuation byte begins a character (an invalid byte shows as one
        // replacement character, so it counts as one too).
        if ((uchar(utf8[i]) & 0xC0) == 0x80)
            continue;
        if (characters == limit)
            return QString::fromUtf8(utf8.first(i)) + QChar(0x2026);
        ++characters;
    }
    return QString::fromUtf8(utf8);
}

} // namespace widgets
