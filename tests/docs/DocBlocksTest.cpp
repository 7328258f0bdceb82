// Code in the documentation cannot drift from the code: every quoted block
// of every page equals its region of a compiled source, and the pages whose
// code is all quoted have no block of code that is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "QuotedBlocks.h"
#include "TestSupport.h"

namespace {

const std::vector<std::string> kCodeLanguages = {"c", "cpp", "cmake"};

// Pages whose every block of code is quoted; on the other pages only the
// marked blocks are checked.
const char* const kQuotedPages[] = {"docs/host-guide.md"};

quoted::SourceReader TreeReader()
{
    return [](const std::string& path, std::string& text) {
        const std::filesystem::path file = std::filesystem::path(TESVIA_SOURCE_ROOT) / path;
        if (!std::filesystem::is_regular_file(file))
            return false;
        text = testsupport::ReadFile(file.string());
        return true;
    };
}

TEST(QuotedBlocks, EveryQuotedBlockOfThePagesEqualsItsRegion)
{
    std::vector<std::string> pages = {"README.md"};
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TESVIA_SOURCE_ROOT) / "docs"))
        if (entry.path().extension() == ".md")
            pages.push_back("docs/" + entry.path().filename().string());
    size_t quotedBlocks = 0;
    for (const std::string& page : pages) {
        const std::string text = testsupport::ReadFile((std::filesystem::path(TESVIA_SOURCE_ROOT) / page).string());
        ASSERT_FALSE(text.empty()) << page;
        const bool allQuoted = std::find(std::begin(kQuotedPages), std::end(kQuotedPages), page) != std::end(kQuotedPages);
        for (const quoted::CBlock& block : quoted::Blocks(text))
            quotedBlocks += block.m_sSource.empty() ? 0 : 1;
        for (const std::string& finding :
             quoted::Check(page, text, allQuoted ? kCodeLanguages : std::vector<std::string>(), TreeReader()))
            ADD_FAILURE() << finding;
    }
    // The pages were found and read: a wrong root would pass quietly.
    EXPECT_GT(quotedBlocks, 0u);
}

// The checker itself, on a small page and source.
const char kSource[] =
    "int Other();\n"
    "// @region outer\n"
    "void Run()\n"
    "{\n"
    "    // @region inner\n"
    "    int x = 1;\n"
    "\n"
    "    Other(x);\n"
    "    // @endregion\n"
    "}\n"
    "// @endregion\n"
    "# @region hash\n"
    "set(A 1)\n"
    "# @endregion\n"
    "/* @region slashstar */\n"
    "f();\n"
    "/* @endregion */\n"
    "// @region twice\n"
    "// @endregion\n"
    "// @region twice\n"
    "// @endregion\n";

std::string Page(const std::string& marker, const std::string& language, const std::string& body)
{
    return "Some text.\n\n" + marker + (marker.empty() ? "" : "\n") + "```" + language + "\n" + body +
           "\n```\n\nMore text.\n";
}

std::string Marker(const std::string& where) { return "<!-- quoted from " + where + " -->"; }

TEST(QuotedBlocks, TheCheckerFindsEveryKindOfDifference)
{
    const std::map<std::string, std::string> files = {{"src/a.cpp", kSource},
                                                      {"src/crlf.cpp", "// @region r\r\nline\r\n// @endregion\r\n"},
                                                      {"src/open.cpp", "// @region unclosed\nx\n"}};
    const quoted::SourceReader read = [&](const std::string& path, std::string& text) {
        const auto it = files.find(path);
        if (it == files.end())
            return false;
        text = it->second;
        return true;
    };
    const std::string outer = "void Run()\n{\n    int x = 1;\n\n    Other(x);\n}";
    struct Case {
        const char* what;
        std::string page;
        std::string finding; // the start of the one finding, empty: none
    };
    const Case cases[] = {
        {"the region, inner markers left out", Page(Marker("src/a.cpp#outer"), "cpp", outer), ""},
        {"an inner region loses its shared indentation",
         Page(Marker("src/a.cpp#inner"), "cpp", "int x = 1;\n\nOther(x);"), ""},
        {"one character changed", Page(Marker("src/a.cpp#outer"), "cpp", "void Run()\n{\n    int x = 2;\n\n    Other(x);\n}"),
         "p.md:4: differs from src/a.cpp#outer at its line 3:\n  page:       int x = 2;\n  source:     int x = 1;"},
        {"a line more on the page", Page(Marker("src/a.cpp#outer"), "cpp", outer + "\n"),
         "p.md:4: differs from src/a.cpp#outer at its line 7"},
        {"indentation changed", Page(Marker("src/a.cpp#inner"), "cpp", " int x = 1;\n\nOther(x);"),
         "p.md:4: differs"},
        {"a comment with #", Page(Marker("src/a.cpp#hash"), "cmake", "set(A 1)"), ""},
        {"a comment with /* */", Page(Marker("src/a.cpp#slashstar"), "c", "f();"), ""},
        {"line ends of the source do not count", Page(Marker("src/crlf.cpp#r"), "cpp", "line"), ""},
        {"no such region", Page(Marker("src/a.cpp#none"), "cpp", "x"), "p.md:4: src/a.cpp: no region none"},
        {"a region twice", Page(Marker("src/a.cpp#twice"), "cpp", ""), "p.md:4: src/a.cpp: region twice appears 2 times"},
        {"a region never closed", Page(Marker("src/open.cpp#unclosed"), "cpp", "x"),
         "p.md:4: src/open.cpp: the region markers do not pair up"},
        {"no such file", Page(Marker("src/b.cpp#outer"), "cpp", outer), "p.md:4: cannot read src/b.cpp"},
        {"code that is not quoted", Page("", "cpp", "int y;"), "p.md:3: a cpp block that is not quoted from a source"},
        {"a marker not right above its block", Page(Marker("src/a.cpp#outer") + "\n", "cpp", outer),
         "p.md:5: a cpp block that is not quoted"},
        {"a command block needs no marker", Page("", "sh", "cmake --build x"), ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> findings = quoted::Check("p.md", c.page, kCodeLanguages, read);
        if (c.finding.empty()) {
            EXPECT_TRUE(findings.empty()) << c.what << ": " << (findings.empty() ? "" : findings[0]);
            continue;
        }
        ASSERT_EQ(1u, findings.size()) << c.what;
        EXPECT_EQ(c.finding, findings[0].substr(0, c.finding.size())) << c.what << ": " << findings[0];
    }
}

} // namespace
