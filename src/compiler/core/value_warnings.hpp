// Values that compile but would not work on the site: a web address
// without its scheme or host, an e-mail address without a domain. The
// compile still writes the files; these are warnings beside it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/script_kind.hpp"
#include "common/core/catalogue.hpp"

namespace pq {

// What a web address is used for, which decides what a bad one breaks.
enum class UrlUse {
  ScriptFolder,  // the folder a script is served from: forms post there
  HomePage,      // every page links it
  SearchStart,   // search results link below it
  Members,       // members are sent there after logging in
  Banner,        // an image: a path on the site is fine
};

// Why `value` is a suspicious web address for `use`, as the end of a
// sentence that starts with the field's name and value ("has no http://
// or https://; ..."), or nothing when it looks right. An empty value is
// never suspicious here (the compile's own check wants required fields).
std::optional<std::string> url_problem(std::string_view value, UrlUse use);

// The same for an e-mail address setting, which may hold several
// addresses separated by commas or semicolons.
std::optional<std::string> address_problem(std::string_view value);

// One line per suspicious value the script of `kind` would hold, e.g.
// `Feedback URL "www.example.com/cgi-bin/" has no http:// or https://;
// the form's action will be a relative, broken address`.
std::vector<std::string> value_warnings(ScriptKind kind, const SettingValues& values);

}  // namespace pq
