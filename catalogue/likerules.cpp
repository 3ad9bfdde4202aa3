/*
 * Byte-level helpers that restate the engine's LIKE and NOCASE rules: cutting at a NUL, checking
 * UTF-8 so that byte matching equals character matching, recognizing '%T%' patterns, comparators
 * for text, blobs and numbers, and a folded substring search.
 */
#include "catalogue/likerules.h"

#include <algorithm>
#include <cstring>

namespace catalogue {

QByteArrayView upToNul(QByteArrayView text)
{
    // Example: "ab\0c" gives "ab"; a view with no NUL comes back whole.
    const void *nul = std::memchr(text.data(), 0, std::size_t(text.size()));
    return nul ? text.first(static_cast<const char *>(nul) - text.data()) : text;
}

bool wellFormedUtf8(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t value = 0;
        // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 upward would
        // exceed U+10FFFF, so both fail here.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and all its continuation bytes must lie before end; a sequence cut short
        // by the end fails.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        // Example: E0 80 80 decodes to 0 in three bytes, below 0x800, so it is overlong; ED A0 80
        // decodes to 0xD800, a surrogate.
        if ((extra == 2 && value < 0x800) || (extra == 3 && (value < 0x10000 || value > 0x10FFFF))
            || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

bool likeReadsAsWritten(QByteArrayView text)
{
    return wellFormedUtf8(text) && !text.contains("\xEF\xBF\xBE") && !text.contains("\xEF\xBF\xBF");
}

bool plainContainsPattern(QByteArrayView pattern, QByteArrayView *needle)
{
    // Example: "%ab%" yields needle "ab"; "%%" yields an empty needle; "%a_b%" fails on its
    // underscore.
    if (pattern.size() < 2 || pattern.front() != '%' || pattern.back() != '%')
        return false;
    const QByteArrayView inner = pattern.sliced(1, pattern.size() - 2);
    for (char c : inner) {
        if (c == '%' || c == '_' || c == '\0')
            return false;
    }
    *needle = inner;
    return true;
}

int compareNocase(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(foldAscii(a[i]));
        const auto y = static_cast<unsigned char>(foldAscii(b[i]));
        if (a[i] == '\0' || x != y) {
            if (x != y)
                return int(x) - int(y);
            // Both stop at the NUL: the texts count as equal so far, length decides.
            break;
        }
    }
    // Example: "a\0x" and "A\0y" compare equal, since the NUL ends the byte comparison and the
    // lengths match.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareBinary(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    // memcmp is skipped when either view is empty, so it never sees a null data pointer.
    if (n) {
        const int r = std::memcmp(a.data(), b.data(), std::size_t(n));
        if (r)
            return r;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareNumbers(const Number &a, const Number &b)
{
    // Two integers compare exactly as int64, without passing through floating point.
    if (a.isInteger && b.isInteger)
        return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    // The engine compares an integer with a real through long double where that is wider.
    const long double x = a.isInteger ? static_cast<long double>(a.integer) : a.real;
    const long double y = b.isInteger ? static_cast<long double>(b.integer) : b.real;
    return x < y ? -1 : x > y ? 1 : 0;
}

bool containsFolded(QByteArrayView text, QByteArrayView foldedNeedle)
{
    const qsizetype n = foldedNeedle.size();
    if (n == 0)
        return true;
    const char first = foldedNeedle[0];
    // last is the final start where the needle still fits; a text shorter than the needle gives a
    // negative last, so nothing is scanned.
    const qsizetype last = text.size() - n;
    for (qsizetype i = 0; i <= last; ++i) {
        if (foldAscii(text[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && foldAscii(text[i + k]) == foldedNeedle[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace catalogue
