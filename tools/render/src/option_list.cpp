// SPDX-License-Identifier: MIT
// The options of kresl5 as its own command line defines them, written into
// its manual page and its README, so that neither can say other than --help:
//
//   kresl5-option-list man TEMPLATE OUT   the manual page, OPTIONS filled in
//   kresl5-option-list markdown           the README's list
//   kresl5-option-list check README       exit 1 when the README's list differs
//   kresl5-option-list update README      the README's list replaced
//
// This is built from the same main() as kresl5, which hands it the defined
// command line instead of parsing it.
#include "option_list.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kresl5::render {

namespace {

const char kMarkdownBegin[] = "<!-- The option list, from kresl5's own definitions: "
                              "kresl5-option-list update README.md -->";
const char kMarkdownEnd[] = "<!-- End of the option list -->";
const char kManMarker[] = ".\\\" OPTION LIST";

struct Entry {
    std::string names; // "--kresl", "-h, --help"
    std::string value; // "V", empty for a flag
    std::string description;
};

// The named options of one command, in the order they were defined.
std::vector<Entry> entries(const CLI::App& app) {
    std::vector<Entry> list;
    for (const CLI::Option* o : app.get_options()) {
        if (o->get_positional() || o->get_group().empty()) continue;
        // Each command takes --help; the list names it once, for kresl5.
        if (o == app.get_help_ptr() && app.get_parent() != nullptr) continue;
        Entry e;
        for (const std::string& s : o->get_snames()) e.names += (e.names.empty() ? "-" : ", -") + s;
        for (const std::string& l : o->get_lnames())
            e.names += (e.names.empty() ? "--" : ", --") + l;
        if (o->get_expected_min() > 0) e.value = o->get_type_name();
        e.description = o->get_description();
        list.push_back(e);
    }
    return list;
}

struct Section {
    std::string command; // "kresl5 render"
    std::vector<Entry> options;
};

std::vector<Section> sections(const CLI::App& app) {
    std::vector<Section> all;
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (!entries(*sub).empty()) all.push_back({"kresl5 " + sub->get_name(), entries(*sub)});
        for (const CLI::App* inner : sub->get_subcommands({})) {
            if (!entries(*inner).empty()) {
                all.push_back(
                    {"kresl5 " + sub->get_name() + " " + inner->get_name(), entries(*inner)});
            }
        }
    }
    all.push_back({"kresl5", entries(app)});
    return all;
}

std::string markdown(const CLI::App& app) {
    std::string out = std::string(kMarkdownBegin) + "\n";
    for (const Section& s : sections(app)) {
        out += "\n`" + s.command + "`:\n\n";
        for (const Entry& e : s.options) {
            out += "- `" + e.names + (e.value.empty() ? "" : " " + e.value) +
                   "`: " + e.description + "\n";
        }
    }
    return out + "\n" + kMarkdownEnd + "\n";
}

// Text for troff: backslashes doubled, option dashes as minus signs, and no
// line that starts with a control character.
std::string troff(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' &&
                   (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '(')) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string man(const CLI::App& app) {
    std::string out;
    for (const Section& s : sections(app)) {
        out += ".SS " + troff(s.command) + "\n";
        for (const Entry& e : s.options) {
            out += ".TP\n";
            out += e.value.empty() ? ".B " + troff(e.names) + "\n"
                                   : ".BI " + troff(e.names) + " \" " + troff(e.value) + "\"\n";
            out += troff(e.description) + "\n";
        }
    }
    return out;
}

bool slurp(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool spill(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

int fail(const std::string& what) {
    std::fprintf(stderr, "kresl5-option-list: %s\n", what.c_str());
    return 1;
}

} // namespace

int printOptionList(const CLI::App& app, int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "markdown" && argc == 2) {
        std::fputs(markdown(app).c_str(), stdout);
        return 0;
    }
    std::string text;
    if (mode == "man" && argc == 4) {
        if (!slurp(argv[2], text)) return fail(std::string("cannot read ") + argv[2]);
        const size_t at = text.find(kManMarker);
        if (at == std::string::npos) return fail(std::string(argv[2]) + " has no " + kManMarker);
        text.replace(at, std::string(kManMarker).size() + 1, man(app));
        return spill(argv[3], text) ? 0 : fail(std::string("cannot write ") + argv[3]);
    }
    if ((mode == "check" || mode == "update") && argc == 3) {
        if (!slurp(argv[2], text)) return fail(std::string("cannot read ") + argv[2]);
        const size_t begin = text.find(kMarkdownBegin);
        const size_t end = text.find(kMarkdownEnd);
        if (begin == std::string::npos || end == std::string::npos || end < begin)
            return fail(std::string(argv[2]) + " has no option list between its markers");
        const size_t after = end + std::string(kMarkdownEnd).size() + 1;
        const std::string list = markdown(app);
        if (mode == "check") {
            if (text.compare(begin, after - begin, list) == 0) return 0;
            return fail(std::string(argv[2]) +
                        "'s option list is not the program's; "
                        "run kresl5-option-list update " +
                        argv[2]);
        }
        text.replace(begin, after - begin, list);
        return spill(argv[2], text) ? 0 : fail(std::string("cannot write ") + argv[2]);
    }
    return fail("usage: kresl5-option-list man TEMPLATE OUT | markdown | check README | "
                "update README");
}

} // namespace kresl5::render
