"""Generates the tree, runs the reference and the move, prints the figures."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

exe, work = sys.argv[1], sys.argv[2]
home = os.path.join(work, "home")
location = os.path.join(home, "com.plixta.desktop")
boards, pictures, total = 200, 1800, 1 << 30

def make_tree():
    rng = os.urandom
    local = os.path.join(location, "local")
    os.makedirs(os.path.join(local, "boards"))
    os.makedirs(os.path.join(local, "images"))
    index = {"version": "0.5.0", "boards": []}
    per_picture = total // pictures
    for b in range(boards):
        board_id = f"b{b:03d}"
        index["boards"].append({"id": board_id, "name": f"Board {b}"})
        elements = [{"type": "image", "src": f"p{b * 9 + i:04d}.webp"} for i in range(9)]
        with open(os.path.join(local, "boards", f"board-{board_id}.json"), "w") as f:
            json.dump({"board": {"id": board_id}, "elements": elements, "viewport": {}}, f)
    for p in range(pictures - 1):
        with open(os.path.join(local, "images", f"p{p:04d}.webp"), "wb") as f:
            f.write(rng(per_picture))
    with open(os.path.join(local, "boards.json"), "w") as f:
        json.dump(index, f)

def timed(command):
    start = time.monotonic()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start

make_tree()
files = sum(len(f) for _, _, f in os.walk(location))
size = sum(os.path.getsize(os.path.join(d, n)) for d, _, fs in os.walk(location) for n in fs)
print(f"tree: {files} files, {size / (1 << 20):.0f} MiB")

reference, reference_sync, moves = [], [], []
copy = os.path.join(work, "copy")
for _ in range(3):
    reference.append(timed(f"cp -a '{location}' '{copy}' && find '{copy}' -type f -print0 | xargs -0 sha256sum"))
    shutil.rmtree(copy)
    reference_sync.append(timed(f"cp -a '{location}' '{copy}' && sync && find '{copy}' -type f -print0 | xargs -0 sha256sum"))
    shutil.rmtree(copy)
    target = os.path.join(work, "target")
    os.makedirs(target)
    out = subprocess.run([exe, home, target], check=True, capture_output=True, text=True).stdout
    moves.append(json.loads(out.strip().splitlines()[-1]))
    shutil.rmtree(target)
    os.remove(os.path.join(location, "config.json"))  # back to the default location

ref = statistics.median(reference)
ref_sync = statistics.median(reference_sync)
move = statistics.median(m["seconds"] for m in moves)
print(f"cp -a + sha256sum:          {ref:.2f} s (median of 3)")
print(f"cp -a + sync + sha256sum:   {ref_sync:.2f} s (median of 3)")
print(f"data move (copy, flush, verify every file): {move:.2f} s (median of 3) = {move / ref:.2f}x of cp -a + sha256sum "
      f"(target at most 1.5x), {move / ref_sync:.2f}x with sync")
worst = max(moves, key=lambda m: m["longest_gap_ms"])
print(f"progress events: {max(m['events'] for m in moves)} per move, longest gap "
      f"{worst['longest_gap_ms']:.0f} ms ({worst['gap_between']}; target at most 250 ms)")
print(f"memory: peak {max(m['peak_rss_kib'] for m in moves) / 1024:.1f} MiB, at the start "
      f"{max(m['start_rss_kib'] for m in moves) / 1024:.1f} MiB")
