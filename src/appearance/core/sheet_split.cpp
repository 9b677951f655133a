// Cuts a style sheet into the rules that address widgets by name and the
// rest, so that a rule by name can be given a rank above every rule by
// kind, whichever skin came later.
#include <string>
#include <vector>

#include "appearance/core/skins.hpp"

namespace pq {
namespace {

// The sheet without its comments; quoted strings are kept whole.
std::string without_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    const char c = css[i];
    if (c == '"' || c == '\'') {
      std::size_t end = i + 1;
      while (end < css.size() && css[end] != c) end += css[end] == '\\' ? 2 : 1;
      end = end < css.size() ? end + 1 : css.size();
      out.append(css.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const std::size_t end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
      out += ' ';
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The index just past the block that opens at `open` (a '{'), or the end.
std::size_t past_block(const std::string& css, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < css.size(); ++i) {
    const char c = css[i];
    if (c == '"' || c == '\'') {
      for (++i; i < css.size() && css[i] != c; i += css[i] == '\\' ? 2 : 1) {
      }
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return css.size();
}

// The selectors of a list, cut at the commas outside brackets.
std::vector<std::string> selectors_of(const std::string& list) {
  std::vector<std::string> out;
  int depth = 0;
  std::string current;
  for (char c : list) {
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  out.push_back(current);
  return out;
}

bool names_a_widget(const std::string& selector) {
  for (std::size_t at = selector.find('#'); at != std::string::npos; at = selector.find('#', at + 1)) {
    if (selector.compare(at + 1, 4, "gtk-") != 0) return true;
  }
  return false;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string joined(const std::vector<std::string>& selectors) {
  std::string out;
  for (const std::string& s : selectors) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

SplitSheet split_by_widget_name(std::string_view text) {
  const std::string css = without_comments(text);
  SplitSheet out;
  std::size_t i = 0;
  while (i < css.size()) {
    const std::size_t start = css.find_first_not_of(" \t\r\n", i);
    if (start == std::string::npos) break;
    if (css[start] == '@') {
      // A statement up to its semicolon, or one with a block.
      const std::size_t semi = css.find(';', start);
      const std::size_t open = css.find('{', start);
      const std::size_t end = open != std::string::npos && (semi == std::string::npos || open < semi)
                                  ? past_block(css, open)
                                  : (semi == std::string::npos ? css.size() : semi + 1);
      const std::string statement = css.substr(start, end - start) + "\n";
      out.by_kind += statement;
      out.by_name += statement;
      i = end;
      continue;
    }
    const std::size_t open = css.find('{', start);
    if (open == std::string::npos) {
      out.by_kind += css.substr(start);  // the parser's to reject
      break;
    }
    const std::size_t end = past_block(css, open);
    const std::string block = css.substr(open, end - open);
    std::vector<std::string> by_kind, by_name;
    for (const std::string& selector : selectors_of(css.substr(start, open - start))) {
      const std::string s = trimmed(selector);
      (names_a_widget(s) ? by_name : by_kind).push_back(s);
    }
    if (!by_kind.empty()) out.by_kind += joined(by_kind) + " " + block + "\n";
    if (!by_name.empty()) out.by_name += joined(by_name) + " " + block + "\n";
    i = end;
  }
  return out;
}

}  // namespace pq
