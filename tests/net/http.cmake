# SPDX-License-Identifier: MIT
# The connection layer, URL parts, and the two HTTP clients.
vondrel_add_test(net_connection_test FAMILIES net KIND unit SOURCES connection_test.cpp TIMEOUT 60)
# The errno of each kind of client failure, through the exports and the clients.
vondrel_add_test(net_failure_test FAMILIES net KIND unit SOURCES failure_codes_test.cpp TIMEOUT 60)
# The nginx fixture is compiled once for the two programs that start nginx.
add_library(vondrel_nginx_fixture OBJECT nginx_fixture.cpp)
target_include_directories(vondrel_nginx_fixture PRIVATE ${PROJECT_SOURCE_DIR}/tests
  ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vondrel_nginx_fixture PRIVATE GTest::gtest)
vondrel_add_test(net_http_test FAMILIES net KIND peer
  SOURCES http_text_test.cpp http_download_test.cpp http_response_test.cpp http_proxy_test.cpp
  LIBS vondrel_nginx_fixture TIMEOUT 120)

# GetHttpString always connects to port 80, so its nginx test binds 127.0.0.1:80; the lock keeps
# any two such tests from running at once.
add_executable(net_http_port80_test http_port80_test.cpp)
vondrel_layers_for(port80_layers net)
target_link_libraries(net_http_port80_test PRIVATE ${port80_layers} vondrel_nginx_fixture
  GTest::gtest GTest::gtest_main)
target_include_directories(net_http_port80_test PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
gtest_discover_tests(net_http_port80_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 60 RESOURCE_LOCK port80 LABELS peer)
