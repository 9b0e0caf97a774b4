// The text fetch export against nginx on 127.0.0.1:80, the only port it uses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "net/nginx_fixture.h"
#include "vondrel.h"

using namespace vondrel;

TEST(GetHttpString, FetchesFromNginxOnPort80) {
  if (!test::can_bind(80)) GTEST_SKIP() << "127.0.0.1:80 cannot be bound here (needs privileges)";
  std::string why;
  auto nginx = test::NginxServer::start(80, &why);
  ASSERT_TRUE(nginx) << why;
  std::string text = nginx->put_file("page.txt", 1024, true);
  std::string lines = "first\r\nsecond\nthird\r\n";
  { std::ofstream(nginx->root() + "/lines.txt", std::ios::binary) << lines; }

  EXPECT_EQ(GetHttpString("http://127.0.0.1/page.txt"), text);
  // The port in the URL is not used for the connection; it stays in the request target.
  EXPECT_EQ(GetHttpString("http://127.0.0.1:9/page.txt"), text);
  EXPECT_EQ(GetHttpString("http://localhost/lines.txt"), lines);
  EXPECT_EQ(GetHttpString("127.0.0.1/page.txt"), std::string());
}
