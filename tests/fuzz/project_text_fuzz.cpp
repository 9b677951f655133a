// libFuzzer target for the project file reader. Build and run by hand:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//     tests/fuzz/project_text_fuzz.cpp src/projects/core/project_text.cpp -o /tmp/project_text_fuzz
//   /tmp/project_text_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "projects/core/project_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const pq::ParsedProject parsed = pq::parse_project_text(pq::project_bytes_to_utf8(bytes));
  for (const auto& record : parsed.records) {
    if (record.key.find("|=|") != std::string_view::npos) __builtin_trap();
    (void)pq::flag_is_on(record.flag);
  }
  return 0;
}
