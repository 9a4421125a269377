#!/usr/bin/env bash
# The layers of docs/ARCHITECTURE.md as the includes stand: the UI kit (widget/) and the floor
# (model/, util/, ext/, event/, l10n/) include no feature, app_core's folders include nothing of the UI
# (view/, widget/, shell/), and no two folders of app/ include each other. Prints the arrows.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 - <<'PY'
import collections, os, re, sys
folders = {d for d in os.listdir("app") if os.path.isdir(os.path.join("app", d))}
edges = collections.defaultdict(set)
ui_includes = []
for root, _, files in os.walk("app"):
    parts = root.split(os.sep)
    src = parts[1] if len(parts) > 1 else ""
    ui_file = any(p in ("view", "widget", "shell", "ui") for p in parts[1:])
    for name in files:
        if not name.endswith((".cpp", ".h")):
            continue
        path = os.path.join(root, name)
        for line in open(path, encoding="utf-8", errors="replace"):
            m = re.match(r'#include "([a-z0-9_]+)/([^"]*)"', line)
            if not m or m.group(1) not in folders:
                continue
            target = m.group(1)
            if not ui_file and src and (target in ("widget", "shell") or "/view/" in "/" + m.group(2)):
                ui_includes.append(f"{path} includes {m.group(1)}/{m.group(2)}")
            if target != src:
                edges[src or "app"].add(target)
failures = list(ui_includes)
floor = {"widget": {"util", "l10n"}, "model": set(), "util": {"model", "ext"}, "ext": set(),
         "event": {"model"}, "l10n": set()}
for low, allowed in floor.items():
    extra = edges.get(low, set()) - allowed
    if extra:
        failures.append(f"{low}/ includes {', '.join(sorted(extra))}")
for a in sorted(edges):
    for b in sorted(edges[a]):
        if a < b and a in edges.get(b, ()):
            failures.append(f"{a}/ and {b}/ include each other")
for a in sorted(edges):
    print(f"layers: {a} -> {' '.join(sorted(edges[a]))}")
if failures:
    print("layers: FAILED\n  " + "\n  ".join(failures))
    sys.exit(1)
print("layers: ok (no cycle between folders; the kit and the floor include no feature)")
PY
