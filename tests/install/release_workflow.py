#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release workflow cannot run here; this checks what can be checked:
both workflows parse as YAML, the release runs on version tags, every file
the release lists is made and kept by a job it waits for (the macOS bundle by
the mac workflow it calls), and the release attaches each of them and their
SHA-256 sums.

Usage: release_workflow.py REPO_DIR
"""
import fnmatch
import re
import sys
from pathlib import Path

import yaml

repo = Path(sys.argv[1])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def load(name):
    with open(repo / ".github" / "workflows" / name, encoding="utf-8") as f:
        return yaml.safe_load(f)


def triggers(workflow):
    # YAML 1.1 reads the key "on" as true.
    return workflow.get("on", workflow.get(True)) or {}


version = re.search(r"^project\(Kresl5 VERSION ([0-9.]+)", (repo / "CMakeLists.txt").read_text(),
                    re.M).group(1)
release = load("release.yml")
mac = load("mac.yml")

# What the release lists.
files = [f"kresl5_{version}_amd64.deb", f"kresl5_{version}_arm64.deb", f"Kresl5-{version}-setup.exe",
         f"Kresl5-{version}-windows.zip", f"Kresl5-{version}-macos.zip"]

tags = (triggers(release).get("push") or {}).get("tags") or []
check(tags and all(t.startswith("v") for t in tags), "the release does not run on v* tags")
check("workflow_call" in triggers(mac), "the mac workflow cannot be called by the release")


def expand(text):
    return (text.replace("${{ env.VERSION }}", version).replace("${VERSION}", version)
            .replace("$VERSION", version))


def kept(jobs):
    """The paths that the upload-artifact steps of these jobs keep."""
    paths = []
    for job in jobs.values():
        for step in job.get("steps", []):
            if str(step.get("uses", "")).startswith("actions/upload-artifact"):
                paths += [expand(p.strip()) for p in str(step["with"]["path"]).splitlines() if p.strip()]
    return paths


jobs = release.get("jobs", {})
rel = jobs.get("release", {})
needs = rel.get("needs", [])
builders = {name: job for name, job in jobs.items() if name != "release"}
check(all(name in needs for name in builders), "the release does not wait for every job")
calls_mac = any(str(job.get("uses", "")).endswith("/mac.yml") for job in builders.values())
check(calls_mac, "the release does not run the mac workflow")
made = kept(builders) + (kept(mac.get("jobs", {})) if calls_mac else [])
steps = "\n".join(expand(str(s.get("run", ""))) for s in rel.get("steps", []))
for f in files:
    check(any(fnmatch.fnmatch(f, p) for p in made), f"no job keeps {f}")
    check(steps.count(f) >= 2, f"the release does not gather and attach {f}")
check("sha256sum" in steps and "release/SHA256SUMS" in steps,
      "the release does not attach the SHA-256 sums")
check("contents" in (rel.get("permissions") or {}), "the release job cannot write the release")

for f in failures:
    print(f"release_workflow: {f}", file=sys.stderr)
if failures:
    sys.exit(1)
print("release_workflow: both workflows parse; the release makes, sums and attaches: " + ", ".join(files))
