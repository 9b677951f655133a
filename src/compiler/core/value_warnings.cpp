#include "compiler/core/value_warnings.hpp"

#include <array>
#include <cctype>

namespace pq {

namespace {

bool lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A space, a control character, a quote, <, > or a backslash: none of
// them may stand in a web address as the scripts write it.
bool has_unusable_char(std::string_view value) {
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\') return true;
  }
  return false;
}

// "name.example", "name.example:8080", "localhost", "[2001:db8::1]:80".
bool plain_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : host.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    host.remove_prefix(close + 1);
    if (host.empty()) return true;
    if (host.front() != ':') return false;
    host.remove_prefix(1);
    return !host.empty() && host.find_first_not_of("0123456789") == std::string_view::npos;
  }
  const auto colon = host.find(':');
  if (colon != std::string_view::npos) {
    const auto port = host.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    host = host.substr(0, colon);
  }
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  return true;
}

// The scheme of "scheme:rest" ("http", "mailto"), or empty.
std::string_view scheme_of(std::string_view value) {
  const auto colon = value.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const auto scheme = value.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return scheme;
}

// What a relative address breaks, by its use.
std::string_view relative_breaks(UrlUse use) {
  switch (use) {
    case UrlUse::ScriptFolder:
      return "the form's action will be a relative, broken address";
    case UrlUse::HomePage:
      return "the pages' links home will be relative, broken addresses";
    case UrlUse::SearchStart:
      return "the search results will link to relative, broken addresses";
    case UrlUse::Members:
      return "members will be sent to a relative, broken address";
    case UrlUse::Banner:
      return "the pages will look for the image at a relative, broken address";
  }
  return {};
}

// The first part of a path ("www.example.com" of "www.example.com/x/")
// looks like a host name: it holds a dot and has a letter after the last.
bool starts_with_host_name(std::string_view value) {
  const auto end = value.find_first_of("/?#");
  const auto first = value.substr(0, end);
  const auto dot = first.rfind('.');
  if (dot == std::string_view::npos || dot + 1 >= first.size()) return false;
  if (end == std::string_view::npos && first.starts_with("www.") == false) return false;
  for (char c : first.substr(dot + 1)) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> url_problem(std::string_view value, UrlUse use) {
  if (value.empty()) return std::nullopt;
  if (has_unusable_char(value)) {
    return std::string("holds a space, a quote or another character no web address may hold; ") +
           "the scripts will not use it";
  }
  const auto scheme = scheme_of(value);
  if (!scheme.empty() && !lower_equal(scheme, "http") && !lower_equal(scheme, "https")) {
    return std::string("is not an http:// or https:// address");
  }
  if (scheme.empty()) {
    if (use == UrlUse::Banner) {
      if (value.starts_with("//")) {
        return std::string("starts with // but has no http: or https:; the pages will show no banner");
      }
      if (!starts_with_host_name(value)) return std::nullopt;
      return "has no http:// or https://; " + std::string(relative_breaks(use));
    }
    if (value.starts_with('/')) {
      return "has no http:// or https:// and no host; links to it from mails and from other sites will "
             "not work";
    }
    return "has no http:// or https://; " + std::string(relative_breaks(use));
  }
  auto rest = value.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return std::string("has no // after its ") + std::string(scheme) + ":";
  rest.remove_prefix(2);
  const auto host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty()) return std::string("has no host after ") + std::string(scheme) + "://";
  if (!plain_host(host)) return "has \"" + std::string(host) + "\" where its host name should be";
  return std::nullopt;
}

std::optional<std::string> address_problem(std::string_view value) {
  std::size_t start = 0;
  while (start <= value.size()) {
    auto end = value.find_first_of(",;", start);
    if (end == std::string_view::npos) end = value.size();
    auto one = value.substr(start, end - start);
    while (!one.empty() && std::isspace(static_cast<unsigned char>(one.front()))) one.remove_prefix(1);
    while (!one.empty() && std::isspace(static_cast<unsigned char>(one.back()))) one.remove_suffix(1);
    if (!one.empty()) {
      const auto at = one.rfind('@');
      const auto domain = at == std::string_view::npos ? std::string_view() : one.substr(at + 1);
      const auto dot = domain.find('.');
      if (at == std::string_view::npos || at == 0 || dot == std::string_view::npos || dot == 0 ||
          domain.back() == '.') {
        std::string text = "has no domain";
        if (one.size() != value.size()) text += " in \"" + std::string(one) + "\"";
        return text + " (like @example.com); no mail can be sent to it";
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> value_warnings(ScriptKind kind, const SettingValues& values) {
  struct Checked {
    std::string label;
    std::string value;
    UrlUse use;
  };
  // The script-folder labels as the pages show them.
  constexpr std::array<std::string_view, kScriptKindCount> folder_labels = {
      "Feedback URL", "Referral URL",  "Mailing List URL", "Search URL",
      "MsgBoard URL", "Guestbook URL", "Login URL"};

  std::vector<Checked> urls = {
      {"Homepage URL", values.text("HomePageUrlTxt"), UrlUse::HomePage},
      {std::string(folder_labels[static_cast<int>(kind)]),
       values.text(std::string(widget_prefix(kind)) + "UrlDirTxt"), UrlUse::ScriptFolder},
  };
  if (values.active("BannerPathChk")) {
    urls.push_back({"Banner/Logo", values.text("BannerPathTxt"), UrlUse::Banner});
  }
  if (kind == ScriptKind::Search)
    urls.push_back({"Start URL", values.text("SearchStartUrlTxt"), UrlUse::SearchStart});
  if (kind == ScriptKind::Login)
    urls.push_back({"Members URL", values.text("MembersUrlTxt"), UrlUse::Members});

  std::vector<std::string> lines;
  for (const auto& url : urls) {
    if (const auto problem = url_problem(url.value, url.use)) {
      lines.push_back(url.label + " \"" + url.value + "\" " + *problem);
    }
  }
  // Search does not write the address into its script.
  if (kind != ScriptKind::Search) {
    const std::string admin = values.text("AdminEmailTxt");
    if (const auto problem = address_problem(admin))
      lines.push_back("Admin Email \"" + admin + "\" " + *problem);
  }
  return lines;
}

}  // namespace pq
