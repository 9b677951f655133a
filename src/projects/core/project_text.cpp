#include "projects/core/project_text.hpp"

namespace pq {

namespace {

constexpr std::string_view kRecordBreak = "|\n|";
constexpr std::string_view kFieldBreak = "|=|";

// Cuts at the first two field breaks; the third field keeps everything after
// the second one, further breaks included.
bool cut_three(std::string_view piece, std::string& a, std::string& b, std::string& c) {
  const auto first = piece.find(kFieldBreak);
  if (first == std::string_view::npos) return false;
  const auto second = piece.find(kFieldBreak, first + kFieldBreak.size());
  if (second == std::string_view::npos) return false;
  a.assign(piece.substr(0, first));
  b.assign(piece.substr(first + kFieldBreak.size(), second - first - kFieldBreak.size()));
  c.assign(piece.substr(second + kFieldBreak.size()));
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string decode_bytes(std::string_view bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  if (utf8) {
    for (char c : bytes) {
      if (c != '\0') out.push_back(c);
    }
    return out;
  }
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) continue;
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> project_records(const SettingValues& values) {
  std::vector<std::string> records;
  records.reserve(kSettingCount);
  for (int page = static_cast<int>(SettingPage::Generic); page <= static_cast<int>(SettingPage::Login);
       ++page) {
    for (std::string& record : page_records(static_cast<SettingPage>(page), values))
      records.push_back(std::move(record));
  }
  return records;
}

std::string project_text(int page, bool tooltips, int skin, const SettingValues& values) {
  std::string text = header_record(page, tooltips, skin);
  for (const std::string& record : project_records(values)) {
    text += '\n';
    text += record;
  }
  return text;
}

std::string project_bytes_to_utf8(std::string_view bytes) {
  return decode_bytes(bytes, is_valid_utf8(bytes));
}

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

ParsedProject parse_project_text(std::string_view raw) {
  std::string text = crlf_to_lf(raw);
  // The line break an editor adds at the very end is not part of the last
  // flag: left there it would make an off flag read as on.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::string_view view = text;

  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto at = view.find(kRecordBreak, start);
    if (at == std::string_view::npos) {
      pieces.push_back(view.substr(start));
      break;
    }
    pieces.push_back(view.substr(start, at - start));
    start = at + kRecordBreak.size();
  }

  ParsedProject parsed;
  std::string page, tips, skin;
  if (cut_three(pieces.front(), page, tips, skin)) {
    ProjectHeader header;
    header.page = static_cast<int>(page.size()) - 1;
    header.tooltips = tips.size() != 1;
    header.skin_field = std::move(skin);
    parsed.header = std::move(header);
  }
  parsed.records.reserve(pieces.size() - 1);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    ProjectRecord record;
    if (cut_three(pieces[i], record.key, record.value, record.flag))
      parsed.records.push_back(std::move(record));
  }
  return parsed;
}

ParsedProject parse_project_bytes(std::string_view bytes) {
  ParsedProject parsed = parse_project_text(bytes);
  const bool utf8 = is_valid_utf8(bytes);
  for (ProjectRecord& record : parsed.records) {
    record.key = decode_bytes(record.key, utf8);
    record.value = decode_bytes(record.value, utf8);
  }
  return parsed;
}

// Length minus one is not zero: one character is off, anything else (the
// empty flag included) is on.
bool flag_is_on(std::string_view flag) { return flag.size() != 1; }

}  // namespace pq
