// How the text of an alert is composed from what the caller passes.
#pragma once

#include <string>
#include <string_view>

namespace pq {

enum class AlertKind {
  MtField,     // the caller passes the label of an empty required field
  FileError,   // the caller passes the path of a file it could not open
  Standalone,  // the caller passes the whole message
};

// The caller's text is inserted as data: a "%" in it stays a "%".
// A FileError without a path (empty text) gets a sentence of its own.
std::string compose_alert_text(std::string_view caller_text, AlertKind kind);

// The standalone message of a file that did not take every byte.
inline constexpr const char* kShortWriteText = "Bytes written discrepency!\nPlease retry.";

// The standalone messages of a copy or fill that failed part-way, naming
// the file read from or written to.
std::string read_error_text(std::string_view path);
std::string write_error_text(std::string_view path);

// The standalone message of an output folder that is the root of the file
// system, which the program never writes into; `label` as in "-Feedback
// Output Dir-".
std::string root_folder_text(std::string_view label);

}  // namespace pq
