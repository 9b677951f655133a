// The text of a project file, written and read: a header record, then one
// record per setting. Only the text lives here; reading the widgets and
// applying records to them is the GTK layer's job.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/catalogue.hpp"

namespace pq {

// The decoded header: small numbers carried by the lengths of their fields.
struct ProjectHeader {
  int page = 0;            // page field length minus 1 (may fall outside 0..6)
  bool tooltips = true;    // tooltips field length minus 1 is not zero
  std::string skin_field;  // handed on as it stands; its length is the skin
};

// One piece of the file after the header, cut at "|=|" into at most three
// fields (the flag takes all the rest of the piece).
struct ProjectRecord {
  std::string key;
  std::string value;
  std::string flag;
};

struct ParsedProject {
  // Absent when the first piece does not cut into three fields.
  std::optional<ProjectHeader> header;
  // In file order; pieces that do not cut into three fields are left out.
  std::vector<ProjectRecord> records;
};

// The 41 records of `values` in catalogue order, each by setting_record.
std::vector<std::string> project_records(const SettingValues& values);

// A whole project file as a save writes it: the header record (the page,
// tooltips and skin of header_record), then the 41 records, joined by one
// line feed with none after the last.
std::string project_text(int page, bool tooltips, int skin, const SettingValues& values);

// Drops every carriage return that stands directly before a line feed.
std::string crlf_to_lf(std::string_view text);

// Cuts a whole file's text (CR LF read as LF) into header and records. One
// line break at the very end of the text is ignored.
ParsedProject parse_project_text(std::string_view text);

// A file's bytes as text that a widget can hold: valid UTF-8 stays as it
// is, anything else is taken as Latin-1 (the files are 8-bit text), and NUL
// bytes, which no widget holds, are dropped.
std::string project_bytes_to_utf8(std::string_view bytes);

// Cuts a file's bytes like parse_project_text, so that the header fields and
// the flags are measured in the file's own bytes, then turns each key and
// value into widget text, the whole file decoded one way as
// project_bytes_to_utf8 does. Flags and the skin field stay as they were.
ParsedProject parse_project_bytes(std::string_view bytes);

// A record's flag as a check-button state: its length minus 1 is not zero.
bool flag_is_on(std::string_view flag);

}  // namespace pq
