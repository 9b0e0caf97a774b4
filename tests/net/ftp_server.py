# SPDX-License-Identifier: MIT
"""A real FTP server (pyftpdlib) on 127.0.0.1 for the upload tests.

Usage: ftp_server.py ROOT_FOLDER EVENTS_FILE USER PASSWORD [PORT [MODE [HOST [CERT KEY]]]].
Prints the port it listens on (PORT, or one the system picks when it is 0), then serves on HOST
(127.0.0.1, or ::1) until stdin closes. With MODE "active" the server refuses PASV and EPSV, so
that only active mode (PORT, EPRT) is left; with MODE "slow" it takes a file's bytes at 1 MiB/s;
with MODE "tls" it demands TLS (AUTH TLS, PROT P) with the certificate CERT and its key KEY. The
user's home is ROOT_FOLDER, with write rights. Each login, stored file and QUIT is appended to
EVENTS_FILE as a line ("LOGIN user", "STORED name", "QUIT").
"""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

root, events, user, password = sys.argv[1:5]
port = int(sys.argv[5]) if len(sys.argv) > 5 else 0
mode = sys.argv[6] if len(sys.argv) > 6 else ""
active_only = mode == "active"
host = sys.argv[7] if len(sys.argv) > 7 else "127.0.0.1"
logging.basicConfig(level=logging.CRITICAL)


def note(line):
    with open(events, "a") as f:
        f.write(line + "\n")


class Handler(TLS_FTPHandler if mode == "tls" else FTPHandler):
    def on_login(self, username):
        note("LOGIN " + username)

    def on_file_received(self, file):
        note("STORED " + os.path.relpath(file, root))

    def ftp_PASV(self, line):
        if active_only:
            return self.respond("502 Passive mode is disabled.")
        return super().ftp_PASV(line)

    def ftp_EPSV(self, line):
        if active_only:
            return self.respond("502 Passive mode is disabled.")
        return super().ftp_EPSV(line)

    def ftp_QUIT(self, line):
        note("QUIT")
        return super().ftp_QUIT(line)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmw")
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0.1  # the default pause of 3 s after a wrong password
if mode == "slow":
    class SlowData(ThrottledDTPHandler):
        read_limit = 1 << 20
    Handler.dtp_handler = SlowData
if mode == "tls":
    Handler.certfile = sys.argv[8]
    Handler.keyfile = sys.argv[9]
    Handler.tls_control_required = True
    Handler.tls_data_required = True
server = FTPServer((host, port), Handler)
print(server.socket.getsockname()[1], flush=True)


def stop_when_stdin_closes():
    sys.stdin.read()
    server.close_all()
    os._exit(0)


threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
server.serve_forever(handle_exit=False)
