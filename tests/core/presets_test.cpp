// SPDX-License-Identifier: MIT
// The factory table and the preset files of every format: exact round trips
// between every pair, the bytes each format's readers expect, and every
// refusal with the line it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kresl5/core/parameters.h"
#include "kresl5/core/preset_files.h"
#include "kresl5/core/presets.h"

namespace kresl5::core {
namespace {

uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The checks are EXPECTs, so one call reports each control that differs; `where` names the format
// or the pair, since the calls come from nested loops.
void expectSame(const Preset& a, const Preset& b, const std::string& where) {
    EXPECT_EQ(a.name, b.name) << where;
    for (int32_t i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(bits(a.values[i]), bits(b.values[i])) << where << ", control " << i;
}

std::vector<Preset> samplePresets() {
    std::vector<Preset> all;
    for (const FactoryPreset& f : kFactoryPresets) all.push_back(presetOf(f));
    // The fixed seed gives the same values on every run with one standard library. The
    // distribution's method is left to the library, so another one may draw other values.
    std::mt19937 random(26);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < 300; ++n) {
        Preset p;
        p.name = "Random " + std::to_string(n);
        for (float& v : p.values) v = unit(random);
        all.push_back(p);
    }
    // Edges: both zeros, the smallest normal and a subnormal, just below 1,
    // values outside 0 to 1 (kept as they are), a name with every character a
    // writer escapes, and one longer than any format holds.
    all.push_back({"<&\"'\\> edge", {0.0f, -0.0f, 1.17549435e-38f, 1.0e-40f, 0.99999994f, 1.0f}});
    // An empty name is a case of its own: it has to come back empty from each format, with nothing
    // put in its place.
    all.push_back({"", {-0.5f, 1.5f, 2.0f, 1.0e-7f, 3.0e7f, 0.1f}});
    all.push_back({"A name much longer than any format holds", {1, 1, 0, 1, 0, 1}});
    return all;
}

TEST(FactoryPresets, TableStartsWithTheDefaultsAndStaysWithinItsLimits) {
    // Asserted, because entry 0 is read next and an empty table has none.
    ASSERT_GE(kFactoryPresetCount, 6u);
    ASSERT_LE(kFactoryPresetCount, 10u);
    EXPECT_STREQ(kFactoryPresets[0].name, "Default");
    for (int32_t i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(kFactoryPresets[0].values[i], kParameterTable[i].defaultValue);
    // insert() reports false in `second` for a string that is already in the set, so a repeated
    // name or key fails at the later of the two entries.
    std::set<std::string> names, keys;
    for (const FactoryPreset& p : kFactoryPresets) {
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        EXPECT_TRUE(keys.insert(p.key).second) << p.key;
        // A longer name would be cut when written to a file, and the preset would come back under
        // another name than the table's.
        EXPECT_LE(std::strlen(p.name), kPresetNameLength) << p.name;
        EXPECT_GT(std::strlen(p.description), 10u) << p.name;
        // Keys are made of lower-case letters and hyphens alone; a digit, a space or a capital
        // fails here.
        for (const char* c = p.key; *c; ++c) EXPECT_TRUE(std::islower(*c) || *c == '-') << p.key;
        for (float v : p.values) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << p.name;
    }
}

TEST(FactoryPresets, FoundByKeyOrByNameWhateverTheCaseAndSeparators) {
    // The whole text has to match: "warm" stops too early and "warm-dusty" runs on too long, so
    // neither finds Warm Dust. Case and the kind of separator do not count, but separators alone
    // ("---") find nothing, just as the empty text does.
    const struct {
        const char* text;
        const char* name; // null: none
    } cases[] = {
        {"warm-dust", "Warm Dust"}, {"Warm Dust", "Warm Dust"}, {"WARM_DUST", "Warm Dust"},
        {"default", "Default"},     {"melt", "Melt"},           {"", nullptr},
        {"warm", nullptr},          {"warm-dusty", nullptr},    {"---", nullptr},
    };
    for (const auto& c : cases) {
        const FactoryPreset* p = findFactoryPreset(c.text);
        if (!c.name) {
            EXPECT_EQ(p, nullptr) << c.text;
        } else {
            ASSERT_NE(p, nullptr) << c.text;
            EXPECT_STREQ(p->name, c.name);
        }
    }
    EXPECT_EQ(findFactoryPreset(nullptr), nullptr);
}

// Each sample is written in format a and read, the result is written in format b and read, and
// that is written in a once more. The loops also pair each format with itself. The asserts end the
// whole test at the first file that cannot be read, as the steps after it would compare an
// unfilled preset.
TEST(PresetFiles, EveryPairOfFormatsCarriesNameAndValuesBitForBit) {
    for (const Preset& original : samplePresets()) {
        Preset expected = original;
        // resize() cuts by bytes, which matches the writers only because the one overlong sample
        // name is plain ASCII. A sample with a multi-byte character at the limit would need the
        // cut at a character boundary that the next test checks.
        if (expected.name.size() > kPresetNameLength) expected.name.resize(kPresetNameLength);
        for (const PresetFormatInfo& a : kPresetFormats) {
            // Written from the original with its full name, while the last write of the loop gets
            // a name that is already cut. Equal bytes there show that the writer cuts the name
            // itself and that no value changed on the way.
            const std::string bytesA = writePreset(a.format, original);
            Preset viaA;
            std::string problem;
            ASSERT_TRUE(readPreset(a.format, bytesA.data(), bytesA.size(), viaA, problem))
                << a.extension << " " << original.name << ": " << problem;
            expectSame(viaA, expected, a.extension);
            for (const PresetFormatInfo& b : kPresetFormats) {
                const std::string bytesB = writePreset(b.format, viaA);
                Preset viaB;
                ASSERT_TRUE(readPreset(b.format, bytesB.data(), bytesB.size(), viaB, problem))
                    << a.extension << " to " << b.extension << ": " << problem;
                expectSame(viaB, expected, std::string(a.extension) + " to " + b.extension);
                // Back to the first format: the very same bytes.
                EXPECT_EQ(writePreset(a.format, viaB), bytesA)
                    << a.extension << " to " << b.extension << " and back";
            }
        }
    }
}

TEST(PresetFiles, LongNamesAreCutAtACharacterBoundary) {
    Preset p{"Ünïcödé names are cut whole ünits", {1, 1, 0, 1, 0, 1}};
    const std::string bytes = writePreset(PresetFormat::kresl5preset, p);
    Preset back;
    std::string problem;
    ASSERT_TRUE(readPreset(PresetFormat::kresl5preset, bytes.data(), bytes.size(), back, problem));
    EXPECT_LE(back.name.size(), kPresetNameLength);
    EXPECT_EQ(back.name, p.name.substr(0, back.name.size()));
    // In UTF-8 the bytes 0x80 to 0xBF continue a character, and masking them with 0xC0 gives 0x80.
    // The first byte left out must not be one of these, or the cut went through a character: "ü"
    // is C3 BC, and a cut between the two would leave BC as the first byte dropped.
    EXPECT_NE(static_cast<unsigned char>(p.name[back.name.size()]) & 0xC0, 0x80);
}

std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    // Unsigned, because where char is signed a byte such as 0x80 would widen to a negative int and
    // print as FFFFFF80, cut to FFF by the small buffer.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

TEST(PresetFiles, TheDefaultsInEachFormatsOwnLayout) {
    const Preset d = presetOf(kFactoryPresets[0]);
    // Six little-endian floats in parameter order, 1 1 0 1 0 1: 1.0f is 0x3F800000, so its bytes
    // read 0000803F. The binary formats below that store the plain chunk must hold exactly these
    // 24 bytes.
    const std::string chunk = "0000803F0000803F000000000000803F000000000000803F";

    const std::string fxp = writePreset(PresetFormat::fxp, d);
    // 28 bytes of fields, 28 of name, 4 of chunk size and 24 of chunk make 84. The size field
    // counts what follows it, 84 - 8 = 76, or 0x4C. Asserted, since substr() throws for a start
    // beyond the end.
    ASSERT_EQ(fxp.size(), 84u);
    EXPECT_EQ(hex(fxp.substr(0, 28)), "43636E4B0000004C4650436800000001" // CcnK, 76, FPCh, 1
                                      "6B736C350000000100000006");       // ksl5, 1, 6
    EXPECT_EQ(fxp.substr(28, 28), std::string("Default") + std::string(21, '\0'));
    // The chunk's size is big-endian like the other fields of this format (0x18 is 24), but the
    // floats inside the chunk stay little-endian.
    EXPECT_EQ(hex(fxp.substr(56)), "00000018" + chunk);

    // The header takes 48 bytes: the identifier, a 4-byte version, 32 characters of class
    // identifier and an 8-byte offset of the chunk list. The explicit length 8 is needed because
    // the literal contains zero bytes, at which a plain conversion to a string would stop.
    const std::string vst3 = writePreset(PresetFormat::vstpreset, d);
    EXPECT_EQ(vst3.substr(0, 40),
              std::string("VST3\1\0\0\0", 8) + "E87044A4BC9D48DABA1DE22AFBE19BD2");
    EXPECT_EQ(hex(vst3.substr(48, 24)), chunk);
    // The list closes the file and is found from its end: 8 bytes of identifier and count, then
    // two entries of 20 bytes (a 4-byte identifier, an 8-byte offset, an 8-byte size), so 8 + 2 *
    // 20 = 48.
    const size_t list = vst3.size() - 48;
    EXPECT_EQ(vst3.substr(list, 12), std::string("List\2\0\0\0Comp", 12));
    EXPECT_NE(vst3.find("<Attribute id=\"Name\" value=\"Default\""), std::string::npos);

    // The class-info data block of a fresh instance, in base64.
    const std::string au = writePreset(PresetFormat::aupreset, d);
    EXPECT_NE(au.find("AAAAAAAAAAAAAAAGAAAAAD+AAAAAAAABP4AAAAAAAAIAAAAAAAAAAz+AAAAAAAAEAAAAAAAAAAU/"
                      "gAAA"),
              std::string::npos);
    // The integers are four-character codes written in decimal: 1802726453 is 0x6B736C35, the
    // letters 'ksl5'. The other two are the manufacturer 'Okpr' and the type 'aufx', as the
    // refusal messages further down spell them.
    for (const char* key : {"<integer>1332441202</integer>", "<integer>1802726453</integer>",
                            "<integer>1635083896</integer>", "<string>Default</string>"})
        EXPECT_NE(au.find(key), std::string::npos) << key;

    EXPECT_EQ(writePreset(PresetFormat::text, d),
              "name=\"Default\" kresl=1.0 trim=1.0 square=0.0 bright=1.0 bassis=0.0 output=1.0\n");
    const std::string own = writePreset(PresetFormat::kresl5preset, d);
    EXPECT_EQ(hex(own.substr(0, 16)), "4B7265736C355072"
                                      "01000000"
                                      "18000000");
    EXPECT_EQ(hex(own.substr(16, 24)), chunk);
    // The name follows its 4-byte length without a terminator. As substr(40) runs to the end of
    // the file, this also shows that nothing comes after the name.
    EXPECT_EQ(own.substr(40), std::string("\7\0\0\0Default", 11));
}

// Files as other programs write them: another layout of the same content.
TEST(PresetFiles, ReadsWhatOtherWritersWrite) {
    // The files vary what the formats leave open. In Turtle: the order of the ports, the value
    // before the symbol, typed numbers, integers and exponents, named blank nodes and the PREFIX
    // form. In the property list: the order of keys, an unknown key with nested content, and line
    // breaks inside the base64. In text: the order of controls, tabs, several lines and a number
    // like +.5. A file without a name gives an empty one.
    const struct {
        PresetFormat format;
        const char* text;
        float kresl;
        const char* name;
    } cases[] = {
        {PresetFormat::lv2,
         "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
         "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
         "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
         "<>\n  a pset:Preset ;\n  lv2:appliesTo <urn:oakenpress:kresl5> ;\n"
         "  rdfs:label \"Mine \\u00e9\" ;\n"
         "  lv2:port [ lv2:symbol \"output\" ; pset:value \"0.5\"^^xsd:float ] ,\n"
         "    [ lv2:symbol \"bassis\" ; pset:value 0 ] , [ lv2:symbol \"bright\" ; pset:value 1 ] "
         ",\n"
         "    [ lv2:symbol \"square\" ; pset:value 0.0 ] , [ lv2:symbol \"trim\" ; pset:value 1E0 "
         "] ,\n"
         "    [ pset:value 0.25 ; lv2:symbol \"kresl\" ] ; # comment\n"
         "  rdf:value \"ignored\" .\n",
         0.25f, "Mine \xC3\xA9"},
        {PresetFormat::lv2,
         "PREFIX lv2: <http://lv2plug.in/ns/lv2core#>\n"
         "PREFIX pset: <http://lv2plug.in/ns/ext/presets#>\n"
         "<urn:x> a <http://lv2plug.in/ns/ext/presets#Preset> ; lv2:appliesTo "
         "<urn:oakenpress:kresl5> ; lv2:port _:a , _:b , _:c , _:d , _:e , _:f .\n"
         "_:a lv2:symbol \"kresl\" ; pset:value 0.75 . _:b lv2:symbol \"trim\" ; pset:value 1 .\n"
         "_:c lv2:symbol \"square\" ; pset:value 0 . _:d lv2:symbol \"bright\" ; pset:value 1 .\n"
         "_:e lv2:symbol \"bassis\" ; pset:value 0 . _:f lv2:symbol \"output\" ; pset:value 1 .\n",
         0.75f, ""},
        {PresetFormat::aupreset,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>version</key><integer>0</integer><key>type</key><integer>1635083896</integer>"
         "<key>subtype</key><integer>1802726453</integer><key>manufacturer</key>"
         "<integer>1332441202</integer><key>name</key><string>A &amp; B</string>"
         "<key>element-name</key><dict><key>x</key><array><true/></array></dict>"
         "<key>data</key><data>AAAAAAAAAAAAAAAG\n AAAAAD6AAAAAAAABP4AAAAAAAAIAAAAA\n"
         "AAAAAz+AAAAAAAAEAAAAAAAAAAU/gAAA</data></dict></plist>",
         0.25f, "A & B"},
        {PresetFormat::text, "\toutput=1 bassis=0\n bright=1 square=0 trim=1 kresl=+.5\n", 0.5f,
         ""},
        // A value too small for a float is 0, as any small value rounds.
        {PresetFormat::text, "kresl=1e-46 trim=1 square=0 bright=1 bassis=0 output=1\n", 0.0f, ""},
        {PresetFormat::text, "kresl=-1e-400 trim=1 square=0 bright=1 bassis=0 output=1\n", -0.0f,
         ""},
        // A byte-order mark, and a name in a CDATA section.
        {PresetFormat::aupreset,
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>version</key><integer>0</integer><key>type</key><integer>1635083896</integer>"
         "<key>subtype</key><integer>1802726453</integer><key>manufacturer</key>"
         "<integer>1332441202</integer><key>name</key><string><![CDATA[A & <B>]]></string>"
         "<key>data</key><data>AAAAAAAAAAAAAAAGAAAAAD6AAAAAAAABP4AAAAAAAAIAAAAA"
         "AAAAAz+AAAAAAAAEAAAAAAAAAAU/gAAA</data></dict></plist>",
         0.25f, "A & <B>"},
    };
    for (const auto& c : cases) {
        Preset p;
        std::string problem;
        ASSERT_TRUE(readPreset(c.format, c.text, std::strlen(c.text), p, problem))
            << presetFormatInfo(c.format).extension << ": " << problem;
        // Kresl shows whether controls are matched by name or by position: the first Turtle file
        // lists output first, with 0.5, so a reader that went by position would not give the 0.25
        // that stands last.
        EXPECT_EQ(p.values[kKresl], c.kresl);
        EXPECT_EQ(p.name, c.name);
    }
}

// A copy of bytes with a change: bytes at an offset replaced, or the file cut.
struct Change {
    // An offset of npos together with some bytes means that they are added at the end.
    size_t at;
    std::string bytes; // written at `at`; empty: the file is cut to `at` bytes
};

// Empty bytes are looked at first, so they mean a cut whatever else the case holds. npos has to be
// handled before replace(), which throws for an offset beyond the end. A replacement covers as
// many bytes as it brings, so the rest of the file keeps its place. The file comes in by value,
// which leaves the caller's original whole for the next case.
std::string changed(std::string file, const Change& c) {
    if (c.bytes.empty()) return file.substr(0, c.at);
    if (c.at == std::string::npos) return file + c.bytes;
    file.replace(c.at, c.bytes.size(), c.bytes);
    return file;
}

// Highest byte first, as the fxp fields are stored: be(77) is 00 00 00 4D. The braces build the
// string from a list of characters, so zero bytes are kept.
std::string be(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// Lowest byte first, as the VST 3 preset and Kresl5's own format store their fields: le(100000) is
// A0 86 01 00.
std::string le(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST(PresetFiles, BrokenAndForeignFilesAreRefusedWithOneLine) {
    const Preset warm = presetOf(*findFactoryPreset("warm-dust"));
    // Bit patterns of a float NaN and, below, of infinity, in the byte order of the chunk. The
    // cases lay them over a control's place: Kresl is at 60 in an fxp file and at 48 in a
    // vstpreset; Output in the own format is at 16 + 5 * 4 = 36.
    const std::string nan = le(0x7FC00000);
    const std::string inf = le(0x7F800000);
    // The offsets follow the layouts tested above, and some messages depend on the name: with the
    // 9 letters of "Warm Dust" the own format has 16 + 24 + 4 + 9 = 53 bytes, hence 37 after the
    // header and 9 after the name size. In a vstpreset, 44 is the upper half of the 64-bit list
    // offset, so le(1) there adds 2^32 and points far beyond the file; only the start of that
    // message is given.
    const struct {
        PresetFormat format;
        Change change;
        const char* message;
    } cases[] = {
        {PresetFormat::fxp, {0, "CcnX"}, "not a VST 2.4 program file: it does not begin with CcnK"},
        {PresetFormat::fxp, {10, ""}, "the file is cut short: 10 bytes"},
        {PresetFormat::fxp,
         {40, ""},
         "the file is cut short: 40 bytes, less than the 60 of a "
         "program's header"},
        {PresetFormat::fxp,
         {8, "FxCk"},
         "a VST 2.4 program of single values (FxCk); Kresl5 "
         "programs hold a chunk (FPCh)"},
        {PresetFormat::fxp, {8, "FBCh"}, "a VST 2.4 bank, not a program"},
        {PresetFormat::fxp,
         {4, be(77)},
         "the size field (77 bytes) is larger than the file (76 "
         "bytes after it)"},
        {PresetFormat::fxp,
         {4, be(70)},
         "the size field (70 bytes) does not match the file (76 "
         "bytes after it)"},
        {PresetFormat::fxp, {12, be(2)}, "format version 2; only version 1 is known"},
        {PresetFormat::fxp,
         {16, "abcd"},
         "a program for another plug-in (identifier 'abcd', not "
         "'ksl5')"},
        {PresetFormat::fxp,
         {56, be(25)},
         "the chunk size field (25 bytes) is larger than the "
         "file (24 bytes after the header)"},
        {PresetFormat::fxp,
         {56, be(20)},
         "a chunk of 20 bytes in a file of 84; a Kresl5 chunk "
         "has 24"},
        {PresetFormat::fxp, {60, nan}, "the Kresl value is not a finite number"},
        {PresetFormat::fxp, {28, "\x01"}, "the preset name holds a control character"},
        {PresetFormat::vstpreset, {0, "VST2"}, "not a VST 3 preset: it does not begin with VST3"},
        {PresetFormat::vstpreset,
         {47, ""},
         "the file is cut short: 47 bytes, less than the 48 "
         "of a preset's header"},
        {PresetFormat::vstpreset, {4, le(2)}, "format version 2; only version 1 is known"},
        {PresetFormat::vstpreset,
         {8, "0"},
         "a preset for another plug-in (class "
         "087044A4BC9D48DABA1DE22AFBE19BD2, not Kresl5's "
         "E87044A4BC9D48DABA1DE22AFBE19BD2)"},
        {PresetFormat::vstpreset,
         {40, le(100000)},
         "the chunk list offset (100000) lies beyond "
         "the end of the file"},
        {PresetFormat::vstpreset, {40, le(8)}, "the chunk list offset (8) points into the header"},
        {PresetFormat::vstpreset, {44, le(1)}, "the chunk list offset"},
        {PresetFormat::vstpreset, {40, le(48)}, "no chunk list at offset 48"},
        {PresetFormat::vstpreset, {48, inf}, "the Kresl value is not a finite number"},
        {PresetFormat::vstpreset, {72, "<MetaInfo><x>"}, "the Info chunk is not well-formed XML"},
        {PresetFormat::aupreset,
         {0, "<?xml?><plost>"},
         "not an Audio Unit preset: no property "
         "list"},
        {PresetFormat::aupreset, {300, ""}, "the property list is cut short"},
        {PresetFormat::kresl5preset,
         {0, "Kresl6"},
         "not a Kresl5 preset file: it does not begin "
         "with Kresl5Pr"},
        {PresetFormat::kresl5preset, {12, ""}, "the file is cut short: 12 bytes"},
        {PresetFormat::kresl5preset, {8, le(2)}, "format version 2; only version 1 is known"},
        {PresetFormat::kresl5preset,
         {12, le(40)},
         "the chunk size field (40 bytes) is larger "
         "than the file (37 bytes after the header)"},
        {PresetFormat::kresl5preset, {12, le(20)}, "a chunk of 20 bytes; a Kresl5 chunk has 24"},
        {PresetFormat::kresl5preset,
         {40, le(10)},
         "the name size field (10 bytes) is larger "
         "than the file (9 bytes after it)"},
        {PresetFormat::kresl5preset,
         {std::string::npos, "!"},
         "1 bytes follow the end of the "
         "preset"},
        {PresetFormat::kresl5preset, {36, nan}, "the Output value is not a finite number"},
        {PresetFormat::lv2, {0, "@prefox"}, "not well-formed Turtle at line 1"},
        {PresetFormat::text, {5, "\"Warm\" krisl=1"}, "unknown control 'krisl'"},
    };
    // Indexed below by the number of the format, so the order here has to be that of the
    // PresetFormat values; a format added to the enum needs its file at the same place.
    const std::string originals[] = {
        writePreset(PresetFormat::fxp, warm),      writePreset(PresetFormat::vstpreset, warm),
        writePreset(PresetFormat::aupreset, warm), writePreset(PresetFormat::kresl5preset, warm),
        writePreset(PresetFormat::lv2, warm),      writePreset(PresetFormat::text, warm),
    };
    for (const auto& c : cases) {
        const std::string file = changed(originals[static_cast<int>(c.format)], c.change);
        // The name and the 9s are marks: a reader that filled in the preset before it had checked
        // the whole file would overwrite them, and a refusal must leave the caller's preset as it
        // was.
        Preset p{"untouched", {9, 9, 9, 9, 9, 9}};
        std::string problem;
        EXPECT_FALSE(readPreset(c.format, file.data(), file.size(), p, problem)) << c.message;
        // Compared only as far as the given message goes, so a case may leave out the part that
        // depends on the file.
        EXPECT_EQ(problem.substr(0, std::strlen(c.message)), c.message)
            << presetFormatInfo(c.format).extension;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        EXPECT_EQ(p.name, "untouched");
        EXPECT_EQ(p.values[0], 9.0f);
    }
}

// Refusals of formats whose text is easier to write out than to patch.
TEST(PresetFiles, BrokenAndForeignTextFilesAreRefusedWithOneLine) {
    const Preset warm = presetOf(*findFactoryPreset("warm-dust"));
    const std::string au = writePreset(PresetFormat::aupreset, warm);
    const std::string ttl = writePreset(PresetFormat::lv2, warm);
    const std::string text = writePreset(PresetFormat::text, warm);
    // Replaces the first match only. The text must be present, or the file would stay good and the
    // case would fail for a reason that has nothing to do with the reader; the check names the
    // missing text while the table is being built.
    auto swap = [](std::string s, const std::string& from, const std::string& to) {
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // Some cases work by numbers. Four base64 characters carry 3 bytes, so dropping four leaves 57
    // of the 60. 6097693749 is 2^32 + 1802726453, whose low 32 bits alone would pass as 'ksl5'.
    // Others show which check comes first: with the version key renamed to part, the version is
    // missing too, but the message is the one about the part. Cutting 2 characters from the text
    // file takes its line end and the last digit.
    const struct {
        PresetFormat format;
        std::string file;
        const char* message;
    } cases[] = {
        {PresetFormat::aupreset, swap(au, "1802726453", "1802726454"),
         "a preset for another plug-in (subtype 'ksl6', manufacturer 'Okpr', not 'ksl5' and "
         "'Okpr')"},
        {PresetFormat::aupreset, swap(au, "1332441202", "1"),
         "a preset for another plug-in (subtype 'ksl5', manufacturer 0x00000001"},
        {PresetFormat::aupreset, swap(au, "<integer>0</integer>", "<integer>1</integer>"),
         "format version 1; only version 0 is known"},
        {PresetFormat::aupreset, swap(au, "<key>version</key>", "<key>versio</key>"),
         "no version number"},
        {PresetFormat::aupreset, swap(au, "<key>version</key>", "<key>part</key>"),
         "a preset for one part of an instrument"},
        {PresetFormat::aupreset, swap(au, "<key>subtype</key>", "<key>version</key>"),
         "the key version appears twice"},
        // Text from the file shows its control characters escaped, on one line.
        {PresetFormat::aupreset,
         swap(swap(au, "<key>subtype</key>", "<key>x\n\x01</key>"), "<key>version</key>",
              "<key>x\n\x01</key>"),
         "the key x\\x0A\\x01 appears twice"},
        {PresetFormat::text, swap(text, "trim=0.9", "tr\x01m=0.9"), "unknown control 'tr\\x01m'"},
        {PresetFormat::lv2, swap(ttl, "\"trim\"", "\"tr\\nim\""),
         "a value for an unknown port 'tr\\x0Aim'"},
        {PresetFormat::aupreset, swap(au, "AAAAAAAA", "AAAA"),
         "the data block has 57 bytes; "
         "Kresl5's has 60"},
        {PresetFormat::aupreset, swap(au, "AAAAAA", "AA*AAA"),
         "the data block is not valid base64"},
        {PresetFormat::aupreset, swap(au, "AAAAAAAAAAAAAAAG", "AAAAAQAAAAAAAAAG"),
         "the data block is not one section of the global element's 6 parameters"},
        {PresetFormat::aupreset, swap(au, "<key>data</key>", "<key>date</key>"), "no data block"},
        {PresetFormat::aupreset, swap(au, "<string>Warm Dust</string>", "<real>1</real>"),
         "the name is not a string"},
        {PresetFormat::lv2, swap(ttl, "<urn:oakenpress:kresl5>", "<urn:other>"),
         "a preset for another plug-in (<urn:other>, not <urn:oakenpress:kresl5>)"},
        {PresetFormat::lv2, swap(ttl, "\"trim\"", "\"trum\""),
         "a value for an unknown port 'trum'"},
        {PresetFormat::lv2, swap(ttl, "\"trim\"", "\"kresl\""), "two values for the port 'kresl'"},
        {PresetFormat::lv2, swap(ttl, "pset:value 0.9\n", "pset:value \"x\"\n"),
         "the value of the port 'trim' is not a number"},
        {PresetFormat::lv2, swap(ttl, "pset:value 0.9\n", "pset:value 1e39\n"),
         "the Trim value is not a finite number"},
        {PresetFormat::aupreset, swap(au, "1635083896", "1635083897"),
         "a preset of another kind of Audio Unit (type 'aufy', not an effect's 'aufx')"},
        {PresetFormat::aupreset, swap(au, "<key>type</key>", "<key>typo</key>"), "no type number"},
        // Codes are compared whole, not cut to 32 bits.
        {PresetFormat::aupreset, swap(au, "1802726453", "6097693749"),
         "a preset for another plug-in (subtype 6097693749, manufacturer 'Okpr'"},
        {PresetFormat::text, text.substr(0, text.size() - 2),
         "the file is cut short: its last line has no line end"},
        {PresetFormat::lv2,
         swap(ttl, "pset:value 0.9\n",
              "pset:value \"NaN\"^^<http://www.w3.org/2001/XMLSchema#float>\n"),
         "the Trim value is not a finite number"},
        {PresetFormat::lv2, swap(ttl, "a pset:Preset ;", ""),
         "not an LV2 preset: nothing in it "
         "is a pset:Preset"},
        {PresetFormat::lv2, ttl + "<urn:two> a pset:Preset .\n",
         "holds 2 presets; give a file "
         "with one"},
        {PresetFormat::lv2, swap(ttl, "lv2:appliesTo", "lv2:appliesTa"),
         "the preset names no plug-in it applies to"},
        {PresetFormat::lv2, swap(ttl, "lv2:symbol \"output\" ;", ""),
         "a port value without a symbol"},
        {PresetFormat::lv2, swap(ttl, "\"bassis\" ;\n\t\tpset:value 0.0", "\"bassis\""),
         "the value of the port 'bassis' is not a number"},
        {PresetFormat::lv2, swap(ttl, "<urn:oakenpress:kresl5:preset:warm-dust>", "x:y"),
         "not well-formed Turtle at line 5: an undeclared prefix"},
        {PresetFormat::text, swap(text, " output=0.9", ""), "no value for output"},
        {PresetFormat::text, text + "trim=1\n", "the trim value is given twice"},
        {PresetFormat::text, swap(text, "trim=0.9", "trim=inf"),
         "the trim value 'inf' is not a finite number"},
        {PresetFormat::text, swap(text, "trim=0.9", "trim=0.9x"),
         "the trim value '0.9x' is not a finite number"},
        {PresetFormat::text, swap(text, "trim=0.9", "trim"), "'trim' has no value"},
        {PresetFormat::text, swap(text, "\"Warm Dust\"", "\"Warm"),
         "the name's closing quote is "
         "missing"},
    };
    for (const auto& c : cases) {
        Preset p{"untouched", {9, 9, 9, 9, 9, 9}};
        std::string problem;
        EXPECT_FALSE(readPreset(c.format, c.file.data(), c.file.size(), p, problem)) << c.message;
        EXPECT_EQ(problem.substr(0, std::strlen(c.message)), c.message);
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        EXPECT_EQ(p.name, "untouched");
    }
}

// Files made to take long: the work per file grows with its size, not faster.
// (A VST 3 list of 26,000 entries that all point at one large Info chunk was
// read 26,000 times; 80,000 presets in one Turtle file were told apart in
// pairs.)
TEST(PresetFiles, CraftedFilesAreReadInOnePass) {
    const std::string file = writePreset(PresetFormat::vstpreset, presetOf(kFactoryPresets[1]));
    std::string info = "<MetaInfo><Attribute id=\"Name\" value=\"Big\"/>";
    // One attribute of 500,000 characters makes each reading of this chunk costly: 26,000 readings
    // would go through about 13 thousand million characters.
    info += "<x a=\"" + std::string(500000, 'x') + "\"/></MetaInfo>";
    // The first 72 bytes are the 48 of the header and the 24 of the component state. The file's
    // own Info chunk and list are dropped and built anew behind them.
    std::string big = file.substr(0, 72) + info;
    const size_t listAt = big.size();
    const uint32_t count = 26000;
    auto le64 = [](uint64_t v) {
        return le(static_cast<uint32_t>(v)) + le(static_cast<uint32_t>(v >> 32));
    };
    big += "List" + le(count) + "Comp" + le64(48) + le64(24);
    // Starts at 1 because the Comp entry is the first of the `count` entries; a list shorter than
    // its count would not be the well-formed file that the test needs.
    for (uint32_t i = 1; i < count; ++i) big += "Info" + le64(72) + le64(info.size());
    // The header still has the old file's list offset, so the 8 bytes at 40 must be set to where
    // the new list begins.
    big.replace(40, 8, le64(listAt));
    Preset p;
    std::string problem;
    ASSERT_TRUE(readPreset(PresetFormat::vstpreset, big.data(), big.size(), p, problem)) << problem;
    EXPECT_EQ(p.name, "Big");

    std::string ttl = writePreset(PresetFormat::lv2, presetOf(kFactoryPresets[1]));
    // Each [] is a new blank node and so another preset; with the one that writePreset made there
    // are 80,001, the number in the message.
    for (int i = 0; i < 80000; ++i) ttl += "[] a pset:Preset .\n";
    EXPECT_FALSE(readPreset(PresetFormat::lv2, ttl.data(), ttl.size(), p, problem));
    EXPECT_EQ(problem, "holds 80001 presets; give a file with one");
}

TEST(PresetFiles, ChunksThatRunPastTheFileAreRefused) {
    const std::string file = writePreset(PresetFormat::vstpreset, presetOf(kFactoryPresets[1]));
    // The list takes the last 48 bytes. Its first entry, Comp, starts 8 bytes in, and its size
    // comes after a 4-byte identifier and an 8-byte offset, which gives the list + 8 + 12 used
    // below.
    const size_t list = file.size() - 48;
    std::string longer = file;
    // The largest signed 64-bit number, 2^63 - 1. Added to the offset 48 it would overflow a
    // signed sum, so the reader has to find the overrun for a size this large too.
    longer.replace(list + 8 + 12, 8, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8));
    std::string shorter = file;
    // Four bytes are enough: the size was 24, so the upper half of the field is already zero.
    shorter.replace(list + 8 + 12, 4, le(20));
    std::string foreign = file;
    foreign.replace(list + 8, 4, "Cont");
    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        {longer, "the Comp chunk (offset 48, 9223372036854775807 bytes) runs past the end of the "
                 "file"},
        {shorter, "the component state has 20 bytes; Kresl5's has 24"},
        {foreign, "no component state (Comp chunk) in the chunk list"},
    };
    for (const auto& c : cases) {
        Preset p;
        std::string problem;
        EXPECT_FALSE(readPreset(PresetFormat::vstpreset, c.file.data(), c.file.size(), p, problem));
        EXPECT_EQ(problem.substr(0, std::strlen(c.message)), c.message);
    }
}

TEST(PresetFiles, FormatFollowsTheExtension) {
    // The extension counts in any case, and a dot in a directory's name does not disturb it. A
    // name that is nothing but the extension (".fxp") or that lacks the dot ("afxp") is not known.
    // The format in the rows marked false is never compared.
    const struct {
        const char* path;
        bool known;
        PresetFormat format;
    } cases[] = {
        {"a.fxp", true, PresetFormat::fxp},
        {"dir.x/A.VSTPRESET", true, PresetFormat::vstpreset},
        {"a.aupreset", true, PresetFormat::aupreset},
        {"a.kresl5preset", true, PresetFormat::kresl5preset},
        {"presets/a.ttl", true, PresetFormat::lv2},
        {"a.txt", true, PresetFormat::text},
        {".fxp", false, PresetFormat::fxp},
        {"a.fxb", false, PresetFormat::fxp},
        {"afxp", false, PresetFormat::fxp},
    };
    for (const auto& c : cases) {
        PresetFormat f = PresetFormat::text;
        EXPECT_EQ(presetFormatForPath(c.path, f), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.path;
        }
    }
}

// Reading a file keeps values outside 0 to 1 as they are, as the round trips above require; the
// limits are applied here, on the way into the parameters: -0.5 becomes 0, and 1.5 and 2 become 1.
TEST(PresetFiles, AppliedValuesAreClampedAsALoadedState) {
    ParameterSet params;
    applyPreset({"x", {-0.5f, 1.5f, 0.25f, 1.0f, 0.0f, 2.0f}}, params);
    const float expected[] = {0.0f, 1.0f, 0.25f, 1.0f, 0.0f, 1.0f};
    for (int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(params.get(i), expected[i]);
}

} // namespace
} // namespace kresl5::core
