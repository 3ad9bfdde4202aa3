// Text from the catalogue as a detail box or a grid cell shows it. A box or a cell lays out and
// measures all the text it holds, so a value of megabytes froze the window for seconds and took
// a gigabyte; no real name or path comes near the bound, and those are shown whole.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace widgets {

// Characters (Unicode code points) shown of one value; a longer value shows its first
// kShownCharacters followed by an ellipsis ("…").
inline constexpr qsizetype kShownCharacters = 10000;

// The UTF-8 text as shown: whole when it has at most `limit` characters, else its first `limit`
// characters and "…". Reads no more than the bytes it shows, so a huge value costs no more than
// a short one.
QString shownText(QByteArrayView utf8, qsizetype limit = kShownCharacters);

} // namespace widgets
