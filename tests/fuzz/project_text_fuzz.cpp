// libFuzzer target for the project file reader, along the path a load
// takes: the bytes cut as they are (parse_project_bytes), each key and value
// turned into UTF-8, then the records applied to a set of values the way
// perl-qorver-compile and the window do. The build makes it when clang++ is present
// (tests/project_text_fuzz); .ci/run runs it for a minute over the corpus in
// tests/fuzz/corpus/.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/core/catalogue.hpp"
#include "projects/core/project_text.hpp"
#include "projects/core/project_values.hpp"

namespace {

// Well-formed UTF-8: what every decoded key and value must be, whatever the
// file held.
bool well_formed_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if ((lead >> 5) == 0x6) {
      length = 2;
    } else if ((lead >> 4) == 0xE) {
      length = 3;
    } else if ((lead >> 3) == 0x1E) {
      length = 4;
    }
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The cutting: no field holds the separator it was cut at.
  for (const auto& record : pq::parse_project_text(bytes).records) {
    if (record.key.find("|=|") != std::string_view::npos) __builtin_trap();
    if (record.value.find("|=|") != std::string_view::npos) __builtin_trap();
  }
  // What a load hands to the widgets: UTF-8 without NUL, whatever the bytes.
  const pq::ParsedProject parsed = pq::parse_project_bytes(bytes);
  for (const auto& record : parsed.records) {
    if (!well_formed_utf8(record.key) || !well_formed_utf8(record.value)) __builtin_trap();
    if (record.key.find('\0') != std::string::npos || record.value.find('\0') != std::string::npos)
      __builtin_trap();
    (void)pq::flag_is_on(record.flag);
  }
  pq::MapSettingValues values;
  pq::apply_project_records(parsed, values);
  if (!well_formed_utf8(pq::project_bytes_to_utf8(bytes))) __builtin_trap();
  return 0;
}
