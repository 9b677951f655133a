#include "compiler/core/value_warnings.hpp"

#include <gtest/gtest.h>

namespace pq {
namespace {

// `problem` is nothing when `want` is nullptr, or a text starting with it.
void expect_problem(const std::optional<std::string>& problem, const char* want) {
  if (want == nullptr) {
    EXPECT_FALSE(problem) << *problem;
  } else {
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->starts_with(want)) << *problem;
  }
}

struct UrlCase {
  const char* value;
  UrlUse use;
  const char* problem;  // the start of the expected text; nullptr: none
};

TEST(ValueWarnings, UrlProblemsByTable) {
  const UrlCase cases[] = {
      {"", UrlUse::HomePage, nullptr},
      {"http://www.example.com/", UrlUse::HomePage, nullptr},
      {"HTTPS://Example.COM:8443/cgi-bin", UrlUse::ScriptFolder, nullptr},
      {"http://localhost/cgi-bin/", UrlUse::ScriptFolder, nullptr},
      {"http://[2001:db8::1]:8080/", UrlUse::HomePage, nullptr},
      {"http://example.com?x=1", UrlUse::HomePage, nullptr},
      {"www.example.com/cgi-bin/", UrlUse::ScriptFolder,
       "has no http:// or https://; the form's action will be a relative, broken address"},
      {"example.com", UrlUse::HomePage, "has no http:// or https://; the pages' links home"},
      {"cgi-bin", UrlUse::ScriptFolder, "has no http:// or https://"},
      {"/cgi-bin/", UrlUse::ScriptFolder, "has no http:// or https:// and no host"},
      {"/members/", UrlUse::Members, "has no http:// or https:// and no host"},
      {"www.example.com", UrlUse::SearchStart, "has no http:// or https://; the search results"},
      {"http://", UrlUse::HomePage, "has no host after http://"},
      {"https:///path", UrlUse::HomePage, "has no host after https://"},
      {"http:/example.com/", UrlUse::HomePage, "has no // after its http:"},
      {"http://exa mple.com/", UrlUse::HomePage, "holds a space"},
      {"http://example.com/\"x", UrlUse::HomePage, "holds a space, a quote"},
      {"http://ex_ample.com/", UrlUse::HomePage, "has \"ex_ample.com\" where its host name should be"},
      {"http://example.com:port/", UrlUse::HomePage, "has \"example.com:port\" where"},
      {"http://[zz]/", UrlUse::HomePage, "has \"[zz]\" where"},
      {"ftp://example.com/", UrlUse::HomePage, "is not an http:// or https:// address"},
      {"javascript:alert(1)", UrlUse::HomePage, "is not an http:// or https:// address"},
      // A banner may be a path on the site, but not a host without its scheme.
      {"/images/banner.gif", UrlUse::Banner, nullptr},
      {"images/banner.gif", UrlUse::Banner, nullptr},
      {"banner.gif", UrlUse::Banner, nullptr},
      {"www.example.com/images/banner.gif", UrlUse::Banner,
       "has no http:// or https://; the pages will look"},
      {"//cdn.example.com/banner.gif", UrlUse::Banner, "starts with // but has no http: or https:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    expect_problem(url_problem(c.value, c.use), c.problem);
  }
}

TEST(ValueWarnings, AddressProblemsByTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"", nullptr},
      {"shop@hill.example", nullptr},
      {"shop@hill.example, jam@hill.example; ", nullptr},
      {"shop", "has no domain (like @example.com)"},
      {"shop@", "has no domain"},
      {"shop@localhost", "has no domain"},
      {"@hill.example", "has no domain"},
      {"shop@hill.", "has no domain"},
      {"shop@hill.example, jam", "has no domain in \"jam\""},
  };
  for (const auto& [value, want] : cases) {
    SCOPED_TRACE(value);
    expect_problem(address_problem(value), want);
  }
}

TEST(ValueWarnings, EachKindNamesTheValuesItsScriptHolds) {
  MapSettingValues v;
  v.set_text("HomePageUrlTxt", "hill.example");
  v.set_text("AdminEmailTxt", "shop");
  v.set_text("BannerPathTxt", "www.hill.example/logo.png");
  for (ScriptKind kind : kAllScriptKinds) {
    v.set_text(std::string(widget_prefix(kind)) + "UrlDirTxt", "http://hill.example/cgi-bin/");
  }
  v.set_text("FeedbackUrlDirTxt", "www.example.com/cgi-bin/");
  v.set_text("SearchStartUrlTxt", "/");
  v.set_text("MembersUrlTxt", "members/");

  EXPECT_EQ(value_warnings(ScriptKind::Feedback, v),
            (std::vector<std::string>{
                "Homepage URL \"hill.example\" has no http:// or https://; the pages' links home will be "
                "relative, broken addresses",
                "Feedback URL \"www.example.com/cgi-bin/\" has no http:// or https://; the form's action "
                "will be a relative, broken address",
                "Admin Email \"shop\" has no domain (like @example.com); no mail can be sent to it"}));

  // The banner counts only while its option is on; Search holds no address
  // but its start URL; Login holds its Members URL.
  v.set_active("BannerPathChk", true);
  const auto search = value_warnings(ScriptKind::Search, v);
  ASSERT_EQ(search.size(), 3u);
  EXPECT_TRUE(search[1].starts_with("Banner/Logo \"www.hill.example/logo.png\" has no http://"));
  EXPECT_TRUE(search[2].starts_with("Start URL \"/\" has no http:// or https:// and no host"));
  const auto login = value_warnings(ScriptKind::Login, v);
  ASSERT_EQ(login.size(), 4u);
  EXPECT_TRUE(login[2].starts_with("Members URL \"members/\" has no http://"));
  EXPECT_TRUE(login[3].starts_with("Admin Email"));

  MapSettingValues good;
  good.set_text("HomePageUrlTxt", "http://hill.example/");
  good.set_text("AdminEmailTxt", "shop@hill.example");
  good.set_text("GuestbookUrlDirTxt", "http://hill.example/cgi-bin");
  EXPECT_TRUE(value_warnings(ScriptKind::Guestbook, good).empty());
}

}  // namespace
}  // namespace pq
