"""A real SMTP server on a loopback port that the system chooses.

Prints its port, then serves until its input ends. It offers STARTTLS if its arguments name a certificate and its key.
Each login and each mail, as a mail reader would parse it, is added to the file "events" as one line of JSON before the
client gets its answer.

It offers GSSAPI beside LOGIN and PLAIN, and accepts only the password "pass word". It refuses the recipient
nobody@example.org and the subjects "spam" and "big". It never answers a mail with the subject "silence", and one with
the subject "held" only once the file "released" exists.
"""

import asyncio
import email
import email.policy
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


def record(**event):
    with open("events", "a", encoding="utf-8") as events:
        print(json.dumps(event), file=events)


def authenticate(server, session, envelope, mechanism, login):
    record(login=login.login.decode(), secured=session.ssl is not None)
    return AuthResult(success=login.password == b"pass word", handled=False)


class Handler:
    async def auth_GSSAPI(self, server, arguments):
        return AuthResult(success=False, handled=False)

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address == "nobody@example.org":
            return "550 No such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        mail = email.message_from_bytes(envelope.content, policy=email.policy.default)
        if mail["Subject"] == "spam":
            return "554-Refused\r\n554 as spam"
        if mail["Subject"] == "big":
            return "552 Message too big"
        if mail["Subject"] == "silence":
            await asyncio.Event().wait()
        body = mail.get_body()
        record(
            sender=envelope.mail_from,
            recipients=envelope.rcpt_tos,
            headers={name: str(value) for name, value in mail.items()},
            body=[body.get_content_type(), body.get_content()],
            attachments=[
                [part.get_filename(), part.get_content_type(), part.get_content().hex()]
                for part in mail.iter_attachments()
            ],
        )
        while mail["Subject"] == "held" and not os.path.exists("released"):
            await asyncio.sleep(0.005)
        return "250 OK"


async def main():
    tls = None
    if sys.argv[1:]:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(*sys.argv[1:])

    def session():
        # A login without TLS is welcome, so that a client that gives its password away is seen to.
        return SMTP(Handler(), hostname="localhost", tls_context=tls, authenticator=authenticate,
                    auth_required=True, auth_require_tls=False)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(session, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)


logging.disable()
warnings.simplefilter("ignore")
asyncio.run(main())
