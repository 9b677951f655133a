// SPDX-License-Identifier: MIT
// The built-in pictures: their XPM data as the toolbar and the strip expect
// it, and the image widgets made from it.
#include "gui_fixture.hpp"

#include <map>
#include <set>
#include <sstream>

#include "ui/icons_xpm.hpp"
#include "ui/main_window.hpp"

namespace pq::test {
namespace {

struct Expected {
  const char* name;
  int width, height, colours, chars_per_pixel;
  bool transparent;
};

const Expected kPictures[] = {
    {"deco_xpm", 60, 436, 256, 2, false}, {"new_xpm", 24, 24, 89, 1, true},
    {"open_xpm", 24, 24, 5, 1, true},     {"save_xpm", 24, 24, 64, 1, true},
    {"cut_xpm", 24, 24, 2, 1, true},      {"copy_xpm", 24, 24, 54, 1, true},
    {"paste_xpm", 24, 24, 105, 2, true},  {"compile_xpm", 24, 24, 10, 1, true},
    {"manual_xpm", 24, 24, 28, 1, true},  {"faq_xpm", 24, 24, 2, 1, true},
    {"about_xpm", 24, 24, 2, 1, true},    {"exit_xpm", 24, 24, 13, 1, true},
};

// Alpha of every pixel, row by row.
std::vector<int> alphas(const Glib::RefPtr<Gdk::Pixbuf>& pb) {
  std::vector<int> out;
  const guint8* px = pb->get_pixels();
  for (int y = 0; y < pb->get_height(); ++y) {
    for (int x = 0; x < pb->get_width(); ++x) {
      out.push_back(pb->get_has_alpha() ? px[y * pb->get_rowstride() + x * 4 + 3] : 255);
    }
  }
  return out;
}

std::vector<guint8> pixel_bytes(const Glib::RefPtr<Gdk::Pixbuf>& pb) {
  std::vector<guint8> out;
  const int row_bytes = pb->get_width() * pb->get_n_channels();
  for (int y = 0; y < pb->get_height(); ++y) {
    const guint8* row = pb->get_pixels() + y * pb->get_rowstride();
    out.insert(out.end(), row, row + row_bytes);
  }
  return out;
}

TEST(IconsTest, XpmDataHasTheDeclaredShapeAndEveryColourIsUsed) {
  init_gtk();
  for (const Expected& e : kPictures) {
    SCOPED_TRACE(e.name);
    const char* const* xpm = icon_xpm_data(e.name);
    ASSERT_NE(xpm, nullptr);

    std::istringstream header(xpm[0]);
    int w = 0, h = 0, n = 0, cpp = 0;
    header >> w >> h >> n >> cpp;
    EXPECT_EQ(w, e.width);
    EXPECT_EQ(h, e.height);
    EXPECT_EQ(n, e.colours);
    EXPECT_EQ(cpp, e.chars_per_pixel);

    std::map<std::string, std::string> colour_of;  // key -> "c" value
    for (int i = 1; i <= n; ++i) {
      const std::string line = xpm[i];
      ASSERT_GT(line.size(), static_cast<size_t>(cpp));
      std::istringstream rest(line.substr(cpp));
      std::string visual, value;
      rest >> visual >> value;
      EXPECT_EQ(visual, "c") << line;
      EXPECT_TRUE(colour_of.emplace(line.substr(0, cpp), value).second) << "key twice: " << line;
    }
    ASSERT_EQ(colour_of.size(), static_cast<size_t>(n));

    std::set<std::string> used;
    int none_pixels = 0;
    for (int y = 0; y < h; ++y) {
      const std::string row = xpm[1 + n + y];
      ASSERT_EQ(row.size(), static_cast<size_t>(w * cpp)) << "row " << y;
      for (int x = 0; x < w; ++x) {
        const std::string key = row.substr(x * cpp, cpp);
        auto it = colour_of.find(key);
        ASSERT_NE(it, colour_of.end()) << "undeclared key '" << key << "' in row " << y;
        used.insert(key);
        if (it->second == "None") ++none_pixels;
      }
    }
    EXPECT_EQ(used.size(), colour_of.size()) << "declared colours left unused";

    auto pb = Gdk::Pixbuf::create_from_xpm_data(xpm);
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->get_width(), e.width);
    EXPECT_EQ(pb->get_height(), e.height);
    EXPECT_EQ(pb->get_has_alpha(), e.transparent);
    int clear = 0, opaque = 0;
    for (int a : alphas(pb)) {
      if (a == 0) ++clear;
      if (a == 255) ++opaque;
    }
    EXPECT_EQ(clear, none_pixels) << "the None pixels and only they are transparent";
    EXPECT_EQ(clear + opaque, e.width * e.height) << "partial alpha";
    EXPECT_EQ(clear > 0, e.transparent);
  }
}

TEST(IconsTest, TheTwelvePicturesArePairwiseDistinct) {
  init_gtk();
  std::vector<std::pair<std::string, std::vector<guint8>>> seen;
  for (const Expected& e : kPictures) {
    const char* const* xpm = icon_xpm_data(e.name);
    ASSERT_NE(xpm, nullptr) << e.name;
    auto pixels = pixel_bytes(Gdk::Pixbuf::create_from_xpm_data(xpm));
    for (const auto& [other, their] : seen) EXPECT_NE(pixels, their) << e.name << " looks like " << other;
    seen.emplace_back(e.name, std::move(pixels));
  }
}

int logged = 0;
void count_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++logged; }

TEST(IconsTest, MakeIconPixmapShowsThePictureAndUnknownNamesGiveAnEmptyImage) {
  init_gtk();
  Gtk::Window window;
  for (const Expected& e : kPictures) {
    SCOPED_TRACE(e.name);
    std::unique_ptr<Gtk::Image> image(make_icon_pixmap(window, e.name));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->get_storage_type(), Gtk::IMAGE_PIXBUF);
    auto pb = image->get_pixbuf();
    EXPECT_EQ(pb->get_width(), e.width);
    EXPECT_EQ(pb->get_height(), e.height);
    EXPECT_EQ(pb->get_has_alpha(), e.transparent);
  }

  logged = 0;
  GLogFunc previous = g_log_set_default_handler(count_message, nullptr);
  for (const char* name : {"", "DECO_XPM", "new", "new_xpm ", "xpm", "tooltips"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(icon_xpm_data(name), nullptr);
    std::unique_ptr<Gtk::Image> image(make_icon_pixmap(window, name));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_storage_type(), Gtk::IMAGE_EMPTY);
  }
  drain();
  g_log_set_default_handler(previous, nullptr);
  EXPECT_EQ(logged, 0);
  EXPECT_TRUE(visible_toplevels().empty()) << "an unknown name shows no alert";
}

}  // namespace
}  // namespace pq::test
