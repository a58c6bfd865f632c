#!/usr/bin/env python3
"""Writes bench/README.md (to standard output) from the results bench/run left in a folder."""
import glob
import json
import os
import re
import sys

OUT = sys.argv[1]
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def tsv(name):
    rows = {}
    with open(os.path.join(OUT, name), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            rows[key] = value
    return rows


MACHINE = tsv("machine.tsv")
COMMANDS = tsv("commands.tsv")


def short_name(run_name):
    parts = [p for p in run_name.split("/")
             if not re.match(r"(iterations|repeats|min_time):|real_time$", p)]
    return "/".join(parts)


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["benchmarks"]


def medians(key):
    """name -> {"ms": median real time, counters...} of the interleaved run."""
    result = {}
    for b in load(os.path.join(OUT, key + ".out")):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        entry = dict(b)
        entry["ms"] = b["real_time"] * UNIT_MS[b["time_unit"]]
        result[short_name(b["run_name"])] = entry
    return result


def peaks(key):
    """name -> (own peak MiB, largest child's peak MiB) from the runs alone."""
    result = {}
    for path in glob.glob(os.path.join(OUT, key + ".memory.*.out")):
        try:
            benchmarks = load(path)
        except (ValueError, KeyError):
            continue
        for b in benchmarks:
            if b.get("aggregate_name") in ("stddev", "cv"):
                continue
            name = short_name(b["run_name"])
            own, child = result.get(name, (0.0, 0.0))
            result[name] = (max(own, b.get("peak_MiB", 0.0)),
                            max(child, b.get("child_peak_MiB", 0.0)))
    return result


def fmt_ms(ms):
    if ms >= 100:
        return f"{ms:.0f} ms"
    if ms >= 1:
        return f"{ms:.2f} ms"
    return f"{ms * 1000:.1f} µs"


def verdict(met):
    return "met" if met else "**missed**"


def command(key):
    return f"`{COMMANDS[key]}`"


rows = []
notes = []


def comparison_row(operation, key, ours, theirs, target, memory_side=("own", "own")):
    m = medians(key)
    p = peaks(key)
    ratio = m[ours]["ms"] / m[theirs]["ms"]
    def memory(name, side):
        own, child = p.get(name, (0.0, 0.0))
        return f"{child if side == 'child' else own:.0f} MiB"
    met = ratio <= target if target else None
    # CPU time of this process: comparable only when both sides run in it.
    cpu = "—"
    if memory_side[1] == "own":
        def cpu_ms(name):
            return m[name]["cpu_time"] * UNIT_MS[m[name]["time_unit"]]
        cpu = (f"{fmt_ms(cpu_ms(ours))} / {fmt_ms(cpu_ms(theirs))} "
               f"({cpu_ms(ours) / cpu_ms(theirs):.2f}×)")
    rows.append([operation, f"{fmt_ms(m[ours]['ms'])} ({ours})",
                 f"{fmt_ms(m[theirs]['ms'])} ({theirs})",
                 f"{ratio:.2f}×", f"≤ {target:.2f}×" if target else "—",
                 verdict(met) if target else "for scale", cpu,
                 f"{memory(ours, memory_side[0])} / {memory(theirs, memory_side[1])}",
                 command(key)])
    return ratio


# --- the rows ------------------------------------------------------------------------------

keygen_ratio = comparison_row("Key pair and request, .p8 file", "keygen", "P8KeyRequest",
                              "OpensslReq", 1.10, ("own", "child"))
comparison_row("Key pair and request, key container and registry", "keygen", "CspKeyRequest",
               "OpensslReq", 1.10, ("own", "child"))
pfx_write_ratio = comparison_row("PFX writing", "pfx", "WritePfx_Ours", "WritePfx_Bare", 1.10)
comparison_row("PFX writing, beside the command", "pfx", "WritePfx_Ours", "WritePfx_Command",
               None, ("own", "child"))
pfx_read_ratio = comparison_row("PFX reading", "pfx", "ReadPfx_Ours", "ReadPfx_Bare", 1.10)
comparison_row("PFX reading, beside the command", "pfx", "ReadPfx_Ours", "ReadPfx_Command", None,
               ("own", "child"))
session_ratio = comparison_row("Gateway round trip, session envelope", "roundtrip",
                               "SessionRoundTrip_Ours", "SessionRoundTrip_Bare", 1.10)
rsa_ratio = comparison_row("Gateway round trip, RSA envelope", "roundtrip", "RsaRoundTrip_Ours",
                           "RsaRoundTrip_Bare", 1.10)
login_ratio = comparison_row("A login's requests (1 RSA + 5 session envelopes), one connection",
                             "roundtrip", "LoginRequests_Ours", "LoginRequests_Bare", 1.10)

# The application flow, split within each run (medians of the per-run figures).
life = medians("lifecycle")
life_peaks = peaks("lifecycle")
app = life["ApplicationToPfx"]
whole = app["ms"]
crypto = app["crypto_ms"]
trips = app["round_trip_ms"]
rest = app["else_ms"]
rest_share = app["else_pct"] / 100
fsync = app["fsync_ms"]
rows.append(["Application flow, whole (new certificate into a PFX)", fmt_ms(whole),
             f"{fmt_ms(life['BareOpenssl']['ms'])} (BareOpenssl)",
             f"{whole / life['BareOpenssl']['ms']:.2f}×", "—", "for scale", "—",
             f"{life_peaks.get('ApplicationToPfx', (0, 0))[0]:.0f} MiB / "
             f"{life_peaks.get('BareOpenssl', (0, 0))[0]:.0f} MiB",
             command("lifecycle")])
rows.append(["Application flow: everything beyond cryptography and round trips",
             f"{fmt_ms(rest)} ({100 * rest_share:.1f}%)", f"of {fmt_ms(whole)}", "—", "< 10%",
             verdict(rest_share < 0.10), "—", "—", command("lifecycle")])

# Certificate search growth.
search = medians("certsearch")
search_peaks = peaks("certsearch")
sizes = sorted(int(n.split("/")[1]) for n in search)
per_cert = {s: search[f"FindCertByIssuerSerial/{s}"]["ms"] / s for s in sizes}
growth = per_cert[sizes[-1]] / per_cert[sizes[0]]
at_1000 = search["FindCertByIssuerSerial/1000"]["ms"]
search_ok = at_1000 < 50 and growth <= 1.5
rows.append(["Certificate search, 1,000 certificates (worst case)", fmt_ms(at_1000), "—", "—",
             "< 50 ms, linear", verdict(search_ok), "—",
             f"{search_peaks.get('FindCertByIssuerSerial/10000', (0, 0))[0]:.0f} MiB at 10,000",
             command("certsearch")])

# Registry hive growth. Parsing and writing a hive cost per value; saving one change
# writes the whole hive durably, a fixed cost (the fsync) plus a part per value, so its
# growth is read from the difference between sizes.
registry = medians("registry")
registry_rows = []
registry_flat = True
for op in ("BM_ParseHive", "BM_SerializeHive", "BM_SetValue"):
    values = {int(n.split("/")[1]): e["ms"] for n, e in registry.items()
              if n.startswith(op + "/") and re.match(r"\d+$", n.split("/")[1])}
    sizes_r = sorted(values)
    if op == "BM_SetValue":
        per_value = {b: (values[b] - values[a]) * 1e6 / (b - a)
                     for a, b in zip(sizes_r, sizes_r[1:])}
    else:
        per_value = {n: values[n] * 1e6 / n for n in sizes_r}
    spread = max(per_value.values()) / max(min(per_value.values()), 1e-9)
    registry_flat = registry_flat and spread <= 1.5
    registry_rows.append((op, per_value, spread, values))
query = {int(n.split("/")[1]): e["ms"] for n, e in registry.items()
         if n.startswith("BM_QueryUnchangedHive/") and re.match(r"\d+$", n.split("/")[1])}
rows.append(["Registry hive, cost per value from 1,000 to 100,000 values", "see below", "—",
             "—", "flat per value", verdict(registry_flat), "—", "—", command("registry")])

# The window.
window_text = open(os.path.join(OUT, "window.out"), encoding="utf-8").read()
window = {m.group(1): (float(m.group(2)), float(m.group(3))) for m in re.finditer(
    r"median (\w+) of \d+ runs: start to load event ([\d.]+) ms, PSS ([\d.]+) MiB", window_text)}
start_ratio = window["valo"][0] / window["minimal"][0]
pss_ratio = window["valo"][1] / window["minimal"][1]
rows.append(["Desktop window, start to the page's load event", fmt_ms(window["valo"][0]),
             f"{fmt_ms(window['minimal'][0])} (minimal_window)", f"{start_ratio:.2f}×",
             "≤ 1.15×", verdict(start_ratio <= 1.15), "—", "—", command("window")])
checked = re.search(r"median checked of \d+ runs: start to usable page ([\d.]+) ms", window_text)
check = re.search(r"median check of \d+ runs: version check ([\d.]+) ms, answered (\d+) ms late",
                  window_text)
if checked and check:
    # The check and the page load run side by side: the start should cost the slower of them.
    alone = max(float(check.group(1)), window["valo"][0])
    usable_ratio = float(checked.group(1)) / alone
    rows.append([f"Desktop window, start to usable page, version check answered "
                 f"{check.group(2)} ms late", fmt_ms(float(checked.group(1))),
                 f"{fmt_ms(alone)} (slower of the check alone, {fmt_ms(float(check.group(1)))}, "
                 f"and the page load alone)", f"{usable_ratio:.2f}×", "≤ 1.10×",
                 verdict(usable_ratio <= 1.10), "—", "—", command("window")])
rows.append(["Desktop window, memory (PSS of all its processes)", f"{window['valo'][1]:.1f} MiB",
             f"{window['minimal'][1]:.1f} MiB (minimal_window)", f"{pss_ratio:.2f}×", "≤ 1.10×",
             verdict(pss_ratio <= 1.10), "—", f"{window['valo'][1]:.0f} MiB / "
             f"{window['minimal'][1]:.0f} MiB", command("window")])

# valo-cli over a whole life.
cli_text = open(os.path.join(OUT, "cli.out"), encoding="utf-8").read()
cli = {m.group(1).strip(): (float(m.group(2)), float(m.group(3)), float(m.group(4)))
       for m in re.finditer(r"^(.{12}) median\s+([\d.]+) ms, peak RSS median\s+([\d.]+) MiB, "
                            r"max\s+([\d.]+) MiB", cli_text, re.M)}
life_peak = float(re.search(r"whole life: peak RSS ([\d.]+) MiB", cli_text).group(1))
rows.append(["valo-cli, a whole certificate life (6 commands)", f"{life_peak:.1f} MiB peak RSS",
             f"{cli['openssl req'][2]:.1f} MiB (openssl req)", "—", "—", "for scale", "—",
             f"{life_peak:.0f} MiB / {cli['openssl req'][2]:.0f} MiB", command("cli")])

# valo-cli status and apply, split like the application flow.
split_text = open(os.path.join(OUT, "cli_split.out"), encoding="utf-8").read()
split = {m.group(1): m.groups()[1:] for m in re.finditer(
    r"^(\w+)\s+whole\s+([\d.]+) ms, round trips\s+([\d.]+) ms \((\d+) posts\), cryptography\s+"
    r"([\d.]+) ms, everything else\s+([-\d.]+) ms \(([-\d.]+)%\), curl same posts\s+([\d.]+) ms; "
    r"program start\s+([\d.]+) ms, curl's\s+([\d.]+) ms",
    split_text, re.M)}
for name in ("status", "apply"):
    whole_c, trips_c, posts_c, crypto_c, rest_c, share_c, curl_c, start_c, curl_start_c = split[name]
    rows.append([f"valo-cli {name}: everything beyond cryptography and round trips",
                 f"{fmt_ms(float(rest_c))} ({float(share_c):.1f}%; the program's start "
                 f"{fmt_ms(float(start_c))}, curl's {fmt_ms(float(curl_start_c))})",
                 f"of {fmt_ms(float(whole_c))}", "—", "≤ 15%",
                 verdict(float(share_c) <= 15.0), "—", "—", command("cli_split")])
    rows.append([f"valo-cli {name}, whole, beside curl making its {posts_c} POSTs",
                 fmt_ms(float(whole_c)), f"{fmt_ms(float(curl_c))} (curl)",
                 f"{float(whole_c) / float(curl_c):.2f}×", "—", "for scale", "—", "—",
                 command("cli_split")])

# --- the page --------------------------------------------------------------------------------

print("# Performance report")
print()
print("Written by `bench/run` (do not edit by hand; run it again). Each row names the program")
print("and flags that produced it; the raw results of a run stay in the scratch folder the")
print("script prints.")
print()
print(f"- Machine: {MACHINE['cpu']}, {MACHINE['cores']} cores, {MACHINE['memory']}, "
      f"{MACHINE['kernel']}")
print(f"- Date: {MACHINE['date']}, commit {MACHINE['commit']}, default preset (RelWithDebInfo)")
print(f"- Libraries: {MACHINE['openssl']}, WebKitGTK {MACHINE['webkit']}")
print(f"- Load average (1, 5, 15 min) before: {MACHINE['load_before']}, after: "
      f"{MACHINE['load_after']}")
print()
print("| Operation | Ours (median) | Compared with (median) | Ratio | Target | Result | "
      "CPU time ours / compared | Peak memory ours / compared | Command |")
print("|---|---|---|---|---|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
print()
print("## Details")
print()
print("### Application flow, split")
print()
print("Each run of ApplicationToPfx (getFnStatus, key pair and request with the `.p8` file,")
print("applyCert, the PFX written through the save dialog, activeCert) is split by the time")
print("spent inside the cryptographic library calls (key generation, request signing, PKCS#12")
print("encryption and MAC) and inside the round trips (`curl_easy_perform`, TLS included);")
print("`bench/lifecycle/call_timing.cpp` wraps those calls in the benchmark program. The")
print("medians of the per-run figures:")
print()
print("| Part | Median | Share |")
print("|---|---|---|")
print(f"| Cryptography | {fmt_ms(crypto)} | {100 * crypto / whole:.1f}% |")
print(f"| Round trips (4 requests) | {fmt_ms(trips)} | {100 * trips / whole:.1f}% |")
print(f"| Everything else | {fmt_ms(rest)} | {100 * rest_share:.1f}% (median of the "
      "per-run shares) |")
print(f"| … of which `fsync` of the `.p8` and PFX files and their folders | {fmt_ms(fsync)} | "
      f"{100 * fsync / whole:.1f}% |")
print(f"| **Whole** | {fmt_ms(whole)} | 100% |")
print()
print("The parts measured on their own in the same interleaved run, for reference:")
print()
print("| Benchmark | Median |")
print("|---|---|")
for name in ("KeyGeneration", "ApplyCertRoundTrip", "StatusAndReport", "SavePfx", "BareOpenssl"):
    print(f"| {name} | {fmt_ms(life[name]['ms'])} |")
print()
print("### Certificate search growth")
print()
print("| Certificates | Median | Per certificate |")
print("|---|---|---|")
for s in sizes:
    print(f"| {s:,} | {fmt_ms(search[f'FindCertByIssuerSerial/{s}']['ms'])} | "
          f"{per_cert[s] * 1000:.1f} µs |")
print()
print(f"Per-certificate cost at {sizes[-1]:,} is {growth:.2f}× that at {sizes[0]:,} "
      "(linear growth keeps it near 1×).")
print()
print("### Registry hive growth (cost per value)")
print()
print("Per value: the median time divided by the number of values. Saving one changed value")
print("(BM_SetValue) writes the whole hive through a temporary file with `fsync`: a fixed")
print("cost plus a part per value, so its per-value figure is the growth from the size before")
print("(the difference of the medians divided by the values added); its whole times are given")
print("beside it. \"Largest / smallest\" near 1× is flat; the target allows up to 1.5×.")
print()
print("| Operation | Per value | Largest / smallest | Whole times |")
print("|---|---|---|---|")
for op, per_value, spread, values in registry_rows:
    cells = ", ".join(f"{v:.0f} ns at {n:,}" for n, v in sorted(per_value.items()))
    whole_times = ", ".join(f"{fmt_ms(v)} at {n:,}" for n, v in sorted(values.items()))
    print(f"| {op} | {cells} | {spread:.2f}× | {whole_times} |")
print("| BM_QueryUnchangedHive (a whole query: a look at the file, no parse) | — | — | " +
      ", ".join(f"{fmt_ms(v)} at {n:,}" for n, v in sorted(query.items())) + " |")
print()
print("### Desktop window, each run")
print()
print("```")
print(window_text.strip())
print("```")
print()
print("### valo-cli status and apply, split")
print()
print("Each run of the command is its own process against its own simulator; the library")
print("calls are timed inside valo-cli by `libvalo_call_timing.so` (preloaded), the whole from")
print("the spawn to the exit. Medians of 5 runs:")
print()
print("```")
print(split_text.strip())
print("```")
print()
print("### valo-cli, each command of the life")
print()
print("```")
print(cli_text.strip())
print("```")
print()
NOTES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report_notes.md")
with open(NOTES_FILE, encoding="utf-8") as f:
    print(f.read().rstrip())
