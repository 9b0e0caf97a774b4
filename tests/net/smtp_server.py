# SPDX-License-Identifier: MIT
"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the mail tests.

Usage: smtp_server.py OUTPUT_FOLDER [starttls|tls CERT KEY]. Prints the port it listens on,
then serves until stdin closes. With "starttls" the server offers STARTTLS and refuses mail
before it; with "tls" it speaks TLS from the first byte. Each message it accepts is parsed with
the email module and written to OUTPUT_FOLDER/<n>.txt as lines "<field> <hex of the bytes>":
mail_from, rcpt (one per recipient), from, to, subject (as sent), subject_text (its decoded
words, in UTF-8), from_names and to_names (each mailbox as read by the email module's default
policy: display name, TAB, address, one line each), message_id, date, charset, encoding, body
(the decoded payload), tls (1 when the message came over TLS). The raw message goes to <n>.eml
beside it.
"""
import asyncio
import email
import email.policy
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP


class Recorder:
    def __init__(self, folder, implicit_tls):
        self.folder = folder
        self.implicit_tls = implicit_tls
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

        modern = email.message_from_bytes(raw, policy=email.policy.default)

        def mailboxes(name):
            header = modern[name]
            if header is None:
                return b""
            return "\n".join(a.display_name + "\t" + a.addr_spec
                             for a in header.addresses).encode("utf-8", "surrogateescape")

        fields = [("mail_from", envelope.mail_from.encode("utf-8", "surrogateescape"))]
        fields += [("rcpt", r.encode("utf-8", "surrogateescape")) for r in envelope.rcpt_tos]
        fields += [
            ("from", header("From")),
            ("to", header("To")),
            ("subject", header("Subject")),
            ("subject_text", str(modern["Subject"] or "").encode("utf-8", "surrogateescape")),
            ("from_names", mailboxes("From")),
            ("to_names", mailboxes("To")),
            ("message_id", header("Message-ID")),
            ("date", header("Date")),
            ("charset", (message.get_content_charset() or "").encode()),
            ("encoding", header("Content-Transfer-Encoding")),
            ("body", message.get_payload(decode=True) or b""),
            ("tls", b"1" if session.ssl or self.implicit_tls else b"0"),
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
    mode = sys.argv[2] if len(sys.argv) > 2 else ""
    context = None
    if mode:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
    recorder = Recorder(sys.argv[1], mode == "tls")
    loop = asyncio.get_running_loop()
    starttls = context if mode == "starttls" else None
    server = await loop.create_server(
        lambda: SMTP(recorder, decode_data=False, hostname="mail.test", tls_context=starttls,
                     require_starttls=starttls is not None),
        "127.0.0.1", 0, ssl=context if mode == "tls" else None)
    print(server.sockets[0].getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
