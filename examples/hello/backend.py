#!/usr/bin/env python3
"""Usage: backend.py FOLDER [PORT]

The sample game's back end, on loopback: the packages in FOLDER, the version service, and a game server for TCP and
UDP. Prints its web address once it listens. PORT is by default the one in the client's configuration; 0 is any.
The version service offers the version that the last finished publish wrote into FOLDER/released-version, and the one
in update-version as it stood at the start while there is none.
"""

import functools
import http.server
import itertools
import json
import pathlib
import signal
import socketserver
import struct
import sys
import threading
import urllib.parse

GAME = pathlib.Path(__file__).parent
CONFIG = json.loads((GAME / "client/Resources/CustomAssetPackageConfig.json").read_bytes())
HOST = "127.0.0.1"
PORT = urllib.parse.urlsplit(CONFIG["networkEndpoints"]["loginHttpBaseUrl"]).port
FLAG = 0x5A3C
KEY = CONFIG["runtimeSettings"]["publicKey"].encode()
UPDATE = int((GAME / "update-version").read_text())
ANSWERS = {"ping".encode(): "pong".encode(), "你好".encode(): "欢迎".encode()}


def scramble(data, code):
    return bytes(byte ^ key ^ (code & 0xFF) for byte, key in zip(data, itertools.cycle(KEY)))


def answer_frames(reader, writer):
    while len(header := reader.read(10)) == 10:
        message, length, code = struct.unpack(">2xHIH", scramble(header, FLAG))
        answer = ANSWERS.get(scramble(reader.read(length), code), b"?")
        header = struct.pack("<H", FLAG) + struct.pack(">HIH", message, len(answer), code)
        writer.write(scramble(header, FLAG) + scramble(answer, code))


class TcpHandler(socketserver.StreamRequestHandler):
    def handle(self):
        answer_frames(self.rfile, self.wfile)


class UdpHandler(socketserver.DatagramRequestHandler):
    def handle(self):
        answer_frames(self.rfile, self.wfile)


class WebHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # Lets the client reuse its connections.
    disable_nagle_algorithm = True

    def do_POST(self):
        self.rfile.read(int(self.headers["Content-Length"]))
        if self.path != "/login/version":
            return self.send_error(404)
        version = {"rcode": 0, "resver": self.released(), "other": json.dumps(self.server.game_address)}
        self.answer(json.dumps(version).encode())

    def released(self):
        # Read at each answer, so that a release needs no restart. Publish renames the file into place as its last
        # step, so it names only a version whose packages are all there.
        try:
            return int((pathlib.Path(self.directory) / "released-version").read_text())
        except FileNotFoundError:
            return UPDATE

    def answer(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class TcpServer(socketserver.ThreadingTCPServer):
    allow_reuse_address = True  # So that it can be started again at once.
    daemon_threads = True


def listen(kind, handler, port=0):
    server = kind((HOST, port), handler)
    server.handle_error = lambda *_: None  # A client may go away at any moment.
    return server


def start(folder, web_handler=WebHandler, port=0):
    """Returns the web, TCP and UDP servers, which run on threads of their own."""
    # The web server first, or the system may give the port that was asked for to one of the others.
    web = listen(TcpServer, functools.partial(web_handler, directory=folder), port)
    tcp = listen(TcpServer, TcpHandler)
    udp = listen(socketserver.UDPServer, UdpHandler)
    web.game_address = {"host": HOST, "tcpPort": tcp.server_address[1], "udpPort": udp.server_address[1]}
    web.url = f"http://{HOST}:{web.server_address[1]}"
    for server in (web, tcp, udp):
        threading.Thread(target=server.serve_forever, args=[0.05], daemon=True).start()
    return web, tcp, udp


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    print(start(sys.argv[1], port=int(sys.argv[2]) if sys.argv[2:] else PORT)[0].url, flush=True)
    signal.pause()
