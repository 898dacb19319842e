#!/usr/bin/env bash
# Measures what the game in a real window costs a player's machine: CPU seconds per wall-clock
# second while idle (the start popup, the pause popup and the tap-to-play screen) and in play
# (a block steered and dropped with keys as soon as it appears, where the saved board says it
# merges), peak PSS, and the time from exec to the first presented frame. The
# window runs under Xvfb and is driven with xdotool. It prints figures; it never fails on them.
#
# Usage: scripts/bench_window.sh [--binary PATH] [--runs N] [--vsync on|off|both]
#                                [--idle-seconds S] [--play-seconds S] [--long] [--shots DIR] [--hub]
#                                [--first-frame]
# --long plays for 10 minutes (--play-seconds 600): the peak PSS of a long game.
# --hub measures the way a player starts the app instead: exec to the splash's first frame, then
# idle CPU and peak PSS on the title screen that follows the 4 s logo.
# --first-frame measures only the start, exec to the first presented frame, of both the splash
# (the player's start) and the endless game (--scene Game), with the median time of each start-up
# step (the game's VOLTARA_STARTUP_TRACE log lines) and the machine's load; use --runs 9 or so.
# Needs xvfb, xdotool and python3 (with its sqlite3 module) (scripts/deps.sh test); --shots (PNG pictures of the window in
# each state of the first run) also needs xwd from x11-apps.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="$root/build-test/voltara"
runs=3
vsync=both
idle=10
play=30
shots=""
hub=0
first_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --binary) binary="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --vsync) vsync="$2"; shift 2 ;;
    --idle-seconds) idle="$2"; shift 2 ;;
    --play-seconds) play="$2"; shift 2 ;;
    --long) play=600; shift ;;
    --shots) shots="$2"; shift 2 ;;
    --hub) hub=1; shift ;;
    --first-frame) first_only=1; shift ;;
    *) echo "bench_window: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "bench_window: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done
[ -x "$binary" ] || { echo "bench_window: no game binary at $binary" >&2; exit 2; }

exec python3 - "$binary" "$runs" "$vsync" "$idle" "$play" "$shots" "$hub" "$first_only" <<'PY'
import json, os, re, shutil, signal, sqlite3, statistics, struct, subprocess, sys, tempfile, time, zlib

binary, runs, vsync, idle_s, play_s = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
shots_dir = sys.argv[6]
hub_mode = sys.argv[7] == "1"
first_only = sys.argv[8] == "1"
TICK = os.sysconf("SC_CLK_TCK")
WIN_W, WIN_H = 450, 800  # the game's default window, 750 x 1334 reference units scaled by 0.6


def cpu_seconds(pid):
    """utime + stime of the whole process (all its threads), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def thread_cpu(pid):
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                head, tail = f.read().rsplit(")", 1)
            name = head.split("(", 1)[1]
            fields = tail.split()
            out[f"{name}/{tid}"] = (int(fields[11]) + int(fields[12])) / TICK
        except OSError:
            pass
    return out


def pss_mib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


class Sampler:
    """Keeps the peak PSS while waiting."""
    def __init__(self, pid):
        self.pid, self.peak = pid, 0.0

    def wait(self, seconds, step=0.25):
        end = time.monotonic() + seconds
        while True:
            self.peak = max(self.peak, pss_mib(self.pid))
            left = end - time.monotonic()
            if left <= 0:
                return
            time.sleep(min(step, left))


def measure(sampler, pid, seconds, action=None):
    """CPU seconds per wall second over `seconds`, calling action() between samples."""
    c0, t0, th0 = cpu_seconds(pid), time.monotonic(), thread_cpu(pid)
    end = t0 + seconds
    while time.monotonic() < end:
        if action:
            action()
        sampler.wait(min(0.3, max(0.0, end - time.monotonic())))
    c1, t1, th1 = cpu_seconds(pid), time.monotonic(), thread_cpu(pid)
    threads = {k: (v - th0.get(k, 0.0)) / (t1 - t0) for k, v in th1.items()}
    return (c1 - c0) / (t1 - t0), threads


def xdo(display, *args):
    subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display}, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def save_shot(display, window, path):
    """The window's pixels (xwd, 32-bit TrueColor) written as an RGB PNG."""
    try:
        data = subprocess.run(["xwd", "-silent", "-id", window], env={**os.environ, "DISPLAY": display},
                              capture_output=True, timeout=10).stdout
        f = struct.unpack(">25I", data[:100])
        header, w, h, bpl, byte_order, ncolors = f[0], f[4], f[5], f[12], f[7], f[19]
        pixels = data[header + ncolors * 12:]
        rows = []
        for y in range(h):
            px = pixels[y * bpl:y * bpl + w * 4]
            rgb = bytearray(w * 3)
            if byte_order == 0:
                rgb[0::3], rgb[1::3], rgb[2::3] = px[2::4], px[1::4], px[0::4]
            else:
                rgb[0::3], rgb[1::3], rgb[2::3] = px[1::4], px[2::4], px[3::4]
            rows.append(b"\0" + bytes(rgb))
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                      chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
    except Exception as e:  # a picture is a by-product; the figures still count
        print(f"bench_window: no picture {path}: {e}", file=sys.stderr)


