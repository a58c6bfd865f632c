/*
 * Checks templateUrlAllowed against a table of URLs, each with its expected answer for a demo
 * build and for a real-gateway build. https to any host passes in both. Plain http passes only to
 * a numeric loopback address such as 127.x.y.z or [::1], and only in a demo build. Named hosts,
 * hosts that merely begin with a loopback address, out-of-range numbers, upper-case schemes and
 * other schemes are refused in both.
 */
#include "deploy/template_url.h"

#include <gtest/gtest.h>

namespace valo {
namespace {

TEST(TemplateUrlTest, HttpsAlwaysPlainHttpOnlyToLoopbackInADemoBuild) {
  struct Case {
    const char* url;
    bool demo;  // allowed in a demo build
    bool real;  // allowed in a build for the real gateway
  };
  const Case cases[] = {
      {"https://ra.example.com/deploy/template", true, true},
      {"https://127.0.0.1:8443/template", true, true},
      {"http://127.0.0.1:8080/template", true, false},
      {"http://127.3.4.5/template", true, false},
      {"http://[::1]:8080/template", true, false},
      {"http://localhost:8080/template", false, false},
      {"http://ra.example.com/template", false, false},
      {"http://10.0.0.1/template", false, false},
      {"http://127.0.0.1.example.com/template", false, false},
      {"http://127.0.0.1@ra.example.com/template", false, false},
      {"http://127.0.0.300/template", false, false},
      {"HTTPS://ra.example.com/template", false, false},
      {"Http://127.0.0.1/template", false, false},
      {"ftp://127.0.0.1/template", false, false},
      {"file:///tmp/template.htm", false, false},
      {"127.0.0.1/template", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(templateUrlAllowed(c.url, true), c.demo) << c.url;
    EXPECT_EQ(templateUrlAllowed(c.url, false), c.real) << c.url;
  }
}

}  // namespace
}  // namespace valo
