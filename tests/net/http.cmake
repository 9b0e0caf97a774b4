# The connection layer, URL parts, and the two HTTP clients.
vondrel_add_test(net_connection_test FAMILIES net calendar SOURCES connection_test.cpp TIMEOUT 60)
