// How a picture fuzzer input is laid out: the first byte picks the file's extension, the rest
// is the file. Shared with the corpus writer so that seeds land on the decoder they are for.
#pragma once

#include <array>
#include <cstddef>

namespace fuzzinput {

// "" is a name without an extension, which makes the loader recognise the content.
inline constexpr std::array<const char *, 11> kExtensions
    = { "png", "gif", "jpg", "bmp", "ico", "icns", "cur", "tif", "ppm", "xpm", "" };

inline const char *extensionFor(unsigned char selector)
{
    return kExtensions[selector % kExtensions.size()];
}

} // namespace fuzzinput
