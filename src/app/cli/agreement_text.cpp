/*
 * Turns the agreement page's HTML into terminal text in one pass from the opening tag of the
 * element of class "terms". Text characters collect into a pending line, and tags are read by
 * name. endLine trims, decodes and appends that line at the end of each row, paragraph, break,
 * list item and div. A count of open div elements stops the walk at the div that closes the terms.
 */
#include "app/cli/agreement_text.h"

#include <array>
#include <utility>

#include "app/cli/agreement_page.h"
#include "core/text_util.h"

namespace valo::cli {
namespace {

// The value of attribute `name` in the tag text `tag` ("a href=..."), or "".
std::string attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(name + "=\"");
  if (at == std::string::npos) return "";
  // Skips the name and the `="`: for `a href="x"` and "href", the match is at 2 and the value
  // starts at 8.
  const size_t start = at + name.size() + 2;
  const size_t end = tag.find('"', start);
  return end == std::string::npos ? "" : tag.substr(start, end - start);
}

std::string decodeEntities(std::string text) {
  static const std::array<std::pair<const char*, const char*>, 6> kEntities = {{
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&#39;", "'"},
      {"&nbsp;", " "},
      {"&amp;", "&"},  // last, so that "&amp;lt;" stays "&lt;"
  }};
  for (const auto& [entity, character] : kEntities) {
    const std::string from = entity;
    // The search resumes after the inserted character, so replacements never chain: within the
    // "&amp;" pass, "&amp;amp;" becomes "&amp;" and is not decoded again.
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + std::string(character).size())) {
      text.replace(at, from.size(), character);
    }
  }
  return text;
}

// Appends the finished line to `out` when it holds anything.
void endLine(std::string& line, std::string& out) {
  const std::string trimmed = trimWhiteSpace(decodeEntities(line));
  if (!trimmed.empty()) out += trimmed + "\n";
  line.clear();
}

}  // namespace

std::string agreementTextFromPage(const std::string& html) {
  const size_t terms = html.find("class=\"terms\"");
  if (terms == std::string::npos) return "";
  size_t at = html.find('>', terms);
  if (at == std::string::npos) return "";
  std::string out;
  std::string line;
  std::string pendingLink;
  int depth = 1;  // open <div> elements, the terms' own included
  for (++at; at < html.size() && depth > 0;) {
    if (html[at] != '<') {
      const char c = html[at++];
      line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
      continue;
    }
    const size_t close = html.find('>', at);
    if (close == std::string::npos) break;
    const std::string tag = html.substr(at + 1, close - at - 1);
    at = close + 1;
    // A closing tag keeps its slash, so "/div" and "div" are told apart; the name ends at the
    // first blank or a self-closing slash, as in "br/".
    const std::string name = tag.substr(0, tag.find_first_of(" \t\n/", tag[0] == '/' ? 1 : 0));
    if (name == "div") ++depth;
    if (name == "/div") --depth;
    if (name == "a") pendingLink = attribute(tag, "href");
    if (name == "/a" && !pendingLink.empty()) {
      // The address follows the link's text, so `<a href="u">terms</a>` becomes "terms <u>".
      line += " <" + pendingLink + ">";
      pendingLink.clear();
    }
    if (name == "/td") line += ' ';
    if (name == "/tr" || name == "/p" || name == "br" || name == "/div" || name == "/li") {
      endLine(line, out);
    }
  }
  endLine(line, out);
  return out;
}

std::string agreementText() { return agreementTextFromPage(kAgreementPageHtml); }

}  // namespace valo::cli
