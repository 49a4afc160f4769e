#!/usr/bin/python3
"""SMTP server for the tests, on aiosmtpd.

Listens on 127.0.0.1 at a port the system picks and prints that port on the first line of its
output. Every accepted message is stored in the output folder as N.eml (the bytes received)
and N.json (envelope, connection number, authenticated or not); every connection adds a line
to connections.log, every MAIL command a line to mail.log (the transactions begun, accepted
or not), and every AUTH attempt a line to auth.log (the mechanism and the outcome, never the
credentials). A wrong login gets 535, or the refusal given with --auth-refusal.

Faults of real servers, on request: a limit of messages per connection (the next MAIL gets 421
and the connection closes), a connection closed after each accepted message (right after the
250, or when the next command comes), and a connection dropped once a message is received,
before its 250 is sent (the message is stored all the same).
"""
import argparse
import asyncio
import json
import os
import re
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class CountingSMTP(SMTP):
    connections = 0

    def __init__(self, *args, out, **kwargs):
        super().__init__(*args, **kwargs)
        CountingSMTP.connections += 1
        self.connection_number = CountingSMTP.connections
        self.accepted_here = 0  # messages accepted over this connection
        with open(os.path.join(out, "connections.log"), "a") as log:
            log.write("%d\n" % self.connection_number)


class Handler:
    def __init__(self, out, reject, data_delay, limit_per_connection=0, close_after_accept=None,
                 drop_after_data=False):
        self.out = out
        self.reject = re.compile(reject) if reject else None
        self.data_delay = data_delay
        self.limit_per_connection = limit_per_connection
        self.close_after_accept = close_after_accept
        self.drop_after_data = drop_after_data
        self.messages = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        with open(os.path.join(self.out, "mail.log"), "a") as log:
            log.write("%s\n" % address)
        if self.limit_per_connection and server.accepted_here >= self.limit_per_connection:
            # The reply goes out first; the connection closes once it is written.
            asyncio.get_running_loop().call_soon(server.transport.close)
            return "421 4.7.0 Too many messages for this connection, closing"
        if self.close_after_accept == "at-mail" and server.accepted_here > 0:
            server.transport.abort()  # closed without an answer
            return "421 4.3.0 gone"  # never reaches the client
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.reject and self.reject.search(address):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 2.1.5 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.data_delay:
            await asyncio.sleep(self.data_delay)
        self.messages += 1
        stem = os.path.join(self.out, str(self.messages))
        meta = {
            "mail_from": envelope.mail_from,
            "mail_options": envelope.mail_options,
            "rcpt_tos": envelope.rcpt_tos,
            "connection": server.connection_number,
            "authenticated": bool(session.authenticated),
            "tls": session.ssl is not None,
        }
        with open(stem + ".eml.part", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(stem + ".json.part", "w") as f:
            json.dump(meta, f)
        os.rename(stem + ".eml.part", stem + ".eml")
        os.rename(stem + ".json.part", stem + ".json")
        server.accepted_here += 1
        if self.drop_after_data:
            server.transport.abort()  # the client never hears that the message was taken
            return "250 2.0.0 never sent"
        if self.close_after_accept == "now":
            asyncio.get_running_loop().call_soon(server.transport.close)
        return "250 2.0.0 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--auth-without-tls", action="store_true")
    parser.add_argument("--auth-refusal")
    parser.add_argument("--reject")
    parser.add_argument("--data-delay", type=float, default=0.0)
    parser.add_argument("--limit-per-connection", type=int, default=0)
    parser.add_argument("--close-after-accept", choices=["now", "at-mail"])
    parser.add_argument("--drop-after-data", action="store_true")
    parser.add_argument("--smtputf8", action="store_true")
    args = parser.parse_args()

    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == (args.user or "").encode()
              and auth_data.password == (args.password or "").encode())
        with open(os.path.join(args.out, "auth.log"), "a") as log:
            log.write("%s %s tls=%s\n" % (mechanism, "ok" if ok else "refused", session.ssl is not None))
        if not ok and args.auth_refusal:
            # A refusal of the server's choosing; with 421 it closes the connection after it
            # (RFC 5321 3.8), as servers that limit logins do.
            if args.auth_refusal.startswith("421"):
                asyncio.get_running_loop().call_later(0.1, server.transport.close)
            return AuthResult(success=False, handled=False, message=args.auth_refusal)
        # handled=False: aiosmtpd then answers a refusal with 535 itself.
        return AuthResult(success=ok, handled=False)

    handler = Handler(args.out, args.reject, args.data_delay, args.limit_per_connection,
                      args.close_after_accept, args.drop_after_data)

    def factory():
        return CountingSMTP(
            handler,
            out=args.out,
            decode_data=False,
            hostname="testserver",
            tls_context=tls,
            authenticator=authenticate if args.user else None,
            auth_require_tls=not args.auth_without_tls,
            enable_SMTPUTF8=args.smtputf8,
        )

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, host="127.0.0.1", port=0)
        print(server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    sys.exit(main())
