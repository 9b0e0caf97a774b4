// SPDX-License-Identifier: MIT
// The text fetch export against nginx on 127.0.0.1:80, the port of a URL that names none.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "net/nginx_fixture.h"
#include "support/machine_lock.h"
#include "vondrel.h"

using namespace vondrel;

TEST(GetHttpString, FetchesFromNginxOnPort80) {
  // Test runs of other checkouts on this machine want the port too.
  test::MachineLock port80("port80");
  ASSERT_TRUE(port80.held()) << "port 80 stayed taken by another test run";
  if (!test::can_bind(80)) GTEST_SKIP() << "127.0.0.1:80 cannot be bound here (needs privileges)";
  std::string why;
  auto nginx = test::NginxServer::start(80, &why);
  ASSERT_TRUE(nginx) << why;
  std::string text = nginx->put_file("page.txt", 1024, true);
  std::string lines = "first\r\nsecond\nthird\r\n";
  { std::ofstream(nginx->root() + "/lines.txt", std::ios::binary) << lines; }

  EXPECT_EQ(GetHttpString("http://127.0.0.1/page.txt"), text);
  // A port in the URL is the one connected to.
  EXPECT_EQ(GetHttpString("http://127.0.0.1:80/page.txt"), text);
  EXPECT_EQ(GetHttpString("http://127.0.0.1:9/page.txt"), std::string());
  EXPECT_EQ(GetHttpString("http://localhost/lines.txt"), lines);
  EXPECT_EQ(GetHttpString("127.0.0.1/page.txt"), std::string());
}
