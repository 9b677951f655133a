#include "compiler/core/header_lines.hpp"

#include "common/core/perl_text.hpp"

namespace pq {

namespace {

std::string fill(std::string_view format, std::string_view value) {
  std::string out(format);
  const auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

std::string txt(std::string_view key) { return std::string(key) + "Txt"; }
std::string chk(std::string_view key) { return std::string(key) + "Chk"; }

// One walk in progress: the lines so far and, once a check fails, why.
class Walk {
 public:
  explicit Walk(const SettingValues& values) : values_(values) {}

  bool stopped() const { return result_.stop.has_value(); }
  void add(std::string entry) { result_.entries.push_back(std::move(entry)); }

  // A value that must not be empty; on an empty one the walk stops with the
  // field's label.
  std::optional<std::string> required(std::string_view key, std::string_view label) {
    std::string value = values_.text(txt(key));
    if (value.empty()) {
      result_.stop = WalkStop{std::string(label), AlertKind::MtField};
      return std::nullopt;
    }
    return value;
  }

  // An optional text: the on format with the value when the option is on
  // and the text is not empty, the off literal otherwise.
  template <class Transform>
  void option(std::string_view key, std::string_view on_format, std::string_view off_literal,
              Transform transform) {
    const std::string value = values_.text(txt(key));
    if (values_.active(chk(key)) && !value.empty()) {
      add(fill(on_format, transform(value)));
    } else {
      add(std::string(off_literal));
    }
  }

  void option_escaped(std::string_view key, std::string_view on_format, std::string_view off_literal) {
    option(key, on_format, off_literal, [](const std::string& v) { return perl_escape(v); });
  }

  void choose(std::string_view check_name, std::string_view on_literal, std::string_view off_literal) {
    add(std::string(values_.active(check_name) ? on_literal : off_literal));
  }

  const SettingValues& values() const { return values_; }
  WalkLines& result() { return result_; }

 private:
  const SettingValues& values_;
  WalkLines result_;
};

std::string slash_escaped(std::string_view value) { return perl_escape(append_url_slash(value)); }

// "my @SearchExcludeDirs = (\n\t\"a\",\n\t\"b\"\n\t);": the escaped text cut at
// every bar; empty items count, nothing is trimmed.
std::string list_block(std::string_view variable, std::string_view text) {
  const std::string escaped = perl_escape(text);
  std::string block = "my @";
  block += variable;
  block += " = (\n\t\"";
  std::size_t start = 0;
  for (;;) {
    const auto bar = escaped.find('|', start);
    block.append(escaped, start, bar == std::string::npos ? std::string::npos : bar - start);
    block += '"';
    if (bar == std::string::npos) break;
    block += ",\n\t\"";
    start = bar + 1;
  }
  block += "\n\t);";
  return block;
}

std::string start_paths_block(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  std::string block = "my %SearchStartPaths = (\n\t$SiteName=>\"";
  block += perl_escape(path);
  block +=
      "\" ##<- dir 1, Dont alter $SiteName here ##\n"
      "#\t,\"Label 2\"=>\"/path/to/dir2\" ##<- Edit/uncomment these lines to use multiple start paths.. ##\n"
      "#\t,\"Label 3\"=>\"/path/to/dir3\" ##<- ..Add more as required(all paths must be under the dir 1) ##\n"
      "\t);";
  return block;
}

void referral_lines(Walk& walk) {
  walk.option_escaped("ReferralAdminMessage", "$ReferralAdminMessage = \"%s\"; ## Set to \"\" to not use ##",
                      "$ReferralAdminMessage = \"\"; ## Set to \"\" to not use ##");
}

void maillist_lines(Walk& walk) {
  walk.option_escaped("MaillistAdminMessage", "$MaillistAdminMessage = \"%s\";",
                      "$MaillistAdminMessage = \"\";");
  walk.choose("MaillistAllowSendListChk",
              "$MaillistAllowSendList = 1; ## (1=yes,0=no) Whether user can send a message to all other "
              "users(best confined to members arae if used) ##)",
              "$MaillistAllowSendList = 0; ## (1=yes,0=no) Whether user can send a message to all other "
              "users(best confined to members arae if used) ##");
}

void search_lines(Walk& walk) {
  const auto start_path = walk.required("SearchStartPath", "-Search Directory-");
  if (!start_path) return;
  walk.add(start_paths_block(*start_path));
  const auto start_url = walk.required("SearchStartUrl", "-Search Start URL-");
  if (!start_url) return;
  walk.add(fill("$SearchStartUrl = \"%s\";", slash_escaped(*start_url)));
  const auto as_list = [](std::string_view variable) {
    return [variable](const std::string& text) { return list_block(variable, text); };
  };
  walk.option("SrchExcldDirs", "%s",
              "my @SearchExcludeDirs = (); ## eg: @SearchExcludeDirs = (\"personal\", \"members\", "
              "\"library/personal\"); ##",
              as_list("SearchExcludeDirs"));
  walk.option("SrchExcldFyles", "%s",
              "my @SearchExcludeFiles = (); ## eg @SearchExcludeFiles = (\"*.txt\", \"members.*\", "
              "\"password.pw\"); ##",
              as_list("SearchExcludeFiles"));
}

void msgboard_lines(Walk& walk) {
  const auto title = walk.required("MsgBoardTitle", "-MsgBoard Title-");
  if (!title) return;
  walk.add(fill("$MsgBoardName = \"%s\";", perl_escape(*title)));
  // Disable HTML on means HTML is not allowed.
  walk.choose("MsgBoardDisableHtmlChk",
              "$AllowHTML = 0; ## (1=yes,0=no) whether the <HTML> is stripped from postings(if HTML is "
              "Allowed, then it is secured, packed, and harmless)##",
              "$AllowHTML = 1; ## (1=yes,0=no) whether the <HTML> is stripped from postings(if HTML is "
              "Allowed, then it is secured, packed, and harmless)##");
  walk.choose("MsgBoardAllowEmailChk",
              "$AllowEmail = 1; ## (1=yes,0=no) whether Users can add an email for direct reply by other "
              "users(reduces MsgBoard expansion rate) - dont change after established ##",
              "$AllowEmail = 0; ## (1=yes,0=no) whether Users can add an email for direct reply by other "
              "users(reduces MsgBoard expansion rate) - dont change after established ##");
}

void login_lines(Walk& walk) {
  const auto members = walk.required("MembersUrl", "-Members URL-");
  if (!members) return;
  walk.add(fill("$MembersUrl = \"%s\";", perl_escape(*members)));
  walk.option_escaped("LoginAdminMessage", "$LoginAdminMessage = \"%s\";", "$LoginAdminMessage = \"\";");
  walk.option("LoginMaillistPath",
              "my $MaillistDir = \"%s\"; ## May be \"\"(disable) or the path to your maillist.cgi's "
              "directory(enables 'Auto Add Maillist' option) ##",
              "my $MaillistDir = \"\"; ## May be \"\"(disable) or the path to your maillist.cgi's "
              "directory(enables 'Auto Add Maillist' option) ##",
              [](const std::string& v) { return slash_escaped(v); });
}

}  // namespace

std::string default_output_dir(ScriptKind kind) {
  std::string dir = "output/";
  dir += file_name(kind);
  dir += '/';
  return dir;
}

std::string script_path(std::string_view output_dir, ScriptKind kind) {
  std::string path(output_dir);
  path += file_name(kind);
  path += ".cgi";
  return path;
}

std::string url_dir_label(ScriptKind kind) {
  // The Search page's URL field carries the short label it has on screen.
  if (kind == ScriptKind::Search) return "-Srch URL Dir-";
  return "-" + std::string(widget_prefix(kind)) + " URL Dir-";
}

std::string output_dir_label(ScriptKind kind) {
  return "-" + std::string(widget_prefix(kind)) + " Output Dir-";
}

std::string join_entries(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += '\n';
    text += entries[i];
  }
  return text;
}

WalkLines generic_lines(const SettingValues& values, ScriptKind kind) {
  Walk walk(values);
  const auto perl = walk.required("PerlPath", "-Path to Perl-");
  if (!perl) return walk.result();
  // The path goes onto the shebang line as it stands; a line break in it
  // would start a line of code.
  if (has_line_break(*perl)) {
    walk.result().stop = WalkStop{
        "-Path to Perl- field holds a line break!\nCompile not executed!\nPlease correct the field and "
        "retry.",
        AlertKind::Standalone};
    return walk.result();
  }
  walk.add(fill("#!%s\n\n## See End of Script for Version and Requirements ##\n", *perl));

  const auto site = walk.required("SiteName", "-Site Name-");
  if (!site) return walk.result();
  walk.add(fill("$SiteName = \"%s\";", perl_escape(*site)));
  const auto home = walk.required("HomePageUrl", "-Homepage URL-");
  if (!home) return walk.result();
  walk.add(fill("$HomePageUrl = \"%s\";", perl_escape(*home)));
  const auto admin = walk.required("AdminEmail", "-Admin Email-");
  if (!admin) return walk.result();
  if (kind != ScriptKind::Search) {
    walk.add(fill("$AdminEmail = \"%s\";", perl_escape(*admin)));
    walk.add(fill(
        "my $SendmailPath = \"%s\"; ## Set to \"\" to use MailSendmail.pm, or \"/path/to/sendmail\" to use "
        "sendmail ##",
        perl_escape(values.text("SendmailPathTxt"))));
  }
  return walk.result();
}

WalkLines style_lines(const SettingValues& values) {
  Walk walk(values);
  walk.option_escaped("BannerPath", "$BannerPath = \"%s\"; ## Set to \"\" to not use ##",
                      "$BannerPath = \"\"; ## Set to \"\" to not use ##");
  walk.option_escaped("BgColor", "$BgColor = \"%s\";", "$BgColor = \"#0000A0\";");
  walk.option_escaped("FgColor", "$FgColor = \"%s\";", "$FgColor = \"#A6CAF0\";");
  walk.option_escaped("FontFamily", "$FontFamily = \"%s\";", "$FontFamily = \"sans-serif\";");
  walk.option_escaped("LinkColor", "$LinkColor = \"%s\";", "$LinkColor = \"#D3E3F8\";");
  walk.option_escaped("LinkHoverColor", "$LinkHoverColor = \"%s\";", "$LinkHoverColor = \"#FFFFFF\";");
  walk.add(fill("$Align = \"%s\";", perl_escape(values.text("BodyAlignTxt"))));
  walk.add(fill("$FontSize = \"%s\";", perl_escape(values.text("FontSizeTxt"))));
  walk.add(fill("$TableBorder = \"%s\";", perl_escape(values.text("TableBorderTxt"))));
  return walk.result();
}

WalkLines page_lines(ScriptKind kind, const SettingValues& values) {
  Walk walk(values);
  const std::string prefix(widget_prefix(kind));
  const auto url_dir = walk.required(prefix + "UrlDir", url_dir_label(kind));
  if (!url_dir) return walk.result();
  walk.add("$" + prefix + "Url = \"" + slash_escaped(*url_dir) + std::string(file_name(kind)) + ".cgi\";");

  switch (kind) {
    case ScriptKind::Referral:
      referral_lines(walk);
      break;
    case ScriptKind::Maillist:
      maillist_lines(walk);
      break;
    case ScriptKind::Search:
      search_lines(walk);
      break;
    case ScriptKind::MsgBoard:
      msgboard_lines(walk);
      break;
    case ScriptKind::Login:
      login_lines(walk);
      break;
    case ScriptKind::Feedback:
    case ScriptKind::Guestbook:
      break;
  }
  if (walk.stopped()) return walk.result();

  std::string dir = default_output_dir(kind);
  if (values.active(chk(prefix + "OpDir"))) {
    const auto typed = walk.required(prefix + "OpDir", output_dir_label(kind));
    if (!typed) return walk.result();
    dir = *typed;
  }
  std::string directory_form = normalise_output_dir(dir);
  // A folder of "/" or "\" alone would put the script into the root of the
  // file system, which the program never writes into.
  if (is_root_directory(directory_form)) {
    walk.result().stop = WalkStop{root_folder_text(output_dir_label(kind)), AlertKind::Standalone};
    return walk.result();
  }
  walk.result().output_dir = std::move(directory_form);
  return walk.result();
}

CompiledHeader compile_header(ScriptKind kind, const SettingValues& values) {
  CompiledHeader header;
  std::vector<std::string> entries;
  for (int step = 0; step < 3; ++step) {
    WalkLines lines = step == 0   ? generic_lines(values, kind)
                      : step == 1 ? style_lines(values)
                                  : page_lines(kind, values);
    entries.insert(entries.end(), lines.entries.begin(), lines.entries.end());
    if (lines.stop) {
      header.stop = std::move(lines.stop);
      header.text = join_entries(entries);
      return header;
    }
    if (lines.output_dir) header.output_dir = *lines.output_dir;
  }
  header.text = join_entries(entries);
  return header;
}

}  // namespace pq
