#!/usr/bin/env bash
# Plays one tournament round in the real window, the way a player does: the title, the lobby
# (its first-visit profile and prize-table popups), join, the start popup and countdown, a round
# of drops with the keyboard until the board fills or the clock runs out, the result popup's
# post, and back in the lobby with the round in its record. A local voltara-server runs on a free
# loopback port with a two-hour tournament; the window runs under Xvfb, driven with xdotool, and
# each step is written as a PNG. It takes about four minutes (a round lasts up to 180 s).
#
# Usage: scripts/tournament_window.sh [--binary PATH] [--server PATH] [--shots DIR]
# Needs xvfb, xdotool, xwd (x11-apps) and python3 (scripts/deps.sh test).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="$root/build-test/voltara"
server="$root/build-test/voltara-server"
shots="$root/build-test/tournament-window"
while [ $# -gt 0 ]; do
  case "$1" in
    --binary) binary="$2"; shift 2 ;;
    --server) server="$2"; shift 2 ;;
    --shots) shots="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "tournament_window: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done
mkdir -p "$shots"
exec python3 - "$binary" "$server" "$shots" <<'PY'
import json, os, sqlite3, struct, subprocess, sys, tempfile, time, zlib

binary, server_bin, shots = sys.argv[1:4]
WIN_W, WIN_H = 450, 800  # the game's default window: 750 x 1334 reference units scaled by 0.6
tmp = tempfile.mkdtemp(prefix="voltara-tourney-window-")
anchor = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(time.time()) - 30))
config = {"tournament": {"anchor": anchor, "cycleSeconds": 7200, "pendingSeconds": 600,
                         "bonusRoundMode": 1, "bonusRounds": 1}}
with open(os.path.join(tmp, "server.json"), "w") as f:
    json.dump(config, f)
srv = subprocess.Popen([server_bin, "--port", "0", "--db", os.path.join(tmp, "server.db"),
                        "--config", os.path.join(tmp, "server.json")],
                       stdout=subprocess.PIPE, stderr=open(os.path.join(tmp, "server.log"), "w"), text=True)
url = srv.stdout.readline().strip().split("listening on ")[-1]
rfd, wfd = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x900x24", "-nolisten", "tcp"],
                        pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(wfd)
display = ":" + os.read(rfd, 64).decode().strip()
os.close(rfd)
env = {**os.environ, "DISPLAY": display, "SDL_AUDIODRIVER": "dummy", "XDG_DATA_HOME": tmp}
env.pop("SDL_VIDEODRIVER", None)
# A player who has seen the title's first-run tutorial.
data = os.path.join(tmp, "data")
os.makedirs(data)
db = sqlite3.connect(os.path.join(data, "prefs.db"))
db.execute("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
db.execute("INSERT INTO kv VALUES('TUTORIAL', 1)")
db.commit()
db.close()
game = subprocess.Popen([binary, "--data-dir", data, "--seed", "7", "--server-url", url], env=env,
                        stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "game.log"), "w"))


def xdo(*args):
    subprocess.run(["xdotool", *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def shot(win, name):
    """The window's pixels (xwd, 32-bit TrueColor) written as an RGB PNG."""
    d = subprocess.run(["xwd", "-silent", "-id", win], env=env, capture_output=True, timeout=10).stdout
    f = struct.unpack(">25I", d[:100])
    header, w, h, bpl, order, ncolors = f[0], f[4], f[5], f[12], f[7], f[19]
    px = d[header + ncolors * 12:]
    rows = []
    for y in range(h):
        p = px[y * bpl:y * bpl + w * 4]
        rgb = bytearray(w * 3)
        if order == 0:
            rgb[0::3], rgb[1::3], rgb[2::3] = p[2::4], p[1::4], p[0::4]
        else:
            rgb[0::3], rgb[1::3], rgb[2::3] = p[1::4], p[2::4], p[3::4]
        rows.append(b"\0" + bytes(rgb))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    path = os.path.join(shots, name + ".png")
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
    print(path)


def tap(win, x, y):
    """A click at reference coordinates (origin at the centre, y up)."""
    wx, wy = int(WIN_W / 2 + x * WIN_W / 750.0), int(WIN_H / 2 - y * WIN_H / 1334.0)
    xdo("mousemove", "--window", win, str(wx), str(wy), "click", "1")


status = 1
try:
    time.sleep(7)  # the splash's start-up and its 4 s logo
    found = subprocess.run(["xdotool", "search", "--name", "^Voltara$"], env=env, capture_output=True, text=True).stdout.split()
    if not found or game.poll() is not None:
        raise RuntimeError("no game window")
    win = found[0]
    xdo("windowmove", "--sync", win, "0", "0")
    xdo("windowfocus", "--sync", win)
    time.sleep(1)
    shot(win, "01_title")
    tap(win, 0, -405)  # btnTournament
    time.sleep(3.5)
    shot(win, "02_lobby_profile_popup")
    xdo("key", "Escape")
    time.sleep(1)
    shot(win, "03_lobby_prize_table")
    xdo("key", "Escape")
    time.sleep(1)
    shot(win, "04_lobby")
    tap(win, 0, -70)  # btnJoin
    time.sleep(3.5)
    shot(win, "05_start_popup")
    tap(win, 0, -300)  # btnStart
    time.sleep(1.5)
    shot(win, "06_countdown")
    time.sleep(3.5)
    for i in range(60):
        xdo("key", ["Left", "Right", "Right", "Left", "Left"][i % 5])
        time.sleep(0.15)
        xdo("key", "space")
        time.sleep(0.9)
        if i == 8:
            shot(win, "07_round")
    time.sleep(140)  # the rest of the 180 s clock, when the board did not fill first
    shot(win, "08_round_result")
    tap(win, 0, -260)  # the result popup's btnClose
    time.sleep(3.5)
    shot(win, "09_back_in_lobby")
    if game.poll() is not None:
        raise RuntimeError(f"the game exited with {game.returncode}")
    status = 0
except Exception as e:
    print(f"tournament_window: {e}; logs in {tmp}", file=sys.stderr)
finally:
    game.terminate()
    try:
        game.wait(timeout=10)
    except subprocess.TimeoutExpired:
        game.kill()
    xvfb.terminate()
    srv.terminate()
sys.exit(status)
PY
