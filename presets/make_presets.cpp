// Writes the factory presets as each format's files, at build time:
//
//   kresl5_make_presets files EXT DIR      one "<Name><EXT>" per preset in DIR
//                                           (EXT .fxp, .vstpreset, .aupreset or
//                                           .kresl5preset)
//   kresl5_make_presets lv2 BUNDLE MANIFEST BUNDLE/presets.ttl with every preset,
//                                           and BUNDLE/manifest.ttl: MANIFEST
//                                           followed by an entry for each
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kresl5/core/preset_files.h"
#include "kresl5/core/presets.h"

namespace {

using namespace kresl5::core;

// Turns the built-in preset table into files by one of two commands and reports the outcome as the
// exit status: 0 when all was written, 1 when a file could not be read or written, 2 for wrong
// arguments. Both commands serialise the presets through the core library and hand the finished
// bytes to writeFile. The directories are not created here, so they must exist beforehand. Files
// written before a failure stay on disk.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Close flushes the buffer, so one test after it catches a failed open, a failed write and an
    // error that appears only at the last flush.
    if (!out) {
        std::fprintf(stderr, "kresl5_make_presets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int files(const std::string& extension, const std::string& dir) {
    PresetFormat format;
    // The lookup takes a path, so ".fxp" is passed as "x.fxp". The LV2 and text formats are
    // refused even when the lookup knows them.
    if (!presetFormatForPath("x" + extension, format) || format == PresetFormat::lv2 ||
        format == PresetFormat::text) {
        std::fprintf(stderr, "kresl5_make_presets: no preset files of type %s\n",
                     extension.c_str());
        return 2;
    }
    for (const FactoryPreset& p : kFactoryPresets)
        if (!writeFile(dir + "/" + p.name + extension, writePreset(format, presetOf(p)))) return 1;
    return 0;
}

int lv2(const std::string& bundle, const std::string& manifestBase) {
    std::ifstream in(manifestBase, std::ios::binary);
    std::stringstream base;
    base << in.rdbuf();
    // A failed open is what this catches. An empty manifest sets the fail flag on base, not on in,
    // and so passes.
    if (!in) {
        std::fprintf(stderr, "kresl5_make_presets: cannot read %s\n", manifestBase.c_str());
        return 1;
    }
    std::string manifest = base.str();
    // The entries below use pset:, so it is declared in front when missing. They also use lv2: and
    // rdfs:, which have to come from the base manifest.
    if (manifest.find("@prefix pset:") == std::string::npos)
        manifest = "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n" + manifest;
    std::string presets;
    for (const FactoryPreset& p : kFactoryPresets) {
        const std::string uri = lv2PresetUri(p.name);
        std::string turtle = lv2PresetTurtle(presetOf(p), uri);
        // The prefixes once, at the top of the file.
        if (!presets.empty()) turtle = turtle.substr(turtle.find("\n\n") + 1);
        // The cut keeps the second newline: "P\n\nB" adds "\nB".
        presets += turtle;
        manifest += "\n<" + uri + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + kLv2Uri +
                    "> ;\n\trdfs:seeAlso <presets.ttl> .\n";
    }
    // The manifest is written only after presets.ttl succeeded, since its entries point there.
    return writeFile(bundle + "/presets.ttl", presets) &&
                   writeFile(bundle + "/manifest.ttl", manifest)
               ? 0
               : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "files") == 0) return files(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "lv2") == 0) return lv2(argv[2], argv[3]);
    std::fprintf(stderr, "usage: kresl5_make_presets files EXT DIR | lv2 BUNDLE MANIFEST\n");
    return 2;
}
