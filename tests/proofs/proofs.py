"""Runs the real player and the sample game under faults, and checks that no player is ever stranded."""

import argparse
import concurrent.futures
import contextlib
import hashlib
import itertools
import os
import pathlib
import random
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

GAME = pathlib.Path(__file__).resolve().parents[2] / "examples/hello"
sys.path.insert(0, str(GAME))
import backend  # noqa: E402


class Broken(Exception):
    pass


class WatchedHandler(backend.WebHandler):
    """Can be down, slow, behind a captive portal or serve other files, and notes what was asked for."""

    def handle(self):
        if self.server.is_up:
            super().handle()

    def do_POST(self):
        if not self.server.portal_page:
            return super().do_POST()
        self.rfile.read(int(self.headers["Content-Length"]))
        self.answer(self.server.portal_page)

    def translate_path(self, path):
        return str(self.server.replaced.get(path.rpartition("/")[2], super().translate_path(path)))

    def copyfile(self, source, output):
        self.server.fetched.add(self.path.rpartition("/")[2])
        while piece := source.read(32 * 1024):
            time.sleep(self.server.pause)
            output.write(piece)


class Run:
    """One start of the player, after its end."""

    def __init__(self, process, expected_error):
        self.output = process.communicate(timeout=120)[0]
        self.status = process.returncode
        errors = [line for line in self.output.splitlines() if line.startswith("error: ")]
        self.errors = [line for line in errors if not (expected_error and expected_error in line)]

    def said(self, text):
        return text in self.output

    def require(self, holds, promise):
        if not holds:
            raise Broken(f"{promise}, but the player exited with {self.status} and said:\n{self.output}")
        return self

    def is_clean(self):
        return self.status == 0 and not self.errors

    def booted(self):
        return self.is_clean() and self.said("bootstrap 100 running") != self.said("bootstrap 101 running")

    def played(self):
        return self.booted() and self.said("main 101 running") and self.said("welcome")


class Phone:
    """A client with a data folder and a back end of its own."""

    def __init__(self, build, published, folder, web):
        self.build, self.web = build, web
        self.client, self.data = folder / "client", folder / "data"
        shutil.copytree(published / "client", self.client)
        config = self.client / "Resources/CustomAssetPackageConfig.json"
        config.write_text(config.read_text().replace("http://127.0.0.1:8000", web.url))
        self.data.mkdir()
        self.expected_error = None

    def launch(self, online, frames=3600, free_bytes=None, pause=0.0, portal_page=None, replaced=()):
        self.web.is_up, self.web.pause, self.web.portal_page, self.web.fetched = online, pause, portal_page, set()
        self.web.replaced = {path.name: path for path in replaced}
        environment = dict(os.environ, HELLO_ANSWER="Ada")
        if free_bytes is not None:
            environment.update(LD_PRELOAD=self.build / "lib/libfull_disk.so", FULL_DISK_FREE_BYTES=str(free_bytes))
        command = [self.build / "bin/ovra-player", "--client", self.client, "--data", self.data, f"--frames={frames}"]
        return subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                encoding="utf-8", errors="replace")

    def run(self, online, **options):
        return Run(self.launch(online, **options), self.expected_error)

    def files(self, pattern="*"):
        return sorted(path for path in self.data.rglob(pattern) if path.is_file())

    def require_boot(self, **options):
        run = self.run(online=False, **options)
        return run.require(run.booted(), "It must boot without a server")

    def require_whole_version(self, **options):
        """Boots either the built-in code with nothing else, or the update with all of it."""
        run = self.require_boot(**options)
        whole = run.played() if run.said("bootstrap 101") else run.said("The first start needs the server")
        run.require(whole, "It must not mix two versions")
        return "boots 101" if run.played() else "boots 100"

    def require_recovery(self, intact):
        """Finishes the update without fetching the `intact` files again, and from then on needs no server."""
        run = self.run(online=True)
        run.require(run.played(), "It must finish the update")
        again = self.web.fetched & {path.name for path in intact}
        run.require(not again, f"It must not fetch {again} again")
        run.require(not self.files("Packages/**/*.draft"), "It must leave no unfinished file")
        run = self.run(online=False)
        run.require(run.played() and run.said("bootstrap 101"), "It must then play the update without a server")


