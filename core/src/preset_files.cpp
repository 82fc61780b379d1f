// SPDX-License-Identifier: MIT
#include "kresl5/core/preset_files.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <map>
#include <vector>

#include "kresl5/core/parameters.h"
#include "kresl5/core/presets.h"

#include "float_chars.h"

namespace kresl5::core {

namespace {

// --- bytes ---

uint32_t floatBits(float v) {
    uint32_t bits;
    // Copying the bytes is the defined way to see a float's bits; reading it through an integer
    // pointer would break the aliasing rules. 1.0f gives 0x3F800000.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void putBe32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}
void putLe32(std::string& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}
void putLe64(std::string& out, uint64_t v) {
    for (int s = 0; s < 64; s += 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

uint32_t be32(const unsigned char* p) {
    // Each byte is widened before its shift. Left alone it would be promoted to a signed int, and
    // a top byte of 0x80 or more shifted by 24 would reach the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Built from two little-endian halves, the low one first, so the result does not depend on the
// machine's byte order. Eight bytes must be readable at p.
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

std::string number(uint64_t n) { return std::to_string(n); }

// Four bytes as 'abcd' when they are printable, as hexadecimal otherwise.
std::string fourCharacters(uint32_t code) {
    // Works from the top byte down: 0x6B736C35 reads as 'ksl5'. One byte that is not printable
    // discards what was gathered, and the whole code is shown as hexadecimal.
    std::string s = "'";
    for (int sh = 24; sh >= 0; sh -= 8) {
        const char c = static_cast<char>((code >> sh) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
        s += c;
    }
    return s + "'";
}

// Text taken from a file, as a one-line message shows it: each control
// character as \xHH.
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Without the cast, bytes of 0x80 and up would be negative where char is signed, fall
        // below 0x20, and turn every accented letter into escapes.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The 24-byte chunk: six little-endian IEEE singles in parameter order.
void putChunk(std::string& out, const float (&values)[kParameterCount]) {
    // The writers put kStateSize into size fields and offsets without measuring this output, so
    // the bytes written here must add up to exactly that.
    for (float v : values) putLe32(out, floatBits(v));
}
// Takes the bits as they are, NaN and infinity included; accept refuses those later. The caller
// must have checked that the whole chunk lies inside its buffer.
void getChunk(const unsigned char* p, float (&values)[kParameterCount]) {
    for (int32_t i = 0; i < kParameterCount; ++i) values[i] = bitsFloat(le32(p + 4 * i));
}

// --- names and values ---

// The length of the UTF-8 sequence at p (at most `left` bytes), 0 when it is
// not a character that every reader of the written files takes: broken or
// overlong sequences, surrogates, and U+FFFE and U+FFFF, which XML refuses.
size_t characterLength(const unsigned char* p, size_t left) {
    // Read without a test, so left must be at least 1. Both callers loop only while bytes remain.
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n = 0;
    uint32_t code = 0;
    // Two-byte sequences begin at 0xC2, because 0xC0 and 0xC1 could only start overlong forms of
    // ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        code = c & 0x07;
    } else {
        // A continuation byte in first place, 0xC0, 0xC1, or anything from 0xF5 up.
        return 0;
    }
    if (left < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82 and ends as
        // 0x20AC.
        code = code << 6 | (p[i] & 0x3F);
    }
    // The first byte alone does not rule these out. E0 80 AF decodes to 0x2F, below 0x800, and F4
    // 90 80 80 goes past 0x10FFFF.
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if ((code >= 0xD800 && code < 0xE000) || code == 0xFFFE || code == 0xFFFF) return 0;
    return n;
}

// The name as every type holds it: what is not such a character becomes
// U+FFFD, one for each byte; then at most kPresetNameLength bytes, not ending
// inside a character.
std::string cutName(const std::string& name) {
    std::string text;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t i = 0; i < name.size();) {
        const size_t n = characterLength(p + i, name.size() - i);
        if (n == 0) {
            text += "\xEF\xBF\xBD";
            // Only one byte is passed, so a good character after a broken start is still read: C3
            // 41 becomes U+FFFD followed by A.
            ++i;
        } else {
            text.append(name, i, n);
            i += n;
        }
    }
    if (text.size() <= kPresetNameLength) return text;
    // Here text[n] is the first byte to be cut off, a valid index since the text is longer than n.
    // While it is a continuation byte the cut falls inside a character, so n moves back to that
    // character's first byte, and the whole character goes.
    size_t n = kPresetNameLength;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Refuses tabs and line ends along with the other control characters. Broken UTF-8 passes here;
// cutName replaces it when the name is written.
bool checkName(const std::string& name, std::string& problem) {
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            problem = "the preset name holds a control character";
            return false;
        }
    }
    return true;
}

bool checkValues(const float (&values)[kParameterCount], std::string& problem) {
    for (int32_t i = 0; i < kParameterCount; ++i) {
        // Only NaN and the infinities are refused. A finite value outside 0 to 1 passes and is
        // clamped by applyPreset.
        if (!std::isfinite(values[i])) {
            problem =
                std::string("the ") + kParameterTable[i].name + " value is not a finite number";
            return false;
        }
    }
    return true;
}

// The preset read, when its name and values pass; preset is left as it was
// otherwise.
bool accept(const Preset& read, Preset& preset, std::string& problem) {
    // The name is tested first, so a preset with both a bad name and a bad value reports the name.
    if (!checkName(read.name, problem) || !checkValues(read.values, problem)) return false;
    preset = read;
    return true;
}

// A whole decimal number (as Turtle or the text form writes it) read as the
// nearest float; false for anything else. A number too small for a float is
// 0 with its sign, one too large is infinite (and then refused).
bool readFloat(const std::string& text, float& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no plus sign, so one is stepped over. A plus sign alone leaves nothing to
    // read and fails.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    // "inf" and "nan" read too, to be refused as values that are not finite.
    float v = 0.0f;
    const std::from_chars_result r = chars::fromChars(first, last, v);
    // The whole text has to be one number: 0.5x stops at the x and is refused. This holds for
    // out-of-range numbers too, where the pointer still marks the end of the number.
    if (r.ptr != last) return false;
    // The error does not say whether the number was too large or too small, so the text is read
    // again as a double. 1e-50 fits there and becomes 0 as a float.
    if (r.ec == std::errc::result_out_of_range) {
        double d = 0.0;
        const std::from_chars_result wide = chars::fromChars(first, last, d);
        if (wide.ptr != last) return false;
        if (wide.ec == std::errc()) {
            v = static_cast<float>(d);
        } else {
            // Beyond a double as well: the exponent's sign, or digits before
            // the point, tell large from small.
            const char* e = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
            // With an exponent, anything but a minus sign after the e means large: 1e999 is
            // infinite, 1e-999 is 0. Without one, a nonzero digit before the point means large, so
            // 400 nines are infinite, while 0. followed by 400 zeros and a 1 is 0.
            bool large = e != last ? !(e + 1 != last && e[1] == '-')
                                   : std::find_if(first, std::find(first, last, '.'), [](char c) {
                                         return c >= '1' && c <= '9';
                                     }) != std::find(first, last, '.');
            v = large ? std::numeric_limits<float>::infinity() : 0.0f;
            // The sign is applied last, so -1e-999 becomes -0.0 and -1e999 negative infinity.
            if (*first == '-') v = -v;
        }
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = v;
    return true;
}

// --- XML, as much as property lists and VST 3 meta information need ---

struct XmlEvent {
    // Here end means the end of the document. An element's end arrives as close, except that a
    // self-closed element gives a single open event with empty set and no close after it.
    enum Kind { open, close, text, end } kind = end;
    std::string name;                                       // of an element
    std::vector<std::pair<std::string, std::string>> attrs; // of an opening tag
    bool empty = false;                                     // <name/>
    std::string content;                                    // text, entities decoded
};

// A pull reader: each call to next hands out one event and moves p_ past it. It keeps pointers
// into the caller's buffer, which must outlive it, while the events own their strings. It does not
// match closing tags with opening ones; vst3PresetName counts depth and PlistParser compares
// names.
class XmlReader {
public:
    XmlReader(const char* data, size_t size) : p_(data), end_(data + size) {
        // A byte-order mark may open a UTF-8 document.
        if (startsWith("\xEF\xBB\xBF")) p_ += 3;
    }

    // The next event; false with problem set when the document is broken.
    bool next(XmlEvent& e, std::string& problem) {
        // Callers reuse one event, so the attributes and the empty flag of the last tag have to be
        // cleared here.
        e = XmlEvent{};
        for (;;) {
            if (p_ == end_) {
                e.kind = XmlEvent::end;
                return true;
            }
            // Text runs only to the next <, so a comment or a CDATA section splits one stretch
            // into several events. Callers that want the whole text must join them.
            if (*p_ != '<') return readText(e, problem);
            if (startsWith("<?")) {
                if (!skipPast("?>")) return fail(problem, "an unclosed <? ?> declaration");
                continue;
            }
            // Comments and CDATA sections also begin with <!, so both are tested before the
            // general declaration, which would end a comment at its first >.
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return fail(problem, "an unclosed comment");
                continue;
            }
            if (startsWith("<![CDATA[")) {
                // Text as it stands, up to ]]>.
                const char* start = p_ + 9;
                // Moving past the opening first makes skipPast search the content only. Afterwards
                // p_ stands behind the three characters of ]]>, hence the p_ - 3 below. Entities
                // are not decoded in such a section.
                p_ = start;
                if (!skipPast("]]>")) return fail(problem, "an unclosed CDATA section");
                e.kind = XmlEvent::text;
                e.content.assign(start, p_ - 3);
                return true;
            }
            if (startsWith("<!")) {
                // The first > ends the declaration, which suits a plain DOCTYPE such as the one
                // writeAuPreset puts out.
                if (!skipPast(">")) return fail(problem, "an unclosed <! > declaration");
                continue;
            }
            return readTag(e, problem);
        }
    }

private:
    bool startsWith(const char* s) const {
        const size_t n = std::strlen(s);
        // The length is compared first because the buffer has no terminator that would stop memcmp
        // at its end.
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }
    // Moves p_ behind the first occurrence of s. When there is none, p_ stays where it was and the
    // caller reports what was left open.
    bool skipPast(const char* s) {
        const size_t n = std::strlen(s);
        for (const char* q = p_; static_cast<size_t>(end_ - q) >= n; ++q) {
            if (std::memcmp(q, s, n) == 0) {
                p_ = q + n;
                return true;
            }
        }
        return false;
    }
    static bool fail(std::string& problem, const char* what) {
        problem = std::string("not well-formed XML: ") + what;
        return false;
    }
    static bool nameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
               c == '.';
    }
    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Decodes the five named entities and numeric ones.
    static bool decode(const char* from, const char* to, std::string& out, std::string& problem) {
        out.clear();
        while (from != to) {
            if (*from != '&') {
                out += *from++;
                continue;
            }
            // The search ends at to, so an & in one value cannot pair up with a semicolon
            // somewhere in the markup behind it.
            const char* semi = static_cast<const char*>(std::memchr(from, ';', to - from));
            if (!semi) return fail(problem, "an unfinished entity");
            const std::string entity(from + 1, semi);
            static const std::pair<const char*, char> named[] = {
                {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
            bool done = false;
            for (const auto& [n, c] : named) {
                if (entity == n) {
                    out += c;
                    done = true;
                }
            }
            if (!done) {
                if (entity.size() < 2 || entity[0] != '#')
                    return fail(problem, "an unknown entity");
                // The x decides both the base and where the digits begin: #x41 and #65 each give
                // A.
                const bool hex = entity[1] == 'x' || entity[1] == 'X';
                const char* first = entity.data() + (hex ? 2 : 1);
                const char* last = entity.data() + entity.size();
                uint32_t code = 0;
                const auto r = std::from_chars(first, last, code, hex ? 16 : 10);
                // from_chars reports numbers too large for 32 bits and stops at foreign
                // characters, which the pointer test catches. Zero and surrogates parse well but
                // are no characters for a document, so they are refused by value.
                if (first == last || r.ec != std::errc() || r.ptr != last || code == 0 ||
                    code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
                    return fail(problem, "a character reference out of range");
                appendUtf8(out, code);
            }
            from = semi + 1;
        }
        return true;
    }

public:
    static void appendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

private:
    bool readText(XmlEvent& e, std::string& problem) {
        const char* start = p_;
        while (p_ != end_ && *p_ != '<') ++p_;
        e.kind = XmlEvent::text;
        return decode(start, p_, e.content, problem);
    }

    bool readTag(XmlEvent& e, std::string& problem) {
        ++p_; // '<'
        e.kind = XmlEvent::open;
        if (p_ != end_ && *p_ == '/') {
            e.kind = XmlEvent::close;
            ++p_;
        }
        const char* n = p_;
        while (p_ != end_ && nameChar(*p_)) ++p_;
        if (n == p_) return fail(problem, "a tag without a name");
        e.name.assign(n, p_);
        for (;;) {
            while (p_ != end_ && blank(*p_)) ++p_;
            if (p_ == end_) return fail(problem, "an unclosed tag");
            if (*p_ == '>') {
                ++p_;
                return true;
            }
            // Only an opening tag can close itself. In a closing tag a slash falls through to the
            // complaint about attributes below.
            if (*p_ == '/' && e.kind == XmlEvent::open) {
                ++p_;
                if (p_ == end_ || *p_ != '>') return fail(problem, "a stray / in a tag");
                ++p_;
                e.empty = true;
                return true;
            }
            if (e.kind == XmlEvent::close) return fail(problem, "attributes in a closing tag");
            const char* a = p_;
            while (p_ != end_ && nameChar(*p_)) ++p_;
            if (a == p_) return fail(problem, "a broken attribute");
            std::string attr(a, p_);
            while (p_ != end_ && blank(*p_)) ++p_;
            if (p_ == end_ || *p_ != '=') return fail(problem, "an attribute without a value");
            ++p_;
            while (p_ != end_ && blank(*p_)) ++p_;
            if (p_ == end_ || (*p_ != '"' && *p_ != '\''))
                return fail(problem, "an unquoted value");
            const char quote = *p_++;
            const char* v = p_;
            while (p_ != end_ && *p_ != quote && *p_ != '<') ++p_;
            // The scan also stops at <, which XML forbids inside a value. A forgotten quote is
            // therefore reported at the next tag instead of swallowing the rest of the document.
            if (p_ == end_ || *p_ != quote) return fail(problem, "an unclosed attribute value");
            std::string value;
            if (!decode(v, p_, value, problem)) return false;
            ++p_;
            e.attrs.emplace_back(std::move(attr), std::move(value));
        }
    }

    const char* p_;
    const char* end_;
};

// Covers both kinds of quote, so the result fits an attribute value as well as element text. Each
// character is looked at once, so the & of an inserted entity is not escaped again.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// True for an empty string as well, so an empty CDATA section between elements does not count as
// stray text.
bool onlyBlanks(const std::string& s) {
    for (char c : s)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r')) return false;
    return true;
}

// --- base64 ---

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes make 24 bits and so four characters; places without a byte behind them become =. The
// single byte 01 gives AQ==: six zero bits, then 010000, which is 16 or Q.
std::string base64(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

// Blanks between the characters are allowed, as property lists wrap lines.
bool unbase64(const std::string& text, std::string& bytes) {
    bytes.clear();
    uint32_t acc = 0;
    int bits = 0;
    int pad = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        const char* at = std::strchr(kBase64, c);
        // strchr also finds the terminator of kBase64, so a zero byte needs its own test. Once an
        // = has been seen, no further character may follow.
        if (!at || c == '\0' || pad > 0) return false;
        // Old bits are never cleared; they shift out at the top, and only the lowest bits count as
        // pending. For AQ== the A leaves 6 bits, the Q makes 12, one byte 01 goes out, and 4 zero
        // bits remain.
        acc = (acc << 6) | static_cast<uint32_t>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // What padding leaves over must be the zero bits of a final group.
    if (pad > 2 || (acc & ((1u << bits) - 1)) != 0) return false;
    // Padding has to fit the pending bits: none with none, two with one =, four with two. Six
    // pending bits come from a lone character and match no case, and text that leaves out its
    // padding is refused as well.
    return (bits == 0 && pad == 0) || (bits == 4 && pad == 2) || (bits == 2 && pad == 1);
}

// --- .fxp: a VST 2.4 program with an opaque chunk ---

constexpr size_t kFxpHeader = 60;
// The field takes offsets 28 to 55. The chunk size follows at 56, and the header ends at 60.
constexpr size_t kFxpNameField = 28;

std::string writeFxp(const Preset& preset) {
    std::string out = "CcnK";
    // The field counts the bytes after itself, so the mark and the field, 8 bytes, are left out:
    // 60 - 8 + 24 = 76.
    putBe32(out, static_cast<uint32_t>(kFxpHeader - 8 + kStateSize));
    out += "FPCh";
    putBe32(out, 1);
    putBe32(out, kVstUniqueId);
    putBe32(out, kVstVersion);
    putBe32(out, kParameterCount);
    std::string name = cutName(preset.name);
    // Zero bytes fill the field to its full width, which keeps the chunk size at offset 56
    // whatever the name's length.
    name.resize(kFxpNameField, '\0');
    out += name;
    putBe32(out, static_cast<uint32_t>(kStateSize));
    // The values inside the chunk are little-endian, unlike the header numbers before them.
    putChunk(out, preset.values);
    return out;
}

// The tests go from the outside in, and each size test comes before the reads that depend on it: 4
// bytes for the mark, 12 for the type, 60 for the remaining header fields.
bool readFxp(const unsigned char* p, size_t size, Preset& preset, std::string& problem) {
    if (size < 4 || std::memcmp(p, "CcnK", 4) != 0) {
        problem = "not a VST 2.4 program file: it does not begin with CcnK";
        return false;
    }
    if (size < 12) {
        problem = "the file is cut short: " + number(size) + " bytes";
        return false;
    }
    // Two related kinds of file are recognised before the general FPCh test, so that the message
    // can say what the file is rather than only what it is not.
    if (std::memcmp(p + 8, "FxCk", 4) == 0) {
        problem = "a VST 2.4 program of single values (FxCk); Kresl5 programs hold a chunk (FPCh)";
        return false;
    }
    if (std::memcmp(p + 8, "FBCh", 4) == 0 || std::memcmp(p + 8, "FxBk", 4) == 0) {
        problem = "a VST 2.4 bank, not a program";
        return false;
    }
    if (std::memcmp(p + 8, "FPCh", 4) != 0) {
        problem = "not a VST 2.4 program file: no FPCh after the size field";
        return false;
    }
    if (size < kFxpHeader) {
        problem = "the file is cut short: " + number(size) + " bytes, less than the " +
                  number(kFxpHeader) + " of a program's header";
        return false;
    }
    const uint32_t byteSize = be32(p + 4);
    // size is at least 60 by now, so size - 8 cannot wrap. Larger and merely different sizes are
    // told apart because a field larger than the file points to a truncated one.
    if (byteSize > size - 8) {
        problem = "the size field (" + number(byteSize) + " bytes) is larger than the file (" +
                  number(size - 8) + " bytes after it)";
        return false;
    }
    if (byteSize != size - 8) {
        problem = "the size field (" + number(byteSize) + " bytes) does not match the file (" +
                  number(size - 8) + " bytes after it)";
        return false;
    }
    if (be32(p + 12) != 1) {
        problem = "format version " + number(be32(p + 12)) + "; only version 1 is known";
        return false;
    }
    if (be32(p + 16) != kVstUniqueId) {
        problem = "a program for another plug-in (identifier " + fourCharacters(be32(p + 16)) +
                  ", not 'ksl5')";
        return false;
    }
    const uint32_t chunkSize = be32(p + 56);
    if (chunkSize > size - kFxpHeader) {
        problem = "the chunk size field (" + number(chunkSize) +
                  " bytes) is larger than the file (" + number(size - kFxpHeader) +
                  " bytes after the header)";
        return false;
    }
    // Fixes the file at exactly 60 + 24 = 84 bytes. After this getChunk has its 24 bytes, and
    // nothing can trail behind them.
    if (chunkSize != kStateSize || size != kFxpHeader + kStateSize) {
        problem = "a chunk of " + number(chunkSize) + " bytes in a file of " + number(size) +
                  "; a Kresl5 chunk has 24";
        return false;
    }
    Preset read;
    const char* name = reinterpret_cast<const char*>(p + 28);
    // A name may fill all 28 bytes and then has no terminator, so the search for one is bounded by
    // the field.
    read.name.assign(name, strnlen(name, kFxpNameField));
    getChunk(p + kFxpHeader, read.values);
    return accept(read, preset, problem);
}

// --- .vstpreset ---

constexpr size_t kVst3Header = 48;

// Four words of eight upper-case digits each give 32 characters, and the last place of hex takes
// the terminator. readVstPreset compares this text exactly, so a class written in lower-case
// digits does not match.
std::string vst3ClassId() {
    char hex[33];
    std::snprintf(hex, sizeof hex, "%08X%08X%08X%08X", kVst3ComponentWords[0],
                  kVst3ComponentWords[1], kVst3ComponentWords[2], kVst3ComponentWords[3]);
    return hex;
}

std::string vst3MetaInfo(const std::string& name) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";
    auto attribute = [&](const char* id, const std::string& value) {
        // Escaping keeps a quote or < in the preset's name from ending the attribute early.
        // vst3PresetName gets the plain text back through the reader's decoding.
        x += "\t<Attribute id=\"" + std::string(id) + "\" value=\"" + xmlEscape(value) +
             "\" type=\"string\" flags=\"writeProtected\"/>\n";
    };
    attribute("MediaType", "VstPreset");
    attribute("PlugInName", kPluginName);
    attribute("PlugInCategory", "Fx|Distortion");
    attribute("Name", name);
    return x + "</MetaInfo>\n";
}

std::string writeVstPreset(const Preset& preset) {
    // Built before anything is written, because the header holds the offset of the chunk list, and
    // that depends on the length of this text.
    const std::string info = vst3MetaInfo(cutName(preset.name));
    std::string out = "VST3";
    putLe32(out, 1);
    out += vst3ClassId();
    // The header is 4 bytes of mark, 4 of version, 32 of class and 8 of list offset, 48 together.
    // The state starts there and the meta information at 48 + 24 = 72.
    const uint64_t compAt = kVst3Header;
    const uint64_t infoAt = compAt + kStateSize;
    // The list comes last, after the state and the meta information: with 400 bytes of the latter
    // it starts at 472.
    putLe64(out, infoAt + info.size());
    putChunk(out, preset.values);
    out += info;
    out += "List";
    // Two entries follow, each 20 bytes long: a 4-byte identifier, an 8-byte offset from the start
    // of the file and an 8-byte length.
    putLe32(out, 2);
    out += "Comp";
    putLe64(out, compAt);
    putLe64(out, kStateSize);
    out += "Info";
    putLe64(out, infoAt);
    putLe64(out, info.size());
    return out;
}

// The Name attribute of the meta information, empty when there is none.
bool vst3PresetName(const char* xml, size_t size, std::string& name, std::string& problem) {
    XmlReader reader(xml, size);
    XmlEvent e;
    // Counts the open elements without comparing their names. Below zero means a stray closing
    // tag, above zero at the end an element left open.
    int depth = 0;
    for (;;) {
        if (!reader.next(e, problem)) {
            // The reader's message begins with "not well-formed XML", so the words put in front
            // turn it into one sentence.
            problem = "the Info chunk is " + problem;
            return false;
        }
        if (e.kind == XmlEvent::end) {
            if (depth != 0) {
                problem = "the Info chunk is not well-formed XML: an element is not closed";
                return false;
            }
            break;
        }
        if (e.kind == XmlEvent::open) {
            if (e.name == "Attribute") {
                // The attributes of an element may come in either order, so id and value are both
                // gathered before the id is judged.
                std::string id, value;
                for (const auto& [k, v] : e.attrs) {
                    if (k == "id") id = v;
                    if (k == "value") value = v;
                }
                if (id == "Name") name = value;
            }
            // A self-closed element sends no close event. Counting it would leave depth above zero
            // at the end of a good document.
            if (!e.empty) ++depth;
        } else if (e.kind == XmlEvent::close) {
            if (--depth < 0) {
                problem = "the Info chunk is not well-formed XML: a stray closing tag";
                return false;
            }
        }
    }
    return true;
}

bool readVstPreset(const unsigned char* p, size_t size, Preset& preset, std::string& problem) {
    if (size < 4 || std::memcmp(p, "VST3", 4) != 0) {
        problem = "not a VST 3 preset: it does not begin with VST3";
        return false;
    }
    if (size < kVst3Header) {
        problem = "the file is cut short: " + number(size) + " bytes, less than the " +
                  number(kVst3Header) + " of a preset's header";
        return false;
    }
    if (le32(p + 4) != 1) {
        problem = "format version " + number(le32(p + 4)) + "; only version 1 is known";
        return false;
    }
    const std::string cid(reinterpret_cast<const char*>(p + 8), 32);
    if (cid != vst3ClassId()) {
        bool printable = true;
        // A class that is not plain printable text is left out of the message, which stays on one
        // line that way.
        for (char c : cid) printable = printable && c > 0x20 && c < 0x7F;
        problem = "a preset for another plug-in (class " + (printable ? cid : "not readable") +
                  ", not Kresl5's " + vst3ClassId() + ")";
        return false;
    }
    const uint64_t listAt = le64(p + 40);
    // The offset is compared with the size first, so the subtraction cannot wrap. The 8 bytes
    // asked for are the List mark and the count.
    if (listAt > size || size - listAt < 8) {
        problem = "the chunk list offset (" + number(listAt) +
                  ") lies beyond the end of the file (" + number(size) + " bytes)";
        return false;
    }
    if (listAt < kVst3Header) {
        problem = "the chunk list offset (" + number(listAt) + ") points into the header";
        return false;
    }
    if (std::memcmp(p + listAt, "List", 4) != 0) {
        problem = "no chunk list at offset " + number(listAt);
        return false;
    }
    const uint32_t count = le32(p + listAt + 4);
    // How many 20-byte entries fit behind the list's mark and count: 50 bytes hold 2. Refusing a
    // larger count keeps every entry the loop reads inside the buffer, however big the number in
    // the file.
    const uint64_t room = (size - listAt - 8) / 20;
    if (count > room) {
        problem =
            "the chunk list names " + number(count) + " chunks; the file holds " + number(room);
        return false;
    }
    Preset read;
    bool haveComp = false, haveInfo = false;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = p + listAt + 8 + 20 * uint64_t(i);
        const std::string id(reinterpret_cast<const char*>(entry), 4);
        const uint64_t at = le64(entry + 4);
        const uint64_t length = le64(entry + 12);
        // Two comparisons rather than a sum, because at + length are 64-bit numbers from the file
        // and could wrap round to something small.
        if (at > size || length > size - at) {
            bool printable = true;
            for (char c : id) printable = printable && c > 0x20 && c < 0x7F;
            problem = "the " + (printable ? id + " chunk" : std::string("chunk ") + number(i)) +
                      " (offset " + number(at) + ", " + number(length) +
                      " bytes) runs past the end of the file (" + number(size) + " bytes)";
            return false;
        }
        // The first Comp entry counts and later ones are passed over, as are identifiers not named
        // here. Their offsets and lengths are still checked above.
        if (id == "Comp" && !haveComp) {
            if (length != kStateSize) {
                problem = "the component state has " + number(length) + " bytes; Kresl5's has 24";
                return false;
            }
            getChunk(p + at, read.values);
            haveComp = true;
        } else if (id == "Info" && !haveInfo) {
            // Read once: more entries may point at the same chunk.
            haveInfo = true;
            if (!vst3PresetName(reinterpret_cast<const char*>(p + at), length, read.name, problem))
                return false;
        }
    }
    // The state is required, the meta information is not: without an Info entry the preset is read
    // with an empty name.
    if (!haveComp) {
        problem = "no component state (Comp chunk) in the chunk list";
        return false;
    }
    return accept(read, preset, problem);
}

// --- .aupreset: the class-info dictionary as an XML property list ---

constexpr size_t kAuDataSize = 12 + 8 * kParameterCount;

std::string writeAuPreset(const Preset& preset) {
    std::string data;
    putBe32(data, 0); // global scope
    putBe32(data, 0); // element 0
    // The three numbers make a 12-byte head, and each parameter adds 8 bytes for identifier and
    // value. Six parameters give 60 bytes, the size readAuPreset insists on, and 80 characters of
    // base64.
    putBe32(data, kParameterCount);
    for (int32_t i = 0; i < kParameterCount; ++i) {
        putBe32(data, static_cast<uint32_t>(i));
        putBe32(data, floatBits(preset.values[i]));
    }
    // Written as a signed 32-bit number, so a code with its top bit set comes out negative.
    // readAuPreset accepts both spellings.
    auto integer = [](uint32_t code) { return std::to_string(static_cast<int32_t>(code)); };
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    "<plist version=\"1.0\">\n<dict>\n";
    x += "\t<key>data</key>\n\t<data>\n\t" + base64(data) + "\n\t</data>\n";
    x += "\t<key>manufacturer</key>\n\t<integer>" + integer(kAuManufacturer) + "</integer>\n";
    x += "\t<key>name</key>\n\t<string>" + xmlEscape(cutName(preset.name)) + "</string>\n";
    x += "\t<key>subtype</key>\n\t<integer>" + integer(kAuSubtype) + "</integer>\n";
    x += "\t<key>type</key>\n\t<integer>" + integer(kAuType) + "</integer>\n";
    x += "\t<key>version</key>\n\t<integer>0</integer>\n";
    return x + "</dict>\n</plist>\n";
}

// One value of a property list: its element name and, for the plain kinds,
// its text. Nested dictionaries and arrays are read through and kept empty.
struct PlistValue {
    // For true and false the element name is itself the value, and text stays empty.
    std::string kind;
    std::string text;
};

// Reads a property list whose top level is one dictionary. readDict and readValue call each other
// for nested values, with depth counting the levels. Each is given the opening event already read
// and consumes everything up to the matching close, so the next event belongs to the caller.
class PlistParser {
public:
    PlistParser(const char* data, size_t size) : reader_(data, size) {}

    // Accepts exactly a plist element around one dictionary and nothing after it. When it fails,
    // dict may already hold the entries read up to that point.
    bool topDictionary(std::map<std::string, PlistValue>& dict, std::string& problem) {
        XmlEvent e;
        if (!nextElement(e, problem)) return false;
        if (e.kind != XmlEvent::open || e.name != "plist" || e.empty) {
            problem = "not an Audio Unit preset: no property list";
            return false;
        }
        if (!nextElement(e, problem)) return false;
        if (e.kind != XmlEvent::open || e.name != "dict") {
            problem = "the property list holds no dictionary";
            return false;
        }
        if (!readDict(e, dict, 0, problem)) return false;
        if (!nextElement(e, problem)) return false;
        if (e.kind != XmlEvent::close || e.name != "plist") {
            problem = "the property list holds more than one dictionary";
            return false;
        }
        if (!nextElement(e, problem)) return false;
        if (e.kind != XmlEvent::end) {
            problem = "something follows the property list";
            return false;
        }
        return true;
    }

private:
    // The next event that is not blank text; text that is not blank is a fault.
    bool nextElement(XmlEvent& e, std::string& problem) {
        // Loops because a comment between two elements splits the blanks around it into several
        // text events.
        do {
            if (!reader_.next(e, problem)) return false;
            if (e.kind == XmlEvent::text && !onlyBlanks(e.content)) {
                problem = "the property list holds stray text";
                return false;
            }
        } while (e.kind == XmlEvent::text);
        return true;
    }

    bool broken(std::string& problem, const XmlEvent& at) {
        problem = at.kind == XmlEvent::end ? "the property list is cut short"
                                           : "the property list is broken";
        return false;
    }

    // The text of <name>text</name>, after its opening tag.
    bool readText(const XmlEvent& open, std::string& text, std::string& problem) {
        text.clear();
        // A self-closed element has no closing event. Waiting for one would take the next element
        // for a part of this text.
        if (open.empty) return true;
        XmlEvent e;
        for (;;) {
            if (!reader_.next(e, problem)) return false;
            // Pieces are joined, since comments and CDATA sections cut a text into several events.
            // Any element inside it is refused.
            if (e.kind == XmlEvent::text) {
                text += e.content;
                continue;
            }
            if (e.kind == XmlEvent::close && e.name == open.name) return true;
            return broken(problem, e);
        }
    }

    bool readValue(const XmlEvent& open, PlistValue& value, int depth, std::string& problem) {
        // Whatever follows a key is passed in unseen. A key that ends its dictionary without a
        // value arrives here as a closing tag and is refused.
        if (open.kind != XmlEvent::open) return broken(problem, open);
        value.kind = open.name;
        if (open.name == "dict") {
            // The nested dictionary is read in full to check it and to move past it, then dropped.
            // Its duplicate keys are refused like those at the top.
            std::map<std::string, PlistValue> inner;
            return readDict(open, inner, depth + 1, problem);
        }
        if (open.name == "array") {
            // Bounds the recursion, and with it the stack a deeply nested file can use: an array
            // at depth 16 is still read, one at 17 is refused.
            if (depth > 16) return broken(problem, open);
            if (open.empty) return true;
            XmlEvent e;
            for (;;) {
                if (!nextElement(e, problem)) return false;
                if (e.kind == XmlEvent::close && e.name == "array") return true;
                // Read only to find where the item ends; the items are not kept.
                PlistValue item;
                if (!readValue(e, item, depth + 1, problem)) return false;
            }
        }
        if (open.name == "true" || open.name == "false")
            return open.empty ? true : broken(problem, open);
        if (open.name == "string" || open.name == "integer" || open.name == "real" ||
            open.name == "data" || open.name == "date")
            return readText(open, value.text, problem);
        problem = "the property list holds an unknown element <" + shown(open.name) + ">";
        return false;
    }

    bool readDict(const XmlEvent& open, std::map<std::string, PlistValue>& dict, int depth,
                  std::string& problem) {
        if (depth > 16) return broken(problem, open);
        if (open.empty) return true;
        XmlEvent e;
        for (;;) {
            if (!nextElement(e, problem)) return false;
            if (e.kind == XmlEvent::close && e.name == "dict") return true;
            // Entries must alternate between a key and its value, so anything but a key at this
            // place breaks the dictionary.
            if (e.kind != XmlEvent::open || e.name != "key") return broken(problem, e);
            std::string key;
            if (!readText(e, key, problem)) return false;
            if (!nextElement(e, problem)) return false;
            PlistValue value;
            if (!readValue(e, value, depth, problem)) return false;
            // emplace leaves an existing entry alone and returns false, which is how a repeated
            // key is noticed.
            if (!dict.emplace(key, value).second) {
                problem = "the key " + shown(key) + " appears twice";
                return false;
            }
        }
    }

    XmlReader reader_;
};

// Fetches a required integer; out is written only on success. A key that is absent and a value
// that is no integer get different messages.
bool plistInteger(const std::map<std::string, PlistValue>& dict, const char* key, int64_t& out,
                  std::string& problem) {
    const auto it = dict.find(key);
    if (it == dict.end()) {
        problem = std::string("no ") + key + " number";
        return false;
    }
    const std::string& text = it->second.text;
    // from_chars accepts no blanks in front, so they are trimmed off both ends first. When a first
    // non-blank character exists, a last one does too, and the length below is at least 1.
    const size_t from = text.find_first_not_of(" \t\n\r");
    const std::string t = from == std::string::npos
                              ? std::string()
                              : text.substr(from, text.find_last_not_of(" \t\n\r") + 1 - from);
    int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The element kind counts as well as the text: a string element holding 0 is refused, and so
    // is an integer element holding 12a.
    if (it->second.kind != "integer" || t.empty() || r.ec != std::errc() ||
        r.ptr != t.data() + t.size()) {
        problem = std::string("the ") + key + " is not an integer";
        return false;
    }
    out = v;
    return true;
}

bool readAuPreset(const unsigned char* p, size_t size, Preset& preset, std::string& problem) {
    std::map<std::string, PlistValue> dict;
    PlistParser parser(reinterpret_cast<const char*>(p), size);
    if (!parser.topDictionary(dict, problem)) return false;
    if (dict.count("part")) {
        problem = "a preset for one part of an instrument (it has a part key), not for an effect";
        return false;
    }
    int64_t version = 0, type = 0, subtype = 0, manufacturer = 0;
    if (!plistInteger(dict, "version", version, problem)) return false;
    if (version != 0) {
        problem = "format version " + std::to_string(version) + "; only version 0 is known";
        return false;
    }
    if (!plistInteger(dict, "type", type, problem) ||
        !plistInteger(dict, "subtype", subtype, problem) ||
        !plistInteger(dict, "manufacturer", manufacturer, problem))
        return false;
    // A four-character code as an integer: as it is, or as a signed 32-bit
    // number where the top bit is set; nothing wider.
    auto isCode = [](int64_t v, uint32_t code) {
        // For a code of 0x80000001 both 2147483649 and -2147483647 match. Comparing in 64 bits
        // keeps wider numbers from matching by their low half.
        return v == int64_t{code} || v == int64_t{static_cast<int32_t>(code)};
    };
    auto shownCode = [](int64_t v) {
        // Only a number that fits 32 bits, signed or unsigned, is shown as characters. The cast
        // would cut a wider one down to some other code.
        return v >= INT32_MIN && v <= int64_t{UINT32_MAX} ? fourCharacters(static_cast<uint32_t>(v))
                                                          : std::to_string(v);
    };
    if (!isCode(type, kAuType)) {
        problem = "a preset of another kind of Audio Unit (type " + shownCode(type) +
                  ", not an effect's 'aufx')";
        return false;
    }
    if (!isCode(subtype, kAuSubtype) || !isCode(manufacturer, kAuManufacturer)) {
        problem = "a preset for another plug-in (subtype " + shownCode(subtype) +
                  ", manufacturer " + shownCode(manufacturer) + ", not 'ksl5' and 'Okpr')";
        return false;
    }
    const auto data = dict.find("data");
    if (data == dict.end() || data->second.kind != "data") {
        problem = "no data block";
        return false;
    }
    std::string bytes;
    if (!unbase64(data->second.text, bytes)) {
        problem = "the data block is not valid base64";
        return false;
    }
    // The exact size is settled before any number is read, so every offset used below, the last
    // byte being 59 for six parameters, lies inside the block.
    if (bytes.size() != kAuDataSize) {
        problem = "the data block has " + number(bytes.size()) + " bytes; Kresl5's has " +
                  number(kAuDataSize);
        return false;
    }
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    if (be32(d) != 0 || be32(d + 4) != 0 || be32(d + 8) != kParameterCount) {
        problem = "the data block is not one section of the global element's " +
                  number(kParameterCount) + " parameters";
        return false;
    }
    Preset read;
    for (int32_t i = 0; i < kParameterCount; ++i) {
        // The identifiers must run 0, 1, 2 and so on. A block with its parameters in another order
        // is refused instead of being sorted.
        if (be32(d + 12 + 8 * i) != static_cast<uint32_t>(i)) {
            problem = "the data block's parameter " + number(i) + " has the identifier " +
                      number(be32(d + 12 + 8 * i));
            return false;
        }
        // The value lies 4 bytes behind its identifier: parameter 2 has them at 28 and 32.
        read.values[i] = bitsFloat(be32(d + 16 + 8 * i));
    }
    const auto name = dict.find("name");
    if (name != dict.end()) {
        // A name key may be absent, which leaves the name empty, but when present it has to be a
        // string element.
        if (name->second.kind != "string") {
            problem = "the name is not a string";
            return false;
        }
        read.name = name->second.text;
    }
    return accept(read, preset, problem);
}

// --- .kresl5preset: magic, version, the chunk's size and the chunk, the name ---
//
//   0  8  "Kresl5Pr"
//   8  4  format version, 1 (little-endian, as every number here)
//  12  4  chunk size, 24
//  16 24  the chunk, as the plug-ins save it
//  40  4  name size in bytes
//  44  …  the name, UTF-8, no terminator; nothing follows it

constexpr char kOwnMagic[8] = {'K', 'r', 'e', 's', 'l', '5', 'P', 'r'};
// Mark, version and chunk size: 8 + 4 + 4. The name's size field comes after the chunk and is not
// part of this.
constexpr size_t kOwnHeader = 16;

std::string writeOwn(const Preset& preset) {
    // Given its length because the array has no terminator for a plain string constructor to stop
    // at.
    std::string out(kOwnMagic, sizeof kOwnMagic);
    putLe32(out, 1);
    putLe32(out, static_cast<uint32_t>(kStateSize));
    putChunk(out, preset.values);
    // Cut before its size is written, so the size field counts the bytes that are really appended.
    // readOwn refuses a file where the two differ.
    const std::string name = cutName(preset.name);
    putLe32(out, static_cast<uint32_t>(name.size()));
    return out + name;
}

bool readOwn(const unsigned char* p, size_t size, Preset& preset, std::string& problem) {
    if (size < sizeof kOwnMagic || std::memcmp(p, kOwnMagic, sizeof kOwnMagic) != 0) {
        problem = "not a Kresl5 preset file: it does not begin with Kresl5Pr";
        return false;
    }
    // Also needed for the subtraction below, which would wrap in a file shorter than the header.
    if (size < kOwnHeader) {
        problem = "the file is cut short: " + number(size) + " bytes";
        return false;
    }
    if (le32(p + 8) != 1) {
        problem = "format version " + number(le32(p + 8)) + "; only version 1 is known";
        return false;
    }
    const uint32_t chunkSize = le32(p + 12);
    if (chunkSize > size - kOwnHeader) {
        problem = "the chunk size field (" + number(chunkSize) +
                  " bytes) is larger than the file (" + number(size - kOwnHeader) +
                  " bytes after the header)";
        return false;
    }
    if (chunkSize != kStateSize) {
        problem = "a chunk of " + number(chunkSize) + " bytes; a Kresl5 chunk has 24";
        return false;
    }
    // Where the name begins: 16 + 24 + 4 = 44. Its size field is the 4 bytes before that, which is
    // why the file must reach at least this far even for an empty name.
    const size_t nameAt = kOwnHeader + kStateSize + 4;
    if (size < nameAt) {
        problem = "the file is cut short: " + number(size) + " bytes, no name size";
        return false;
    }
    const uint32_t nameSize = le32(p + nameAt - 4);
    if (nameSize > size - nameAt) {
        problem = "the name size field (" + number(nameSize) + " bytes) is larger than the file (" +
                  number(size - nameAt) + " bytes after it)";
        return false;
    }
    if (nameSize != size - nameAt) {
        // The larger case has been refused above, so the difference here is above zero and cannot
        // wrap.
        problem = number(size - nameAt - nameSize) + " bytes follow the end of the preset";
        return false;
    }
    Preset read;
    getChunk(p + kOwnHeader, read.values);
    // The length comes from the size field, not from a terminator. A size of 0 gives an empty
    // name.
    read.name.assign(reinterpret_cast<const char*>(p + nameAt), nameSize);
    return accept(read, preset, problem);
}

// --- text: name="…" kresl=… trim=… square=… bright=… bassis=… output=… ---

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // The backslash needs escaping too: a name that ends in one would otherwise escape its own
        // closing quote. The text form and the Turtle label both rely on this.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// An exact, case-sensitive match against the parameter table, or -1. The text form and the LV2
// ports share these symbols.
int32_t symbolIndex(const std::string& symbol) {
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (symbol == kParameterTable[i].symbol) return i;
    return -1;
}

const char kSymbols[] = "kresl, trim, square, bright, bassis and output";

bool readText(const unsigned char* data, size_t size, Preset& preset, std::string& problem) {
    // The form ends with a line end: without it, the last value may be cut
    // ("output=0" of "output=0.9").
    if (size > 0 && data[size - 1] != '\n') {
        problem = "the file is cut short: its last line has no line end";
        return false;
    }
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    Preset read;
    bool seen[kParameterCount] = {};
    bool seenName = false;
    for (;;) {
        while (p != end && blank(*p)) ++p;
        if (p == end) break;
        // A key runs up to = or a blank, so no blank may stand before the =: "trim = 0.5" is
        // reported as trim having no value.
        const char* k = p;
        while (p != end && *p != '=' && !blank(*p)) ++p;
        const std::string key(k, p);
        if (p == end || *p != '=') {
            problem = "'" + shown(key) + "' has no value (write it as " + shown(key) + "=VALUE)";
            return false;
        }
        ++p;
        if (key == "name") {
            if (seenName) {
                problem = "the name is given twice";
                return false;
            }
            seenName = true;
            if (p == end || *p != '"') {
                problem = "the name is not in double quotes";
                return false;
            }
            ++p;
            for (;;) {
                if (p == end) {
                    problem = "the name's closing quote is missing";
                    return false;
                }
                if (*p == '"') break;
                // The character after a backslash is taken as it stands, which undoes what quoted
                // does. No other escapes exist here: a backslash followed by n gives a plain n.
                // Blanks and = inside the quotes belong to the name.
                if (*p == '\\' && p + 1 != end) ++p;
                read.name += *p++;
            }
            ++p;
            // Without this test, a value written straight after the closing quote would be read as
            // a new entry.
            if (p != end && !blank(*p)) {
                problem = "no blank after the name";
                return false;
            }
            continue;
        }
        // The value may turn out empty, as in "trim=" before a blank; readFloat refuses an empty
        // text.
        const char* v = p;
        while (p != end && !blank(*p)) ++p;
        const std::string value(v, p);
        const int32_t i = symbolIndex(key);
        if (i < 0) {
            problem = "unknown control '" + shown(key) + "' (the controls are " + kSymbols + ")";
            return false;
        }
        if (seen[i]) {
            // By now key equals a symbol from the table, so it can go into the message without
            // passing through shown.
            problem = "the " + key + " value is given twice";
            return false;
        }
        // readFloat returns true for "inf" and gives infinity for a number too large for a float,
        // so finiteness is a separate test. 1e999 is refused here.
        if (!readFloat(value, read.values[i]) || !std::isfinite(read.values[i])) {
            problem = "the " + key + " value '" + shown(value) + "' is not a finite number";
            return false;
        }
        seen[i] = true;
    }
    // The entries may come in any order, but each control has to appear. The name may be left out
    // and is then empty.
    for (int32_t i = 0; i < kParameterCount; ++i) {
        if (!seen[i]) {
            problem = std::string("no value for ") + kParameterTable[i].symbol +
                      " (a text preset names all six: " + kSymbols + ")";
            return false;
        }
    }
    return accept(read, preset, problem);
}

// --- LV2 presets: enough Turtle for what LV2 hosts and this writer write ---

constexpr char kRdfType[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
// The parser stores each prefixed name in its expanded form, so these full addresses match
// whatever prefixes a file has chosen.
constexpr char kPsetPreset[] = "http://lv2plug.in/ns/ext/presets#Preset";
constexpr char kPsetValue[] = "http://lv2plug.in/ns/ext/presets#value";
constexpr char kLv2AppliesTo[] = "http://lv2plug.in/ns/lv2core#appliesTo";
constexpr char kLv2Port[] = "http://lv2plug.in/ns/lv2core#port";
constexpr char kLv2Symbol[] = "http://lv2plug.in/ns/lv2core#symbol";
constexpr char kRdfsLabel[] = "http://www.w3.org/2000/01/rdf-schema#label";

struct Node {
    // A number is kept as its text and only turned into a float by readLv2. A quoted string
    // becomes a number only through a numeric datatype.
    enum Kind { iri, blank, literal, number } kind = iri;
    std::string value; // the IRI, the blank node's label, the literal's text
};

// Holds copies of its nodes, so the statements stay usable after the parser and its buffer are
// gone.
struct Triple {
    Node subject;
    std::string predicate;
    Node object;
};

// A recursive-descent parser that appends one Triple per statement part. Every method returns
// false on failure, and the reason travels up through error_. For a nested [ ] the inner
// statements are stored before the outer one that refers to them, so a reader of the list cannot
// rely on finding a node's parent first.
class TurtleParser {
public:
    TurtleParser(const char* data, size_t size) : p_(data), end_(data + size) {}

    bool parse(std::vector<Triple>& triples, std::string& problem) {
        // Statements are appended here without clearing. After a failure the vector still holds
        // those read before it.
        triples_ = &triples;
        for (;;) {
            skip();
            if (p_ == end_) return true;
            if (!statement()) {
                problem = "not well-formed Turtle at line " + number(line_) + ": " + error_;
                return false;
            }
        }
    }

private:
    bool fail(const char* what) {
        // The first message stays. Failures pass up through callers that add more general ones,
        // such as a missing dot, and the innermost is the most exact.
        if (error_.empty()) error_ = what;
        return false;
    }

    void skip() {
        while (p_ != end_) {
            if (*p_ == '\n') {
                // Counted for the error message only. A # comment stops in front of its line end,
                // so that end is counted here on the next turn.
                ++line_;
                ++p_;
            } else if (*p_ == ' ' || *p_ == '\t' || *p_ == '\r') {
                ++p_;
            } else if (*p_ == '#') {
                while (p_ != end_ && *p_ != '\n') ++p_;
            } else {
                break;
            }
        }
    }

    bool take(char c) {
        // Blanks and comments stay skipped even when the character is not the one asked for, so
        // callers may try one character after another.
        skip();
        if (p_ != end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    bool word(const char* w, bool caseless) {
        skip();
        const size_t n = std::strlen(w);
        if (static_cast<size_t>(end_ - p_) < n) return false;
        for (size_t i = 0; i < n; ++i) {
            // Only the input is turned to upper case, so w has to be given in upper case when
            // caseless is set.
            const char a = caseless
                               ? static_cast<char>(std::toupper(static_cast<unsigned char>(p_[i])))
                               : p_[i];
            if (a != w[i]) return false;
        }
        // Keeps the word from matching the start of a longer name: a must not be found in
        // appliesTo.
        if (static_cast<size_t>(end_ - p_) > n && nameChar(p_[n])) return false;
        p_ += n;
        return true;
    }

    static bool nameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
               static_cast<unsigned char>(c) >= 0x80;
    }

    bool statement() {
        // The form with @ needs a closing dot, the PREFIX form has none. When prefix has already
        // failed, its own message is kept and the one about the dot is ignored.
        if (word("@prefix", false)) return prefix() && take('.') ? true : fail("expected '.'");
        if (word("PREFIX", true)) return prefix();
        if (word("@base", false)) {
            std::string iri;
            return iriRef(iri) && take('.') ? true : fail("expected '.' after @base");
        }
        if (word("BASE", true)) {
            std::string iri;
            return iriRef(iri);
        }
        Node subject;
        skip();
        if (p_ != end_ && *p_ == '[') {
            if (!blankPropertyList(subject, 0)) return false;
            skip();
            // A bracketed subject may be followed at once by the dot, since its statements stand
            // inside the brackets. Other subjects need at least one predicate.
            if (p_ != end_ && *p_ != '.' && !predicateObjects(subject, 0)) return false;
        } else {
            if (!resource(subject)) return false;
            if (!predicateObjects(subject, 0)) return false;
        }
        return take('.') ? true : fail("expected '.' at the end of a statement");
    }

    bool prefix() {
        skip();
        const char* n = p_;
        while (p_ != end_ && nameChar(*p_)) ++p_;
        const std::string name(n, p_);
        if (p_ == end_ || *p_ != ':') return fail("a prefix name without ':'");
        ++p_;
        std::string iri;
        if (!iriRef(iri)) return false;
        // A later declaration of the same prefix replaces the earlier one for the names that
        // follow it. The name may be empty, for resources written as :x.
        prefixes_[name] = iri;
        return true;
    }

    bool iriRef(std::string& iri) {
        skip();
        if (p_ == end_ || *p_ != '<') return fail("expected an IRI in <>");
        ++p_;
        const char* s = p_;
        while (p_ != end_ && *p_ != '>') {
            // None of these may stand in an IRI, so an unclosed < is reported near its place
            // instead of running on to some later >.
            if (*p_ == '\n' || *p_ == ' ' || *p_ == '<' || *p_ == '"') return fail("a broken IRI");
            ++p_;
        }
        if (p_ == end_) return fail("an unclosed IRI");
        iri.assign(s, p_);
        ++p_;
        return true;
    }

    // A prefixed name, expanded.
    bool prefixedName(std::string& iri) {
        skip();
        const char* n = p_;
        while (p_ != end_ && nameChar(*p_)) ++p_;
        const std::string name(n, p_);
        if (p_ == end_ || *p_ != ':') return fail("expected a resource");
        ++p_;
        const char* l = p_;
        while (p_ != end_ && (nameChar(*p_) || *p_ == '.' || *p_ == ':')) ++p_;
        while (p_ != l && p_[-1] == '.') --p_; // a final dot ends the statement
        const auto it = prefixes_.find(name);
        if (it == prefixes_.end()) return fail("an undeclared prefix");
        // With pset declared, "pset:value." gives the declared address followed by value, and the
        // dot is left for the end of the statement.
        iri = it->second + std::string(l, p_);
        return true;
    }

    bool resource(Node& node) {
        skip();
        if (p_ == end_) return fail("unexpected end of file");
        if (*p_ == '<') {
            node.kind = Node::iri;
            return iriRef(node.value);
        }
        if (end_ - p_ >= 2 && p_[0] == '_' && p_[1] == ':') {
            p_ += 2;
            const char* s = p_;
            while (p_ != end_ && (nameChar(*p_) || *p_ == '.')) ++p_;
            while (p_ != s && p_[-1] == '.') --p_;
            node.kind = Node::blank;
            // The _: stays in front of the label. As with prefixed names, dots inside the label
            // belong to it and dots at its end do not.
            node.value = "_:" + std::string(s, p_);
            return true;
        }
        node.kind = Node::iri;
        return prefixedName(node.value);
    }

    // Two nested loops follow the punctuation: after a comma the same predicate gets another
    // object, after a semicolon the same subject gets another predicate.
    bool predicateObjects(const Node& subject, int depth) {
        for (;;) {
            std::string predicate;
            if (word("a", false)) {
                predicate = kRdfType;
            } else {
                Node verb;
                if (!resource(verb) || verb.kind != Node::iri) return fail("expected a predicate");
                predicate = verb.value;
            }
            for (;;) {
                Node object;
                if (!objectNode(object, depth)) return false;
                // Tested before each statement is stored, so a file cannot make the list grow past
                // 100000 entries.
                if (triples_->size() >= 100000) return fail("too many statements");
                triples_->push_back({subject, predicate, object});
                if (!take(',')) break;
            }
            if (!take(';')) return true;
            // Several semicolons in a row count as one, and one may stand before the closing dot
            // or bracket, where no further predicate follows.
            while (take(';')) {}
            skip();
            if (p_ == end_ || *p_ == '.' || *p_ == ']') return true;
        }
    }

    bool blankPropertyList(Node& node, int depth) {
        // Each pair of brackets inside another adds one level through predicateObjects, so this
        // bounds the recursion and the stack it takes.
        if (depth > 16) return fail("nested too deeply");
        if (!take('[')) return fail("expected '['");
        node.kind = Node::blank;
        // A fresh number for each pair of brackets gives every such node its own label. Without it
        // the ports of a preset could not be told apart.
        node.value = "_:b" + number(++blanks_);
        skip();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        if (!predicateObjects(node, depth + 1)) return false;
        return take(']') ? true : fail("expected ']'");
    }

    bool stringLiteral(std::string& out) {
        const char quote = *p_;
        // Three equal quotes open the long form, in which line ends and single quotes may appear.
        // Two quotes followed by something else are an empty short string.
        const bool longForm = end_ - p_ >= 3 && p_[1] == quote && p_[2] == quote;
        p_ += longForm ? 3 : 1;
        for (;;) {
            if (p_ == end_) return fail("an unclosed string");
            const char c = *p_;
            if (longForm) {
                if (end_ - p_ >= 3 && p_[0] == quote && p_[1] == quote && p_[2] == quote) {
                    p_ += 3;
                    return true;
                }
            } else if (c == quote) {
                ++p_;
                return true;
            } else if (c == '\n' || c == '\r') {
                return fail("a line end in a string");
            }
            // Only the long form gets here with a line end, as the short form has refused it
            // above. skip does not see this text, so the line has to be counted here.
            if (c == '\n') ++line_;
            if (c != '\\') {
                out += c;
                ++p_;
                continue;
            }
            if (++p_ == end_) return fail("an unclosed string");
            const char e = *p_++;
            switch (e) {
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '\\': out += '\\'; break;
            case 'u':
            case 'U': {
                const int digits = e == 'u' ? 4 : 8;
                if (end_ - p_ < digits) return fail("a broken escape");
                uint32_t code = 0;
                const auto r = std::from_chars(p_, p_ + digits, code, 16);
                if (r.ptr != p_ + digits || code == 0 || code > 0x10FFFF ||
                    (code >= 0xD800 && code < 0xE000))
                    return fail("a broken escape");
                p_ += digits;
                XmlReader::appendUtf8(out, code);
                break;
            }
            default: return fail("an unknown escape");
            }
        }
    }

    bool objectNode(Node& node, int depth) {
        skip();
        if (p_ == end_) return fail("unexpected end of file");
        const char c = *p_;
        if (c == '[') return blankPropertyList(node, depth);
        if (c == '(') return fail("collections are not read here");
        if (c == '"' || c == '\'') {
            node.kind = Node::literal;
            if (!stringLiteral(node.value)) return false;
            if (p_ != end_ && *p_ == '@') {
                // A language tag is read and dropped, so "Warm"@en gives the same text as "Warm".
                ++p_;
                while (p_ != end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '-'))
                    ++p_;
            } else if (end_ - p_ >= 2 && p_[0] == '^' && p_[1] == '^') {
                p_ += 2;
                Node type;
                // The datatype has to be a resource, either in full or with a prefix. Types other
                // than the numeric ones below leave the node a literal, which readLv2 does not
                // take as a port value.
                if (!resource(type) || type.kind != Node::iri) return fail("a broken datatype");
                // A typed number reads as a number.
                static const char* const numeric[] = {"float", "double", "decimal", "integer"};
                for (const char* n : numeric)
                    if (type.value == std::string("http://www.w3.org/2001/XMLSchema#") + n)
                        node.kind = Node::number;
            }
            return true;
        }
        if (c == '+' || c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) {
            // The first character is taken at once, so the look back at p_[-1] below stays inside
            // this number.
            const char* s = p_++;
            while (p_ != end_) {
                // A sign belongs to the number only straight after the e, a dot only in front of a
                // digit. 1e-3 is one number, and in "0.5." the last dot is left to end the
                // statement.
                const char d = *p_;
                if (std::isdigit(static_cast<unsigned char>(d)) || d == 'e' || d == 'E' ||
                    ((d == '+' || d == '-') && (p_[-1] == 'e' || p_[-1] == 'E'))) {
                    ++p_;
                } else if (d == '.' && end_ - p_ >= 2 &&
                           std::isdigit(static_cast<unsigned char>(p_[1]))) {
                    ++p_;
                } else {
                    break;
                }
            }
            node.kind = Node::number;
            // Only the extent is found here, not whether it is a number: "1e" gets through and is
            // refused later by readFloat.
            node.value.assign(s, p_);
            return true;
        }
        if (word("true", false) || word("false", false)) {
            node.kind = Node::literal;
            // The word has been consumed already, so the characters before p_ tell which one it
            // was: true ends in ue, false in se.
            node.value = p_[-1] == 'e' && p_[-2] == 'u' ? "true" : "false";
            return true;
        }
        return resource(node);
    }

    const char* p_;
    const char* end_;
    size_t line_ = 1;
    size_t blanks_ = 0;
    std::string error_;
    std::map<std::string, std::string> prefixes_;
    std::vector<Triple>* triples_ = nullptr;
};

// Two literals are never the same node here, even with equal text, because only resources can be
// the subject of further statements.
bool sameNode(const Node& a, const Node& b) {
    const bool resourceA = a.kind == Node::iri || a.kind == Node::blank;
    const bool resourceB = b.kind == Node::iri || b.kind == Node::blank;
    return resourceA && resourceB && a.kind == b.kind && a.value == b.value;
}

bool readLv2(const unsigned char* data, size_t size, Preset& preset, std::string& problem) {
    std::vector<Triple> triples;
    TurtleParser parser(reinterpret_cast<const char*>(data), size);
    if (!parser.parse(triples, problem)) return false;
    // Resources by kind and name, so that each lookup below is one step.
    auto key = [](const Node& n) {
        // The letter in front keeps a blank node and an IRI with the same text apart.
        return std::string(n.kind == Node::blank ? "b" : "i") + n.value;
    };
    std::vector<Node> presets;
    std::set<std::string> presetKeys;
    // Collected in a pass of its own, because the type statement may stand behind the other
    // statements about the preset. The set makes a subject that is declared a preset twice count
    // once.
    for (const Triple& t : triples) {
        if (t.predicate == kRdfType && t.object.kind == Node::iri &&
            t.object.value == kPsetPreset &&
            (t.subject.kind == Node::iri || t.subject.kind == Node::blank) &&
            presetKeys.insert(key(t.subject)).second)
            presets.push_back(t.subject);
    }
    if (presets.empty()) {
        problem = "not an LV2 preset: nothing in it is a pset:Preset";
        return false;
    }
    if (presets.size() > 1) {
        problem = "holds " + number(presets.size()) + " presets; give a file with one";
        return false;
    }
    const Node& subject = presets[0];
    Preset read;
    bool applies = false, named = false;
    std::vector<Node> ports;
    for (const Triple& t : triples) {
        if (!sameNode(t.subject, subject)) continue;
        if (t.predicate == kLv2AppliesTo) {
            // Each appliesTo statement has to name this plug-in. One that names another refuses
            // the file, even beside a matching one.
            if (t.object.kind != Node::iri || t.object.value != kLv2Uri) {
                problem = "a preset for another plug-in (<" + shown(t.object.value) + ">, not <" +
                          kLv2Uri + ">)";
                return false;
            }
            applies = true;
        } else if (t.predicate == kRdfsLabel) {
            // A second label is refused rather than choosing between the two. Translations count
            // as labels too, since the parser drops language tags.
            if (named || t.object.kind != Node::literal) {
                problem = "the preset has more than one label, or one that is not text";
                return false;
            }
            read.name = t.object.value;
            named = true;
        } else if (t.predicate == kLv2Port) {
            ports.push_back(t.object);
        }
    }
    if (!applies) {
        problem = "the preset names no plug-in it applies to (lv2:appliesTo)";
        return false;
    }
    // Each port's symbol and value, found in one pass over the statements.
    std::unordered_map<std::string, std::pair<const Node*, const Node*>> portValues;
    // The [] creates an entry with two null pointers, to be filled below. A port that is a literal
    // or a number gets none and is refused later for lack of a symbol.
    for (const Node& port : ports) {
        if (port.kind == Node::iri || port.kind == Node::blank) portValues[key(port)];
    }
    for (const Triple& t : triples) {
        if (t.predicate != kLv2Symbol && t.predicate != kPsetValue) continue;
        if (t.subject.kind != Node::iri && t.subject.kind != Node::blank) continue;
        // Statements about nodes that are not ports of this preset are passed over. The pointers
        // stored below lead into triples, which must not change from here on.
        const auto it = portValues.find(key(t.subject));
        if (it == portValues.end()) continue;
        (t.predicate == kLv2Symbol ? it->second.first : it->second.second) = &t.object;
    }
    bool seen[kParameterCount] = {};
    for (const Node& port : ports) {
        const Node* symbol = nullptr;
        const Node* value = nullptr;
        if (port.kind == Node::iri || port.kind == Node::blank) {
            std::tie(symbol, value) = portValues[key(port)];
        }
        if (!symbol || symbol->kind != Node::literal) {
            problem = "a port value without a symbol";
            return false;
        }
        const int32_t i = symbolIndex(symbol->value);
        if (i < 0) {
            problem = "a value for an unknown port '" + shown(symbol->value) + "' (the ports are " +
                      kSymbols + ")";
            return false;
        }
        // Catches two ports with the same symbol and also one port node that is listed twice.
        if (seen[i]) {
            problem = "two values for the port '" + shown(symbol->value) + "'";
            return false;
        }
        // A number in plain quotes is still a literal and is refused here. One too large for a
        // float gets through as infinity and is refused by accept.
        if (!value || value->kind != Node::number || !readFloat(value->value, read.values[i])) {
            problem = "the value of the port '" + shown(symbol->value) + "' is not a number";
            return false;
        }
        seen[i] = true;
    }
    // A preset has to set every port. One that leaves a port out is refused instead of filled with
    // the default.
    for (int32_t i = 0; i < kParameterCount; ++i) {
        if (!seen[i]) {
            problem = std::string("no value for the port '") + kParameterTable[i].symbol + "'";
            return false;
        }
    }
    return accept(read, preset, problem);
}

// Lower-case letters and digits stay, and each run of anything else becomes one hyphen, with none
// at either end: "Warm & Fat!" gives warm-fat. Each byte of a character outside ASCII counts as
// anything else.
std::string slug(const std::string& name) {
    std::string s;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!s.empty() && s.back() != '-') {
            s += '-';
        }
    }
    while (!s.empty() && s.back() == '-') s.pop_back();
    // A name without a single ASCII letter or digit leaves nothing, and an empty ending would make
    // a poor address.
    return s.empty() ? "preset" : s;
}

} // namespace

std::string shownText(const std::string& text) { return shown(text); }

// Only the encoding is judged, by the rules of characterLength. Control characters pass, since
// each byte below 0x80 is a character there, and an empty text is valid.
bool isValidText(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const size_t n = characterLength(p + i, text.size() - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

const PresetFormatInfo& presetFormatInfo(PresetFormat format) {
    for (const PresetFormatInfo& f : kPresetFormats)
        if (f.format == format) return f;
    // A format that the table does not list gets the first entry, so that there is a reference to
    // return.
    return kPresetFormats[0];
}

bool presetFormatForPath(const std::string& path, PresetFormat& format) {
    for (const PresetFormatInfo& f : kPresetFormats) {
        const size_t n = std::strlen(f.extension);
        // The path has to be longer than the extension: a bare ".fxp" has no name in front and is
        // not accepted as a preset file.
        if (path.size() <= n) continue;
        // Only the path is turned to lower case, so the extensions in the table must be lower case
        // already. "LEAD.FXP" then matches .fxp.
        bool same = true;
        for (size_t i = 0; i < n; ++i)
            same = same && std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) ==
                               f.extension[i];
        if (same) {
            format = f.format;
            return true;
        }
    }
    return false;
}

bool readPresetFile(const std::string& path, Preset& preset, std::string& problem) {
    constexpr size_t kLargest = 1 << 20; // no preset of any type comes near
    const std::string name = shown(path);
    PresetFormat format;
    // The type is judged from the path alone, before the file is touched, so an unknown extension
    // is reported even when no such file exists.
    if (!presetFormatForPath(path, format)) {
        std::string types;
        for (const PresetFormatInfo& f : kPresetFormats)
            types += (types.empty() ? "" : ", ") + std::string(f.extension);
        problem = name + ": not a preset type known here (the types are " + types + ")";
        return false;
    }
    // Only a regular file is opened: a FIFO would block and a device might
    // never end.
    std::error_code error;
    // Follows symbolic links, so a link to a regular file passes as one.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        problem =
            name + (error == std::errc::no_such_file_or_directory ? std::string(": no such file")
                    : error == std::errc::too_many_symbolic_link_levels
                        ? std::string(": it is a link that leads round in a loop")
                        : ": cannot open: " + error.message());
        return false;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        problem = name + (status.type() == std::filesystem::file_type::directory
                              ? ": it is a folder"
                              : ": not a regular file");
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        problem = name + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char buffer[16384];
    size_t n;
    // The size is tested before each read, so reading stops soon after the limit: at most one
    // buffer beyond 1 MiB is ever held, whatever the file's length.
    while (bytes.size() <= kLargest && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike, and only ferror tells them
    // apart. It has to be asked before fclose ends the stream.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        problem = name + ": cannot read it";
        return false;
    }
    if (bytes.size() > kLargest) {
        problem = name + ": too large for a preset (over 1 MiB)";
        return false;
    }
    std::string why;
    // The readers know nothing of the path, so it is put in front of their message here. preset is
    // unchanged when this fails.
    if (!readPreset(format, bytes.data(), bytes.size(), preset, why)) {
        problem = name + ": " + why;
        return false;
    }
    return true;
}

Preset presetOf(const FactoryPreset& factory) {
    Preset p;
    p.name = factory.name;
    for (int32_t i = 0; i < kParameterCount; ++i) p.values[i] = factory.values[i];
    return p;
}

void applyPreset(const Preset& preset, ParameterSet& parameters) {
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const float v = preset.values[i];
        // NaN is tested first, because every comparison with it is false and it would pass through
        // the clamp. A preset need not come from a reader, so the range is enforced here: 1.7
        // becomes 1.
        parameters.set(i, std::isnan(v) ? kParameterTable[i].defaultValue
                                        : (v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)));
    }
}

std::string floatText(float value) {
    char text[48];
    const auto r = chars::toChars(text, text + sizeof text, value);
    // to_chars writes no terminator, so the end comes from r.ptr.
    std::string s(text, r.ptr);
    // A whole number gets .0 to read as a decimal: 1 becomes 1.0, while 0.25 and 1e-05 stay as
    // they are. Without the test for finite values, inf would become inf.0.
    if (std::isfinite(value) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Ends without a line end, so the text can be used within a line. writePreset adds the one that
// readText asks for.
std::string presetText(const Preset& preset) {
    std::string out = "name=" + quoted(cutName(preset.name));
    for (int32_t i = 0; i < kParameterCount; ++i)
        out += std::string(" ") + kParameterTable[i].symbol + "=" + floatText(preset.values[i]);
    return out;
}

// Names that differ only in case or punctuation give the same address, as slug drops both.
std::string lv2PresetUri(const std::string& name) {
    return std::string(kLv2Uri) + ":preset:" + slug(name);
}

// uri is put between the angle brackets as it stands, so it must hold no blank, quote or bracket.
// The name needs no such care, because quoted escapes it.
std::string lv2PresetTurtle(const Preset& preset, const std::string& uri) {
    std::string t = "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
    t += "<" + uri + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + kLv2Uri + "> ;\n";
    t += "\trdfs:label " + quoted(cutName(preset.name)) + " ;\n\tlv2:port ";
    for (int32_t i = 0; i < kParameterCount; ++i) {
        // All ports are objects of one lv2:port predicate, so from the second on a comma goes in
        // front. Each is a blank node of its own, and readLv2 matches it by symbol, not by
        // position.
        t += std::string(i ? " , " : "") + "[\n\t\tlv2:symbol \"" + kParameterTable[i].symbol +
             "\" ;\n\t\tpset:value " + floatText(preset.values[i]) + "\n\t]";
    }
    return t + " .\n";
}

std::string writePreset(PresetFormat format, const Preset& preset) {
    switch (format) {
    case PresetFormat::fxp: return writeFxp(preset);
    case PresetFormat::vstpreset: return writeVstPreset(preset);
    case PresetFormat::aupreset: return writeAuPreset(preset);
    case PresetFormat::kresl5preset: return writeOwn(preset);
    // The address is made from the cut name, the same text that becomes the label.
    case PresetFormat::lv2: return lv2PresetTurtle(preset, lv2PresetUri(cutName(preset.name)));
    case PresetFormat::text: return presetText(preset) + "\n";
    }
    // Reached when no case names the format. The empty string tells the caller that nothing was
    // written.
    return std::string();
}

bool readPreset(PresetFormat format, const void* data, size_t size, Preset& preset,
                std::string& problem) {
    // Gives the readers a real address to work with when data is null. The size is then forced to
    // 0, so the byte itself is not read.
    static const unsigned char nothing[1] = {0};
    const auto* p = data ? static_cast<const unsigned char*>(data) : nothing;
    if (!data) size = 0;
    // Each reader hands its result to accept as its last step, so preset changes only when the
    // whole file has passed. Otherwise problem says why, without naming the file.
    switch (format) {
    case PresetFormat::fxp: return readFxp(p, size, preset, problem);
    case PresetFormat::vstpreset: return readVstPreset(p, size, preset, problem);
    case PresetFormat::aupreset: return readAuPreset(p, size, preset, problem);
    case PresetFormat::kresl5preset: return readOwn(p, size, preset, problem);
    case PresetFormat::lv2: return readLv2(p, size, preset, problem);
    case PresetFormat::text: return readText(p, size, preset, problem);
    }
    problem = "an unknown preset format";
    return false;
}

} // namespace kresl5::core
