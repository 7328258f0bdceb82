#include "QuotedBlocks.h"

#include <algorithm>
#include <sstream>

namespace quoted {

namespace {

const char kMarkerStart[] = "<!-- quoted from ";
const char kMarkerEnd[] = " -->";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

// The text after a comment opener, or empty when the line is no comment.
std::string CommentText(const std::string& line)
{
    std::string text = Trimmed(line);
    for (const char* opener : {"//", "/*", "#"}) {
        const std::string o(opener);
        if (text.compare(0, o.size(), o) == 0) {
            text = Trimmed(text.substr(o.size()));
            if (o == "/*" && text.size() >= 2 && text.compare(text.size() - 2, 2, "*/") == 0)
                text = Trimmed(text.substr(0, text.size() - 2));
            return text;
        }
    }
    return std::string();
}

bool OpensRegion(const std::string& line, std::string& name)
{
    const std::string text = CommentText(line);
    if (text.compare(0, 8, "@region ") != 0)
        return false;
    name = Trimmed(text.substr(8));
    return true;
}

bool ClosesRegion(const std::string& line) { return CommentText(line) == "@endregion"; }

size_t Indentation(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string::npos : first;
}

} // namespace

std::vector<CBlock> Blocks(const std::string& page)
{
    std::vector<CBlock> blocks;
    const std::vector<std::string> lines = Lines(page);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, 3, "```") != 0)
            continue;
        CBlock block;
        block.m_uiLine = i + 1;
        block.m_sLanguage = Trimmed(lines[i].substr(3));
        block.m_sLanguage = block.m_sLanguage.substr(0, block.m_sLanguage.find(' '));
        if (i > 0) {
            const std::string& above = lines[i - 1];
            const size_t start = sizeof kMarkerStart - 1, end = sizeof kMarkerEnd - 1;
            if (above.compare(0, start, kMarkerStart) == 0 && above.size() > start + end &&
                above.compare(above.size() - end, end, kMarkerEnd) == 0) {
                const std::string where = above.substr(start, above.size() - start - end);
                const size_t hash = where.find('#');
                block.m_sSource = where.substr(0, hash);
                block.m_sRegion = hash == std::string::npos ? std::string() : where.substr(hash + 1);
            }
        }
        std::vector<std::string> body;
        for (++i; i < lines.size() && lines[i] != "```"; ++i)
            body.push_back(lines[i]);
        for (size_t b = 0; b < body.size(); ++b)
            block.m_sText += (b ? "\n" : "") + body[b];
        blocks.push_back(block);
    }
    return blocks;
}

bool Region(const std::string& source, const std::string& name, std::string& text,
            std::string& reason)
{
    const std::vector<std::string> lines = Lines(source);
    std::vector<std::string> body;
    std::vector<std::string> open; // the regions open at this line, innermost last
    int found = 0;
    bool unbalanced = false;
    for (const std::string& line : lines) {
        std::string opened;
        if (OpensRegion(line, opened)) {
            open.push_back(opened);
            if (opened == name)
                ++found;
            continue;
        }
        if (ClosesRegion(line)) {
            if (open.empty())
                unbalanced = true;
            else
                open.pop_back();
            continue;
        }
        if (std::find(open.begin(), open.end(), name) != open.end())
            body.push_back(line);
    }
    if (found == 0) {
        reason = "no region " + name;
        return false;
    }
    if (found > 1) {
        reason = "region " + name + " appears " + std::to_string(found) + " times";
        return false;
    }
    if (unbalanced || !open.empty()) {
        reason = "the region markers do not pair up";
        return false;
    }
    size_t common = std::string::npos;
    for (const std::string& line : body)
        common = std::min(common, Indentation(line));
    text.clear();
    for (size_t b = 0; b < body.size(); ++b) {
        const std::string& line = body[b];
        text += (b ? "\n" : "") + (Indentation(line) == std::string::npos ? std::string() : line.substr(common));
    }
    return true;
}

std::vector<std::string> Check(const std::string& pageName, const std::string& page,
                               const std::vector<std::string>& quotedLanguages,
                               const SourceReader& read)
{
    std::vector<std::string> findings;
    for (const CBlock& block : Blocks(page)) {
        const std::string where = pageName + ":" + std::to_string(block.m_uiLine);
        if (block.m_sSource.empty()) {
            if (std::find(quotedLanguages.begin(), quotedLanguages.end(), block.m_sLanguage) !=
                quotedLanguages.end())
                findings.push_back(where + ": a " + block.m_sLanguage +
                                   " block that is not quoted from a source");
            continue;
        }
        const std::string origin = block.m_sSource + "#" + block.m_sRegion;
        std::string source, text, reason;
        if (!read(block.m_sSource, source)) {
            findings.push_back(where + ": cannot read " + block.m_sSource);
            continue;
        }
        if (!Region(source, block.m_sRegion, text, reason)) {
            findings.push_back(where + ": " + block.m_sSource + ": " + reason);
            continue;
        }
        if (text == block.m_sText)
            continue;
        // The first line that differs, to find it quickly.
        const std::vector<std::string> shown = Lines(block.m_sText), quoted = Lines(text);
        size_t n = 0;
        while (n < shown.size() && n < quoted.size() && shown[n] == quoted[n])
            ++n;
        findings.push_back(where + ": differs from " + origin + " at its line " + std::to_string(n + 1) +
                           ":\n  page:   " + (n < shown.size() ? shown[n] : "(ends)") +
                           "\n  source: " + (n < quoted.size() ? quoted[n] : "(ends)"));
    }
    return findings;
}

} // namespace quoted