class Player:
    """Plays the endless game with keys the way a careful player would, so that a long run stays
    one game on the board (the pause popup and the tap-to-play screen come after it): it reads the
    board the game saves after every new block ("GAME_STATUS" in the store) and drops each block
    where it merges, else on the lowest stack."""
    LANES, ROWS = 5, 6

    def __init__(self, display, window, store):
        self.display, self.window, self.store = display, window, store
        self.last, self.drops = None, 0
        self.since, self.nudges = time.monotonic(), 0

    def status(self):
        try:
            db = sqlite3.connect(f"file:{self.store}?mode=ro", uri=True, timeout=0.2)
            try:
                row = db.execute("SELECT value FROM kv WHERE key = 'GAME_STATUS'").fetchone()
            finally:
                db.close()
            return json.loads(row[0]) if row else None
        except (sqlite3.Error, ValueError, TypeError):
            return None

    def alive(self):
        s = self.status()
        return bool(s and s.get("isLive"))

    def lane_for(self, s):
        board = {(c["x"], c["y"]): c["blockNumber"] for c in s.get("cells", [])}
        number = s.get("nextBlock", 2)
        best, best_key = s.get("selectedLane", 2), None
        for lane in range(self.LANES):
            row = 0
            while (lane, row) in board:
                row += 1
            if row >= self.ROWS:
                continue
            merges = sum(board.get(p) == number for p in ((lane - 1, row), (lane + 1, row), (lane, row - 1)))
            if row == self.ROWS - 1 and merges == 0:
                continue  # the top row ends the game
            key = (-merges, row, abs(lane - 2))
            if best_key is None or key < best_key:
                best, best_key = lane, key
        return best

    def step(self):
        s = self.status()
        if s and not s.get("isLive"):
            return  # the game is over
        if not s or s == self.last:
            # No new block yet: a merge runs, or a popup (a first-time hint) holds the game. After
            # a while the back key closes the popup; when it paused the game instead, a tap on the
            # tap-to-play screen (at the board's right edge, beside any popup's panel) resumes it.
            if time.monotonic() - self.since > 3.0:
                if self.nudges % 2 == 0:
                    xdo(self.display, "key", "Escape")
                else:
                    x, y = ref_to_window(340, 300)
                    xdo(self.display, "mousemove", "--window", self.window, str(x), str(y), "click", "1")
                self.nudges += 1
                self.since = time.monotonic()
            return
        self.last, self.since = s, time.monotonic()
        lane, target = s.get("selectedLane", 2), self.lane_for(s)
        keys = ["Left"] * (lane - target) + ["Right"] * (target - lane) + ["Down"]
        xdo(self.display, "key", "--delay", "40", *keys)
        self.drops += 1


def ref_to_window(x, y):
    return int(WIN_W / 2 + x * WIN_W / 750.0), int(WIN_H / 2 - y * WIN_H / 1334.0)