class Proofs:
    def __init__(self, build, scratch, rounds):
        self.build, self.scratch, self.rounds = build, scratch, rounds
        os.environ["OVRA_BUNDLE_ROOT_KEY"] = secrets.token_hex(32)
        os.environ["PATH"] = f"{build}/bin:{os.environ['PATH']}"
        subprocess.run([GAME / "publish", build / "examples/hello", scratch], check=True, stdout=subprocess.DEVNULL)

    @contextlib.contextmanager
    def phone(self):
        servers = backend.start(self.scratch / "cdn", WatchedHandler)
        with tempfile.TemporaryDirectory(dir=self.scratch) as folder:
            try:
                yield Phone(self.build, self.scratch, pathlib.Path(folder), servers[0])
            finally:
                for server in servers:
                    server.shutdown()
                    server.server_close()

    def each(self, cases, check):
        """Gives `check` a new phone for each case, several at a time, and returns its outcomes."""

        def one(case):
            with self.phone() as phone:
                try:
                    return check(phone, case)
                except Broken as error:
                    raise Broken(f"Case {case}: {error}") from None

        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            return list(pool.map(one, cases))

    def updated_files(self):
        """The size of each file in the data folder after a first start without faults."""
        with self.phone() as phone:
            phone.require_recovery(intact=[])
            return [path.stat().st_size for path in phone.files()]

    def kill(self):
        slow = 0.02  # Seconds per piece, so that many kills land inside a download.
        with self.phone() as phone:
            began = time.monotonic()
            phone.run(online=True, pause=slow)
            duration = time.monotonic() - began

        def check(phone, moment):
            player = phone.launch(online=True, pause=slow)
            time.sleep(moment)
            player.kill()
            player.communicate()
            finished = phone.files("*.bundle")
            outcome = phone.require_whole_version()
            phone.require_recovery(finished)
            return f"{outcome} with {len(finished)} bundles fetched"

        return self.each([random.uniform(0, duration) for _ in range(self.rounds)], check)

    def full_disk(self):
        sizes = self.updated_files()

        def check(phone, free_bytes):
            run = phone.run(online=True, free_bytes=free_bytes)
            run.require(run.played() or run.said("No space left on device"), "It must play or name the full disk")
            # A client that has booted once must do so again on a disk that is still full.
            outcome = phone.require_whole_version(free_bytes=0 if run.said("running") else None)
            phone.require_recovery(phone.files("*.bundle"))
            return outcome

        # Finely where the folders and manifests are written, and coarsely through the bundles.
        room = sum(sizes) + 80_000
        return self.each([*range(0, 48_000, 3_000), *range(48_000, room, room // 12), room], check)

    def damage(self):
        def truncate(path):
            os.truncate(path, path.stat().st_size // 2)

        def flip(path):
            content = bytearray(path.read_bytes())
            content[len(content) // 2] ^= 0xFF
            path.write_bytes(content)

        harms = {"truncate": truncate, "flip": flip, "delete": os.remove}

        def check(phone, case):
            index, harm = case
            phone.run(online=True)
            victim = phone.files()[index]
            harms[harm](victim)
            phone.expected_error = victim.stem  # Without a server there may be no cure for that file.
            first = phone.run(online=False)
            if not first.booted():
                first.require(first.status == 1 and first.said(victim.name), "A failed start must name the file")
                phone.require_boot()
            phone.require_recovery([path for path in phone.files("*.bundle") if path != victim])
            return "boots at once" if first.booted() else "boots at the second start"

        return self.each(itertools.product(range(len(self.updated_files())), harms), check)

    def bad_host(self):
        """The host offers a bootstrap package that could never start."""

        def empty_package(name, base, key):
            folder = self.scratch / name
            folder.mkdir()
            subprocess.run([self.build / "bin/ovra-pack", "--content", folder, "--package", "BootstrapPackage",
                            "--version", "101", "--remote", folder, "--base", base],
                           env={"OVRA_BUNDLE_ROOT_KEY": key}, check=True, stdout=subprocess.DEVNULL)
            return sorted(folder.rglob("BootstrapPackage_101.*"))

        key = os.environ["OVRA_BUNDLE_ROOT_KEY"]
        plain_hash, manifest = empty_package("no key", "1", key)
        plain_hash.write_text(hashlib.sha256(manifest.read_bytes()).hexdigest())
        offers = [(empty_package("another key", "1", secrets.token_hex(32)), "not packed with this client's key"),
                  ([plain_hash, manifest], "not packed with this client's key"),
                  ([manifest], "does not match its hash"),
                  (empty_package("another base", "2", key), "packed for base version 2")]

        def check(phone, offer):
            files, refusal = offer
            run = phone.run(online=True, replaced=files)
            run.require(run.said(refusal), "It must refuse the update and say why")
            outcome = phone.require_whole_version()
            phone.require_recovery(phone.files("*.bundle"))
            return outcome

        return self.each(offers, check)

    def portal(self):
        def check(phone, page):
            phone.run(online=True)
            run = phone.run(online=True, portal_page=page)
            run.require(run.played() and run.said("the version check failed"), "It must play the installed version")
            return "plays 101"

        return self.each([b"<html>Log in first</html>", b'{"rcode": 0, "resver": 102, "other": "?"}'], check)

    def quit(self):
        return self.quit_at_every_frame("first start") + self.quit_at_every_frame("second start")

    def quit_at_every_frame(self, start):
        def check(phone, frames):
            if start == "second start":
                phone.run(online=True)
            run = phone.run(online=start == "first start", frames=frames)
            run.require(run.is_clean() and not run.said("the game cannot"), "It must quit cleanly")
            return run.played()

        batch = 16
        for frames in range(0, 3600, batch):
            if any(self.each(range(frames, frames + batch), check)):
                return [f"clean in the {start}"] * (frames + batch)
        raise Broken(f"The {start} never ends.")


def main():
    parser = argparse.ArgumentParser(prog="scripts/prove PRESET", description=__doc__)
    parser.add_argument("--build", type=pathlib.Path, help=argparse.SUPPRESS)
    parser.add_argument("--rounds", type=int, default=16, help="how often to kill the player")
    parser.add_argument("proofs", nargs="+",
                        choices=["kill", "full_disk", "damage", "bad_host", "portal", "quit"])
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        proofs = Proofs(options.build.resolve(), pathlib.Path(scratch), options.rounds)
        for name in options.proofs:
            try:
                outcomes = getattr(proofs, name)()
            except Broken as error:
                sys.exit(f"{name}: {error}")
            tally = ", ".join(f"{outcomes.count(outcome)} × {outcome}" for outcome in sorted(set(outcomes)))
            print(f"{name}: {tally}", flush=True)


main()
