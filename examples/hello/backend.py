#!/usr/bin/env python3
"""Usage: backend.py FOLDER

The sample game's back end: serves the packages in FOLDER on loopback, and prints its address once it listens.
"""

import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # Lets the client reuse its connections.

    def log_message(self, *_):
        pass


if len(sys.argv) != 2:
    sys.exit(__doc__)
with http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1])) as server:
    print(f"http://127.0.0.1:{server.server_port}", flush=True)
    server.serve_forever()
