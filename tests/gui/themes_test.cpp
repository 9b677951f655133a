// Every text of the main window, on every page, against what it is drawn
// on: the window is drawn into an image, the background under each text is
// the colour that covers most of its place there, and the text's colour
// comes from its style context. Run under the desktop's light theme, its
// dark variant and its high-contrast theme (GTK_THEME, see CMakeLists.txt),
// with no skin chosen: the program's own additions must hold up under each.
#include "gui_fixture.hpp"

#include "appearance/appearance.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace pq::test {
namespace {

struct Colour {
  double r, g, b;
};

double luminance(const Colour& c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(const Colour& a, const Colour& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string text_of(const Colour& c) {
  char out[16];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", static_cast<int>(std::lround(c.r * 255)),
                static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
  return out;
}

// The colour a style context gives text, laid over `under` when it is not
// opaque.
Colour text_colour(GtkStyleContext* context, const Colour& under) {
  GdkRGBA c{};
  gtk_style_context_get_color(context, gtk_style_context_get_state(context), &c);
  return {c.red * c.alpha + under.r * (1 - c.alpha), c.green * c.alpha + under.g * (1 - c.alpha),
          c.blue * c.alpha + under.b * (1 - c.alpha)};
}

// The style context of a text view's text area, which is no widget.
GtkStyleContext* text_area_context(Gtk::TextView& view) {
  GtkWidgetPath* path = gtk_widget_path_copy(gtk_style_context_get_path(view.get_style_context()->gobj()));
  const gint at = gtk_widget_path_append_type(path, GTK_TYPE_WIDGET);
  gtk_widget_path_iter_set_object_name(path, at, "text");
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_screen(context, gdk_screen_get_default());
  gtk_style_context_set_path(context, path);
  gtk_style_context_set_parent(context, view.get_style_context()->gobj());
  gtk_widget_path_free(path);
  return context;
}

class ThemesTest : public MainWindowTest {
 protected:
  // The main window as drawn now.
  void draw() {
    // Laid out for the page shown now before it is drawn.
    wait_until([] { return false; }, 100);
    gtk_container_check_resize(GTK_CONTAINER(main_->gobj()));
    const int width = main_->get_allocated_width(), height = main_->get_allocated_height();
    image_ = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
    auto cr = Cairo::Context::create(image_);
    gtk_widget_draw(GTK_WIDGET(main_->gobj()), cr->cobj());
    image_->flush();
  }

  // The colour that covers most of `widget`'s place in the drawing.
  Colour background_of(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*main_, 0, 0, x, y);
    const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
    std::map<uint32_t, int> seen;
    const unsigned char* data = image_->get_data();
    const int stride = image_->get_stride();
    for (int j = std::max(0, y); j < std::min(image_->get_height(), y + h); ++j) {
      for (int i = std::max(0, x); i < std::min(image_->get_width(), x + w); ++i) {
        ++seen[*reinterpret_cast<const uint32_t*>(data + j * stride + i * 4) & 0xFFFFFFu];
      }
    }
    const auto most = std::max_element(seen.begin(), seen.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const uint32_t p = most == seen.end() ? 0 : most->first;
    return {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
  }

  void expect_readable(const std::string& what, const Colour& text, const Colour& ground) {
    ++checked_;
    const double ratio = contrast(text, ground);
    EXPECT_GE(ratio, 4.5) << what << ": " << text_of(text) << " on " << text_of(ground) << " is " << ratio
                          << ":1";
  }

  // Every text shown now that a user reads: labels (captions, tab titles,
  // button captions), entries, text boxes with their headings. Controls
  // switched off (insensitive) are left out, as readability rules leave
  // inactive controls out.
  void check_shown_texts() {
    draw();
    std::vector<std::pair<std::string, Gtk::Widget*>> texts;
    for (const std::string& name : entered_names(*main_)) {
      auto* widget = dynamic_cast<Gtk::Widget*>(widget_by_name(main_, name));
      if (!widget) continue;
      texts.emplace_back(name, widget);
      if (auto* button = dynamic_cast<Gtk::Button*>(widget); button && button->get_child())
        texts.emplace_back(name + " caption", button->get_child());
      if (auto* combo = dynamic_cast<Gtk::ComboBox*>(widget); combo && combo->get_has_entry())
        texts.emplace_back(name + " entry", combo->get_entry());
    }
    for (const auto& [name, widget] : texts) {
      if (!widget->get_mapped() || !widget->is_sensitive() || !gtk_widget_is_drawable(widget->gobj()))
        continue;
      if (auto* label = dynamic_cast<Gtk::Label*>(widget)) {
        if (label->get_text().empty()) continue;
        const Colour ground = background_of(*label);
        expect_readable(name, text_colour(label->get_style_context()->gobj(), ground), ground);
      } else if (auto* entry = dynamic_cast<Gtk::Entry*>(widget)) {
        const Colour ground = background_of(*entry);
        expect_readable(name, text_colour(entry->get_style_context()->gobj(), ground), ground);
      } else if (auto* view = dynamic_cast<Gtk::TextView*>(widget)) {
        const Colour ground = background_of(*view);
        GtkStyleContext* context = text_area_context(*view);
        expect_readable(name, text_colour(context, ground), ground);
        g_object_unref(context);
        if (auto heading = view->get_buffer()->get_tag_table()->lookup("heading")) {
          const Gdk::RGBA c = heading->property_foreground_rgba();
          expect_readable(name + " heading", {c.get_red(), c.get_green(), c.get_blue()}, ground);
        }
      }
    }
  }

  Cairo::RefPtr<Cairo::ImageSurface> image_;
  int checked_ = 0;
};

TEST_F(ThemesTest, EveryTextIsReadableOnEveryPage) {
  ASSERT_EQ(app_state().skin, 0);
  // The locked output-folder entries are shown too: their pages' options
  // start switched off.
  auto* upper = w<Gtk::Notebook>("UpperNotebook");
  auto* lower = w<Gtk::Notebook>("LowerNotebook");
  for (int page = 0; page < lower->get_n_pages(); ++page) {
    SCOPED_TRACE("pages " + std::to_string(page % upper->get_n_pages()) + " and " + std::to_string(page));
    upper->set_current_page(page % upper->get_n_pages());
    lower->set_current_page(page);
    drain();
    check_shown_texts();
  }
  EXPECT_GE(checked_, 150) << "too few texts were found to measure";
}

// A locked field is muted in the theme's own colours: on a dark theme it is
// no light box.
TEST_F(ThemesTest, ALockedFieldFollowsTheTheme) {
  auto* lower = w<Gtk::Notebook>("LowerNotebook");
  lower->set_current_page(0);
  drain();
  draw();
  auto* locked = w<Gtk::Entry>("FeedbackOpDirTxt");
  ASSERT_FALSE(locked->get_editable());
  const Colour field = background_of(*locked);
  const Colour window = background_of(*w<Gtk::Widget>("FeedbackOpDirLabel"));
  EXPECT_LT(contrast(field, window), 1.5) << text_of(field) << " in " << text_of(window);
  auto* open = w<Gtk::Entry>("FeedbackUrlDirTxt");
  ASSERT_TRUE(open->get_editable());
  EXPECT_NE(text_of(background_of(*open)), text_of(field)) << "locked and open fields look alike";
}

// The Manual's headings keep their dark blue on a light page of their own.
TEST_F(ThemesTest, TheManualIsReadable) {
  handle_manual(main_);
  drain();
  Gtk::Window* manual = app_state().help_window;
  ASSERT_NE(manual, nullptr);
  auto* view = find_named<Gtk::TextView>(manual, "pqHlpText");
  wait_until([] { return false; }, 100);
  gtk_container_check_resize(GTK_CONTAINER(manual->gobj()));
  const int width = manual->get_allocated_width(), height = manual->get_allocated_height();
  auto image = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
  auto cr = Cairo::Context::create(image);
  gtk_widget_draw(GTK_WIDGET(manual->gobj()), cr->cobj());
  image->flush();
  int x = 0, y = 0;
  view->translate_coordinates(*manual, 4, 4, x, y);
  const uint32_t p = *reinterpret_cast<const uint32_t*>(image->get_data() + y * image->get_stride() + x * 4);
  const Colour ground{((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
  EXPECT_GE(contrast({0, 0, 0xBB / 255.0}, ground), 4.5) << text_of(ground);
  GtkStyleContext* context = text_area_context(*view);
  EXPECT_GE(contrast(text_colour(context, ground), ground), 4.5);
  g_object_unref(context);
}

}  // namespace
}  // namespace pq::test
