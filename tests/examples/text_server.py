# SPDX-License-Identifier: MIT
"""Serves a folder over HTTP on 127.0.0.1 at a free port: python3 text_server.py <folder>.

Prints "serving on port N" once it listens.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print(f"serving on port {server.server_port}", flush=True)
server.serve_forever()
