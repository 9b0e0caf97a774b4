"""A real FTP server (pyftpdlib) on 127.0.0.1 for the upload tests.

Usage: ftp_server.py ROOT_FOLDER EVENTS_FILE USER PASSWORD [PORT]. Prints the port it listens on
(PORT, or one the system picks), then serves until stdin closes. The user's home is ROOT_FOLDER,
with write rights. Each login, stored file and QUIT is appended to EVENTS_FILE as a line
("LOGIN user", "STORED name", "QUIT").
"""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, events, user, password = sys.argv[1:5]
port = int(sys.argv[5]) if len(sys.argv) > 5 else 0
logging.basicConfig(level=logging.CRITICAL)


def note(line):
    with open(events, "a") as f:
        f.write(line + "\n")


class Handler(FTPHandler):
    def on_login(self, username):
        note("LOGIN " + username)

    def on_file_received(self, file):
        note("STORED " + os.path.relpath(file, root))

    def ftp_QUIT(self, line):
        note("QUIT")
        return super().ftp_QUIT(line)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmw")
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0.1  # the default pause of 3 s after a wrong password
server = FTPServer(("127.0.0.1", port), Handler)
print(server.socket.getsockname()[1], flush=True)


def stop_when_stdin_closes():
    sys.stdin.read()
    server.close_all()
    os._exit(0)


threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
server.serve_forever(handle_exit=False)
