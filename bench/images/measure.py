"""Figures of bench/images/run: see there. Arguments: the single-job
executable, ImageMagick's convert, the work folder with in.jpg and in.png,
and the core executable for the burst (empty: burst skipped)."""
import concurrent.futures
import http.client
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

save_once, magick, work, core = sys.argv[1:5]


def run_child(cmd):
    """Runs one command; answers its wall time (s) and peak memory (MiB, the child's maxrss)."""
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    err = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd) + "\n" + err)
    return elapsed, usage.ru_maxrss / 1024


def measure(cmds, runs=5):
    """Median wall time of `runs` runs of the command sequence, and the largest peak memory."""
    times, peak = [], 0.0
    for _ in range(runs):
        total = 0.0
        for cmd in cmds:
            elapsed, rss = run_child(cmd)
            total += elapsed
            peak = max(peak, rss)
        times.append(total)
    return statistics.median(times), peak


def single_jobs():
    for kind in ("jpg", "png"):
        src = os.path.join(work, "in." + kind)
        ours = measure([[save_once, src, os.path.join(work, "ours")]])
        deferred = measure([[save_once, src, os.path.join(work, "ours_deferred"), "deferred"]])
        vips = measure([["vips", "thumbnail", src, os.path.join(work, "v.webp[Q=85]"), "2048", "--size", "down"],
                        ["vips", "thumbnail", src, os.path.join(work, "v_thumb.webp[Q=85]"), "384", "--size", "down"]])
        im = measure([[magick, src, "-resize", "2048x2048>", "-quality", "85", os.path.join(work, "c.webp")],
                      [magick, src, "-resize", "384x384>", "-quality", "85", os.path.join(work, "c_thumb.webp")]])
        print(f"save_image 4000x3000 {kind.upper()}: plixta {ours[0]*1000:.0f} ms, peak {ours[1]:.0f} MiB | "
              f"vips cli {vips[0]*1000:.0f} ms, peak {vips[1]:.0f} MiB | "
              f"ImageMagick {im[0]*1000:.0f} ms, peak {im[1]:.0f} MiB | "
              f"time plixta/vips {ours[0]/vips[0]:.2f}x, plixta/ImageMagick {ours[0]/im[0]:.2f}x; "
              f"peak plixta/vips {ours[1]/vips[1]:.2f}x")
        print(f"save_image 4000x3000 {kind.upper()} deferred, then its conversion: plixta {deferred[0]*1000:.0f} ms, "
              f"peak {deferred[1]:.0f} MiB | time deferred/at once {deferred[0]/ours[0]:.2f}x; "
              f"peak deferred/vips {deferred[1]/vips[1]:.2f}x")


def proc_status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Core:
    """`plixta --serve` on a data folder of its own."""

    def __init__(self):
        self.home = tempfile.mkdtemp(dir=work)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.home, "data"), XDG_STATE_HOME=os.path.join(self.home, "state"))
        self.proc = subprocess.Popen([core, "--serve"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
        for line in self.proc.stdout:
            m = re.search(r"http://127\.0\.0\.1:(\d+)/\?token=(\w+)", line)
            if m:
                self.port, self.token = int(m.group(1)), m.group(2)
                break
        else:
            sys.exit("the core did not start serving")
        # The core logs to its standard output: a pipe nobody reads fills up
        # after a few hundred imports and then stalls every thread that logs.
        threading.Thread(target=lambda: [None for _ in self.proc.stdout], daemon=True).start()
        self.images = os.path.join(self.home, "data", "com.plixta.desktop", "local", "images")

    def save(self, conn, body, deferred):
        image_id = str(uuid.uuid4())
        start = time.perf_counter()
        conn.request("POST", "/ipc/save_image", body=body, headers={
            "X-Plixta-Token": self.token, "Content-Type": "application/octet-stream", "x-image-id": image_id,
            "x-image-format": "webp", "x-background-conversion": "true" if deferred else "false"})
        reply = conn.getresponse()
        text = reply.read()
        if reply.status != 200:
            sys.exit(f"save_image failed: {reply.status} {text[:200]!r}")
        return time.perf_counter() - start, image_id

    def converted(self, ids):
        names = set(os.listdir(self.images))
        return all(f"{i}.webp" in names for i in ids)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def burst(deferred, count=48, parallel=8):
    body = open(os.path.join(work, "in.jpg"), "rb").read()
    c = Core()
    pid = c.proc.pid
    time.sleep(1)
    idle_before = proc_status(pid, "VmRSS")
    cpu_before = cpu_seconds(pid)
    local = threading.local()

    def one(_):
        if not hasattr(local, "conn"):
            local.conn = http.client.HTTPConnection("127.0.0.1", c.port, timeout=300)
        return c.save(local.conn, body, deferred)

    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(parallel) as pool:
        answers = list(pool.map(one, range(count)))
    answered = time.perf_counter() - start
    ids = [i for _, i in answers]
    while not c.converted(ids):
        if time.perf_counter() - start > 300:
            sys.exit("conversions did not finish")
        time.sleep(0.05)
    finished = time.perf_counter() - start
    cpu = cpu_seconds(pid) - cpu_before
    time.sleep(3)
    idle_after = proc_status(pid, "VmRSS")
    peak = proc_status(pid, "VmHWM")
    c.stop()
    mode = "deferred" if deferred else "at once "
    latencies = sorted(t for t, _ in answers)
    print(f"burst of {count} JPEG imports, {parallel} at a time, WebP {mode}: answer median {statistics.median(latencies)*1000:.0f} ms, "
          f"p90 {latencies[int(len(latencies)*0.9)]*1000:.0f} ms; all answered {answered:.1f} s, all converted {finished:.1f} s; "
          f"core CPU {cpu:.1f} s; memory idle before {idle_before:.0f} MiB, peak {peak:.0f} MiB, idle after {idle_after:.0f} MiB")
    return cpu


def core_single_saves():
    """One save of each fixture through a fresh core: how far its peak memory rises above its idle start."""
    for kind in ("jpg", "png"):
        body = open(os.path.join(work, "in." + kind), "rb").read()
        c = Core()
        time.sleep(1)
        idle = proc_status(c.proc.pid, "VmHWM")
        conn = http.client.HTTPConnection("127.0.0.1", c.port, timeout=300)
        elapsed, _ = c.save(conn, body, False)
        peak = proc_status(c.proc.pid, "VmHWM")
        time.sleep(1)
        after = proc_status(c.proc.pid, "VmRSS")
        c.stop()
        print(f"save_image 4000x3000 {kind.upper()} in the core: {elapsed*1000:.0f} ms, peak {peak:.0f} MiB from {idle:.0f} MiB idle "
              f"(+{peak-idle:.0f} MiB, the request body included), idle after {after:.0f} MiB")


single_jobs()
if core:
    core_single_saves()
    at_once = burst(False)
    deferred = burst(True)
    print(f"deferred/at once core CPU {deferred/at_once:.2f}x")
else:
    print("burst skipped: no plixta executable built")
