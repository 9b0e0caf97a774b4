"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the mail tests.

Usage: smtp_server.py OUTPUT_FOLDER. Prints the port it listens on, then serves until stdin
closes. Each message it accepts is parsed with the email module and written to
OUTPUT_FOLDER/<n>.txt as lines "<field> <hex of the bytes>": mail_from, rcpt (one per recipient),
from, to, subject, date, charset, encoding, body (the decoded payload). The raw message goes to
<n>.eml beside it.
"""
import asyncio
import email
import email.policy
import os
import sys

from aiosmtpd.smtp import SMTP


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.compat32)

        def header(name):
            # The header as sent: the parser keeps 8-bit bytes as surrogate escapes.
            for key, value in message.raw_items():
                if key.lower() == name.lower():
                    return value.encode("ascii", "surrogateescape")
            return b""

        fields = [("mail_from", envelope.mail_from.encode("utf-8", "surrogateescape"))]
        fields += [("rcpt", r.encode("utf-8", "surrogateescape")) for r in envelope.rcpt_tos]
        fields += [
            ("from", header("From")),
            ("to", header("To")),
            ("subject", header("Subject")),
            ("date", header("Date")),
            ("charset", (message.get_content_charset() or "").encode()),
            ("encoding", header("Content-Transfer-Encoding")),
            ("body", message.get_payload(decode=True) or b""),
        ]
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        with open(base + ".tmp", "w") as f:
            for name, value in fields:
                f.write(f"{name} {value.hex()}\n")
        os.rename(base + ".tmp", base + ".txt")
        return "250 Message accepted for delivery"


async def main():
    recorder = Recorder(sys.argv[1])
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(recorder, decode_data=False, hostname="mail.test"), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
