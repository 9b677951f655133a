// SPDX-License-Identifier: MIT
// What the GUI tests share: the toolkit started once per process, a
// temporary working tree per test, the main window built in it, and ways to
// drive widgets with real events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "app/app_state.hpp"
#include "app/name_table.hpp"

namespace pq::test {

// Starts GTK once for the whole test program.
void init_gtk();

// Runs the main loop until nothing is pending.
void drain();

// Runs the main loop for up to `ms` milliseconds or until `done` holds.
bool wait_until(const std::function<bool()>& done, int ms = 2000);

// A fresh working directory for one test, removed afterwards. `with_data`
// copies the project's runtime tree (data/) into it first.
class TempTree {
 public:
  explicit TempTree(bool with_data = true);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path operator/(const std::string& rel) const { return root_ / rel; }

  void write(const std::string& rel, const std::string& bytes) const;
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path old_cwd_;
};

// Records every URI handed to the desktop while it lives.
class OpenRecorder {
 public:
  OpenRecorder();
  ~OpenRecorder();
  std::vector<std::string> uris;
};

// Sends a key press and release through the toolkit's event dispatch, as the
// display server would, to `window`.
void send_key(Gtk::Window& window, guint keyval, GdkModifierType modifiers);

// Presses (and releases) mouse button `button` on `widget`.
bool press_button(Gtk::Widget& widget, guint button);

// Every window the application shows that is still alive (alerts included),
// except `except`.
std::vector<Gtk::Window*> visible_toplevels(const Gtk::Window* except = nullptr);

// The text of the label inside an alert window.
std::string alert_text(Gtk::Window& alert);

// Deletes every alert window still open (after a test looked at them).
void close_alerts();

// Runs the main loop, fires `trigger` from inside it and reports whether the
// loop ended by itself before a guard timeout of the test's own.
bool ends_running_loop(const std::function<void()>& trigger, int guard_ms = 1500);

// Sends the window manager's close request to `window`.
void send_close_request(Gtk::Window& window);

// The unsaved-changes question, when it is up.
Gtk::Window* open_question();
// Presses "asksave", "askdiscard" or "askcancel" on the question; false
// when no question is up.
bool answer_question(const std::string& button);

// A test with the main window built in a fresh working tree.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <class T>
  T* w(const std::string& name) {
    auto* found = find_named<T>(main_, name);
    EXPECT_NE(found, nullptr) << "no widget " << name;
    return found;
  }

  bool tree_with_data_ = true;
  std::unique_ptr<TempTree> tree_;
  Gtk::Window* main_ = nullptr;
};

}  // namespace pq::test