def one_run(vsync_on, shots=None, scene_game=None):
    """One start of the window; scene_game overrides --hub (the --first-frame mode runs both)."""
    hub = hub_mode if scene_game is None else not scene_game
    tmp = tempfile.mkdtemp(prefix="voltara-benchwin-")
    rfd, wfd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x900x24", "-nolisten", "tcp"],
                            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wfd)
    display = ":" + os.read(rfd, 64).decode().strip()
    os.close(rfd)
    env = {**os.environ, "DISPLAY": display, "SDL_AUDIODRIVER": "dummy",
           "SDL_RENDER_VSYNC": "1" if vsync_on else "0", "XDG_DATA_HOME": tmp}
    env.pop("SDL_VIDEODRIVER", None)
    env.pop("VOLTARA_STARTUP_TRACE", None)
    if first_only:
        env["VOLTARA_STARTUP_TRACE"] = "1"
    log = open(os.path.join(tmp, "stderr.txt"), "w+")
    started = time.time()
    # Straight to the endless game (the start popup), past the splash and the title; or, with
    # --hub, the way a player starts it.
    scene = [] if hub else ["--scene", "Game"]
    if not hub:
        # A player who has seen the piggy bank's one-time lesson: it would hold the game until its
        # coin is taken, which the keys cannot do.
        os.makedirs(os.path.join(tmp, "data"), exist_ok=True)
        db = sqlite3.connect(os.path.join(tmp, "data", "prefs.db"))
        db.execute("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
        db.execute("INSERT OR REPLACE INTO kv(key, value) VALUES('PIGGY_BANK_TUTORIAL', 1)")
        db.commit()
        db.close()
    game = subprocess.Popen([binary, "--data-dir", os.path.join(tmp, "data"), "--seed", "7", *scene], env=env,
                            stdout=subprocess.DEVNULL, stderr=log)
    result = {}
    try:
        first = None
        deadline = time.monotonic() + 20
        while first is None and time.monotonic() < deadline and game.poll() is None:
            time.sleep(0.01)
            log.seek(0)
            m = re.search(r"First frame presented at unix time ([0-9.]+)", log.read())
            if m:
                first = float(m.group(1))
        if first is None:
            raise RuntimeError("the window never presented a frame")
        result["first_ms"] = (first - started) * 1000.0
        if first_only:
            log.seek(0)
            result["steps"] = {m.group(1): (float(m.group(2)) - started) * 1000.0
                               for m in re.finditer(r"Start-up step (.+?) at unix time ([0-9.]+)", log.read())}
            return result
        sampler = Sampler(game.pid)
        if hub:
            sampler.wait(6.0)  # the 4 s logo, the title's load and its first-run popup
            result["idle_title"], _ = measure(sampler, game.pid, idle_s)
            result["pss_peak"] = sampler.peak
            if game.poll() is not None:
                raise RuntimeError(f"the game exited with {game.returncode}")
            return result
        sampler.wait(3.5)  # the start popup opens after the scene's start delay
        result["pss_start"] = pss_mib(game.pid)
        win = []
        for _ in range(150):  # a loaded machine may take a while
            win = subprocess.run(["xdotool", "search", "--name", "^Voltara$"], env=env,
                                 capture_output=True, text=True, timeout=10).stdout.split()
            if win:
                break
            time.sleep(0.2)
        if not win:
            raise RuntimeError("xdotool found no game window")
        xdo(display, "windowmove", "--sync", win[0], "0", "0")
        xdo(display, "windowfocus", "--sync", win[0])
        sampler.wait(0.5)
        def shot(name):
            if shots:
                save_shot(display, win[0], os.path.join(shots, f"{name}-vsync-{'on' if vsync_on else 'off'}.png"))
        shot("start-popup")
        result["idle_popup"], result["idle_threads"] = measure(sampler, game.pid, idle_s)
        # Start the game from the popup's Start button (again while no block has come), then play
        # with keys.
        player = Player(display, win[0], os.path.join(tmp, "data", "prefs.db"))
        x, y = ref_to_window(0, -300)
        for _ in range(10):
            xdo(display, "mousemove", "--window", win[0], str(x), str(y), "click", "1")
            sampler.wait(2.0)
            if player.status():
                break
        result["play"], result["play_threads"] = measure(sampler, game.pid, play_s, player.step)
        result["drops"] = player.drops
        result["alive"] = player.alive()
        result["nudges"] = player.nudges
        shot("play")
        # Pause (Esc), then close the pause popup (Esc): the tap-to-play screen remains.
        xdo(display, "key", "Escape")
        sampler.wait(1.5)
        shot("pause-popup")
        result["idle_pause"], _ = measure(sampler, game.pid, idle_s)
        xdo(display, "key", "Escape")
        sampler.wait(1.5)
        shot("tap-to-play")
        result["idle_tap"], _ = measure(sampler, game.pid, idle_s)
        result["pss_peak"] = sampler.peak
        if game.poll() is not None:
            raise RuntimeError(f"the game exited with {game.returncode}")
    finally:
        if game.poll() is None:
            game.send_signal(signal.SIGTERM)
            try:
                game.wait(5)
            except subprocess.TimeoutExpired:
                game.kill()
        xvfb.terminate()
        xvfb.wait()
        log.close()
        shutil.rmtree(tmp, ignore_errors=True)
    return result


def report(label, results):
    def med(key):
        return statistics.median(r[key] for r in results)
    if hub_mode:
        print(f"== app start, vsync {label}: median of {len(results)} runs ==")
        print(f"splash first frame after exec {med('first_ms'):8.1f} ms")
        print(f"idle CPU, title screen        {med('idle_title') * 100:8.1f} % of a core")
        print(f"PSS peak up to the title      {med('pss_peak'):8.1f} MiB")
        sys.stdout.flush()
        return
    print(f"== window, vsync {label}: median of {len(results)} runs ==")
    print(f"first frame after exec        {med('first_ms'):8.1f} ms")
    print(f"idle CPU, start popup         {med('idle_popup') * 100:8.1f} % of a core")
    print(f"idle CPU, pause popup         {med('idle_pause') * 100:8.1f} % of a core")
    print(f"idle CPU, tap-to-play screen  {med('idle_tap') * 100:8.1f} % of a core")
    print(f"CPU in play (keys)            {med('play') * 100:8.1f} % of a core")
    print(f"PSS at start / peak           {med('pss_start'):8.1f} / {med('pss_peak'):.1f} MiB")
    ended = sum(not r["alive"] for r in results)
    print(f"blocks dropped in play        {med('drops'):8.0f}" +
          (f"  (the game ended before the pause in {ended} of {len(results)} runs: the idle figures"
           f" after play are of the popups that end a game)" if ended else ""))
    busiest = sorted(results[len(results) // 2]["play_threads"].items(), key=lambda kv: -kv[1])[:4]
    print("threads in play (one run)     " + ", ".join(f"{k} {v * 100:.1f} %" for k, v in busiest))
    sys.stdout.flush()


def report_first(label, results):
    firsts = [r["first_ms"] for r in results]
    print(f"== first frame after exec, {label}: median of {len(results)} runs ==")
    print(f"first frame presented         {statistics.median(firsts):8.1f} ms  "
          f"(min {min(firsts):.1f}, max {max(firsts):.1f})")
    steps = {}
    for r in results:
        for name, ms in r["steps"].items():
            steps.setdefault(name, []).append(ms)
    for name, values in sorted(steps.items(), key=lambda kv: statistics.median(kv[1])):
        print(f"  step {name:24s} {statistics.median(values):8.1f} ms")
    print(f"machine load (1 min)          {os.getloadavg()[0]:8.1f} on {os.cpu_count()} cores")
    sys.stdout.flush()


modes = {"on": [True], "off": [False], "both": [True, False]}[vsync]
if first_only:
    for on in modes:
        for game_scene in (False, True):
            results = []
            for i in range(runs):
                try:
                    results.append(one_run(on, None, game_scene))
                except Exception as e:
                    print(f"run {i + 1} failed: {e}", file=sys.stderr)
            if results:
                report_first(f"{'--scene Game' if game_scene else 'splash'}, vsync {'on' if on else 'off'}", results)
    sys.exit(0)
for on in modes:
    results = []
    for i in range(runs):
        try:
            if shots_dir:
                os.makedirs(shots_dir, exist_ok=True)
            results.append(one_run(on, shots_dir if shots_dir and i == 0 else None))
        except Exception as e:  # a failed run is reported and left out of the medians
            print(f"run {i + 1} (vsync {'on' if on else 'off'}) failed: {e}", file=sys.stderr)
    if results:
        report("on" if on else "off", results)
PY
