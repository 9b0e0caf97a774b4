"""Serves a folder over HTTP on 127.0.0.1:<port>: python3 text_server.py <folder> <port>.

Request targets in absolute form ("GET http://host/path", which servers must accept) are served
like origin-form ones. Prints "serving on port N" once it listens.
"""
import functools
import http.server
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def translate_path(self, path):
        parts = urllib.parse.urlsplit(path)
        return super().translate_path(parts.path if parts.scheme else path)

    def log_message(self, *args):
        pass


folder, port = sys.argv[1], int(sys.argv[2])
server = http.server.HTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
print(f"serving on port {server.server_port}", flush=True)
server.serve_forever()
