#pragma once

#include <cstddef>
#include <string>

// How many bytes of `text` from `at` make one printable character of UTF-8
// beyond ASCII; 0 for a byte that begins none (a stray or overlong byte, a
// surrogate, or a control character of the range U+0080..U+009F, which some
// terminals obey as they do ESC).
inline std::size_t printable_utf8_at(const std::string& text, std::size_t at)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned long code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0u) != 0x80u)
            return 0;
        code = code << 6 | (byte(at + i) & 0x3fu);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code <= 0x9f)
        return 0;
    return length;
}

// How many bytes of `text` from `at` make one printable character: 1 for
// printable ASCII, the length of a printable UTF-8 sequence, else 0.
inline std::size_t printable_at(const std::string& text, std::size_t at)
{
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7f)
        return 1;
    return byte >= 0x80 ? printable_utf8_at(text, at) : 0;
}

// `text` on one line and as it is: control characters and bytes that are
// no printable character escaped, so that a name or an argument cannot
// split a message in two, move the cursor or leave a terminal in a mode.
// Names in UTF-8 read as they are.
inline std::string one_line(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = printable_at(text, at)) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        const char c = text[at];
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            const char* const hex = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
        ++at;
    }
    return out;
}
