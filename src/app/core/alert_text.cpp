#include "app/core/alert_text.hpp"

namespace pq {

std::string compose_alert_text(std::string_view caller_text, AlertKind kind) {
  std::string shown;
  switch (kind) {
    case AlertKind::Standalone:
      shown.assign(caller_text);
      break;
    case AlertKind::MtField:
      shown.append(caller_text);
      shown.append(" field empty!\nCompile not executed!\nPlease complete the field and retry.");
      break;
    case AlertKind::FileError:
      if (caller_text.empty()) {
        // Reached when a writer was called before any file name was known.
        shown = "Cant open file:\n(no file name was given)\nPlease make sure directory\nexists and retry.";
      } else {
        shown = "Cant open file:\n";
        shown.append(caller_text);
        shown.append("\nPlease make sure directory\nexists and retry.");
      }
      break;
  }
  return shown;
}

std::string read_error_text(std::string_view path) {
  return "Error while reading file:\n" + std::string(path) + "\nPlease recompile.";
}

std::string write_error_text(std::string_view path) {
  return "Error while writing file:\n" + std::string(path) + "\nPlease recompile.";
}

std::string root_folder_text(std::string_view label) {
  return std::string(label) +
         " is the root folder,\nwhich cannot be written into!\nCompile not executed!\nPlease choose another "
         "folder and retry.";
}

}  // namespace pq
