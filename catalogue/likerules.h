// The engine's rules for LIKE and for "collate nocase" ordering, restated so that lists held in
// memory filter and sort exactly as the catalogue's statements do.
#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace catalogue {

// A value's storage class, in the order the engine sorts them.
enum class ValueClass : std::uint8_t
{
    Null = 0,
    Number = 1,
    Text = 2,
    Blob = 3
};

// The engine folds only ASCII letters, for LIKE and for NOCASE alike.
inline char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// LIKE reads a text only up to its first NUL.
QByteArrayView upToNul(QByteArrayView text);

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF): where text and
// pattern both are, LIKE's character-by-character match is a byte-by-byte one.
bool wellFormedUtf8(QByteArrayView text);
// Text that LIKE reads character for character as written: well-formed UTF-8 without U+FFFE and
// U+FFFF, which the engine reads as U+FFFD, as it does surrogates and overlong forms.
bool likeReadsAsWritten(QByteArrayView text);

// A LIKE pattern '%T%' whose T has no wildcard and no NUL: a case-folded substring search.
bool plainContainsPattern(QByteArrayView pattern, QByteArrayView *needle);

// "collate nocase": ASCII-folded bytes up to the shorter length (stopping at a NUL on the left),
// then the shorter first.
int compareNocase(QByteArrayView a, QByteArrayView b);
// BINARY on blobs: bytes, then the shorter first.
int compareBinary(QByteArrayView a, QByteArrayView b);

// A number as the engine holds it: integers and reals compare by exact value.
struct Number
{
    bool isInteger = true;
    std::int64_t integer = 0;
    double real = 0;
};
int compareNumbers(const Number &a, const Number &b);

// Finds the folded needle in text, ASCII letters matching either case.
bool containsFolded(QByteArrayView text, QByteArrayView foldedNeedle);

} // namespace catalogue
